// The FFmpeg paths window: path rows, status rows, truncation, the models,
// the data folder, and a real check of a chosen file that cannot run.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/ops/edit.hpp"
#include "app/ops/tool_check.hpp"
#include "app/windows/ffmpeg_paths.hpp"
#include "base/text.hpp"
#include "platform/path.hpp"
#include "test_support.hpp"
#include "tool_check_wait.hpp"

namespace {

namespace ffmpeg_paths = app::windows::ffmpeg_paths;
using app::VideoEditorApp;

ToolVersion known(std::string text, std::uint32_t major, std::uint32_t minor) {
    return {ToolVersion::Known{std::move(text), major, minor}};
}
ToolVersion missing() { return {ToolVersion::Missing{"No such file or directory"}}; }
ToolVersion word(std::string w) { return {ToolVersion::Unparsed{std::move(w)}}; }

TEST(TruncatePath, CountsCharactersNotBytes) {
    const std::string fifty(50, 'a');
    const std::string forty_five(45, 'b');
    struct Case {
        std::string text;
        std::size_t n;
        std::string expected;
    };
    const Case cases[] = {
        {"", 45, ""},
        {forty_five, 45, forty_five},
        {fifty, 45, "\u2026" + std::string(44, 'a')},
        {"/home/\u00e9\u00e9\u00e9/ffmpeg", 17, "/home/\u00e9\u00e9\u00e9/ffmpeg"},  // 17 characters, 20 bytes
        {"/home/\u00e9\u00e9\u00e9/ffmpeg", 10, "\u2026\u00e9\u00e9/ffmpeg"},
        {"/x/\U0001F600\U0001F600\U0001F600", 3, "\u2026\U0001F600\U0001F600"},
        {"abc", 1, "\u2026"},
    };
    for (const Case& c : cases) {
        const std::string got = ffmpeg_paths::truncate_path(c.text, c.n);
        EXPECT_EQ(got, c.expected) << c.text << " to " << c.n;
        if (!c.text.empty()) {
            EXPECT_LE(text::to_utf32(got).size(), c.n);
        }
    }
}

TEST(PathButton, TextHoverAndColourPerState) {
    const ToolVersion found = known("5.1.8-0+deb12u1", 5, 1);
    const ToolVersion bare = word("N-12345");
    const ToolVersion gone = missing();
    const std::string long_path = "/opt/very/long/folder/name/that/goes/on/and/on/bin/ffmpeg";  // 57 characters
    struct Case {
        const char* name;
        const ToolVersion* version;
        std::string path;
        ffmpeg_paths::PathButton expected;
    };
    const Case cases[] = {
        {"no result, automatic", nullptr, "",
         {"Searching next to this program and on PATH\u2026", "Click to choose ffmpeg yourself", {}}},
        {"no result, chosen", nullptr, "/usr/bin/ffmpeg", {"/usr/bin/ffmpeg", "Click to choose a different ffmpeg", {}}},
        {"missing, automatic", &gone, "",
         {"Not found \u2014 click to choose ffmpeg\u2026",
          "ffmpeg isn't next to this program or on PATH. Choose the file, or put it beside this program and press "
          "Re-check.",
          app::panels::red}},
        {"missing, chosen", &gone, "/bad/ffmpeg",
         {"/bad/ffmpeg", "This file couldn't be run as ffmpeg. Click to choose another.", app::panels::red}},
        {"found, automatic", &found, "",
         {"Found automatically (5.1.8) \u2014 click to choose another\u2026",
          "Found next to this program or on PATH. Click to use a different file.", {}}},
        {"version word, automatic", &bare, "",
         {"Found automatically (N-12345) \u2014 click to choose another\u2026",
          "Found next to this program or on PATH. Click to use a different file.", {}}},
        {"found, long chosen path", &found, long_path,
         {"\u2026" + long_path.substr(long_path.size() - 44), "Click to choose a different ffmpeg", {}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ffmpeg_paths::path_button("ffmpeg", c.path, c.version), c.expected) << c.name;
}

TEST(StatusRow, ProgramStatePerVersion) {
    struct Case {
        const char* name;
        ToolVersion version;
        std::string path;
        std::string text;
        app::ui::Rgba colour;
        bool monospace;
        std::string hover;
    };
    const Case cases[] = {
        {"missing, automatic", missing(), "", "not found next to this program or on PATH", app::panels::red, false,
         "No such file or directory"},
        {"missing, chosen", missing(), "/x/ffmpeg", "the chosen file couldn't be run", app::panels::red, false,
         "No such file or directory"},
        {"4.2 is old", known("4.2.7", 4, 2), "", "4.2.7", app::panels::amber, true, ""},
        {"3.4 is old", known("3.4", 3, 4), "", "3.4", app::panels::amber, true, ""},
        {"4.3 is not", known("4.3.1", 4, 3), "", "4.3.1", app::panels::grey(210), true, ""},
        {"whole text shown", known("5.1.8-0+deb12u1", 5, 1), "", "5.1.8-0+deb12u1", app::panels::grey(210), true, ""},
        {"a version word", word("N-1234-gabc"), "", "N-1234-gabc", app::panels::grey(210), true, ""},
    };
    for (const Case& c : cases) {
        auto row = ffmpeg_paths::status_row("ffmpeg", c.path, c.version);
        EXPECT_EQ(row.text, c.text) << c.name;
        EXPECT_EQ(row.colour, c.colour) << c.name;
        EXPECT_EQ(row.monospace, c.monospace) << c.name;
        EXPECT_EQ(row.hover, c.hover) << c.name;
    }
}

struct Fakes {
    int checks = 0;
    std::vector<ffmpeg_paths::FileRequest> requests;
    std::optional<std::string> chosen;
    std::optional<std::string> dialog_failure;  // no dialog could be shown
    std::optional<std::string> open_error;
    std::vector<std::filesystem::path> opened;
    std::filesystem::path folder;

    ffmpeg_paths::Services services() {
        ffmpeg_paths::Services s;
        s.start_tool_check = [this](VideoEditorApp&) { ++checks; };
        s.choose_file = [this](const ffmpeg_paths::FileRequest& r) {
            requests.push_back(r);
            platform::DialogAnswer answer;
            if (chosen) answer.chosen = platform::path_from_utf8(*chosen);
            answer.failure = dialog_failure;
            return answer;
        };
        s.open_folder = [this](const std::filesystem::path& p) -> Status<platform::OsError> {
            opened.push_back(p);
            if (open_error) return Err(platform::OsError::layer(*open_error));
            return Ok{};
        };
        s.data_dir = [this] { return folder; };
        return s;
    }
};

// The window's entry without the drawing: one removal, then the one edit path.
app::Change carry_out(VideoEditorApp& app, std::vector<ffmpeg_paths::Intent> intents, const ffmpeg_paths::Services& services) {
    return app::ops::apply_intents(app, ffmpeg_paths::one_removal(std::move(intents)),
                                   [&](VideoEditorApp& a, const ffmpeg_paths::Intent& i) { return ffmpeg_paths::apply(a, i, services); });
}

TEST(ToolPaths, SearchAutomaticallyEmptiesThePathHandsItToThePreviewAndChecks) {
    Fakes fakes;
    VideoEditorApp app;
    app.prefs.ffmpeg_path = "/opt/ff/ffmpeg";
    app.preview.player.ffmpeg_path = "/opt/ff/ffmpeg";
    carry_out(app, {ffmpeg_paths::SearchAutomatically{ffmpeg_paths::Tool::Ffmpeg}}, fakes.services());
    EXPECT_EQ(app.prefs.ffmpeg_path, "");
    EXPECT_FALSE(app.preview.player.ffmpeg_path);
    EXPECT_TRUE(app.config_dirty);
    EXPECT_EQ(fakes.checks, 1);
}

TEST(ToolPaths, AChosenFileIsStoredAndChecked) {
    Fakes fakes;
    fakes.chosen = "/srv/tools/ffprobe";
    VideoEditorApp app;
    carry_out(app, {ffmpeg_paths::ChooseTool{ffmpeg_paths::Tool::Ffprobe}}, fakes.services());
    EXPECT_EQ(app.prefs.ffprobe_path, "/srv/tools/ffprobe");
    EXPECT_EQ(fakes.checks, 1);
    ASSERT_EQ(fakes.requests.size(), 1u);
    EXPECT_EQ(fakes.requests[0].title, "Choose ffprobe");

    fakes.chosen.reset();  // cancelled
    app.config_dirty = false;
    carry_out(app, {ffmpeg_paths::ChooseTool{ffmpeg_paths::Tool::Ffprobe}}, fakes.services());
    EXPECT_EQ(app.prefs.ffprobe_path, "/srv/tools/ffprobe");
    EXPECT_FALSE(app.config_dirty);
    EXPECT_EQ(fakes.checks, 1);
}

TEST(ToolPaths, ADialogThatCantBeShownSaysWhyInTheWindow) {
    const ffmpeg_paths::Intent asks[] = {ffmpeg_paths::ChooseTool{ffmpeg_paths::Tool::Ffmpeg}, ffmpeg_paths::AddModel{}};
    for (const ffmpeg_paths::Intent& ask : asks) {
        Fakes fakes;
        fakes.dialog_failure = "No file dialog is available (zenity is not installed).";
        VideoEditorApp app;
        app.prefs.ffmpeg_path = "/opt/ff/ffmpeg";
        carry_out(app, {ask}, fakes.services());
        EXPECT_EQ(fakes.requests.size(), 1u) << ask.index();
        EXPECT_EQ(ffmpeg_paths::view(app).status_line, fakes.dialog_failure) << ask.index();
        EXPECT_EQ(app.prefs.ffmpeg_path, "/opt/ff/ffmpeg") << ask.index();
        EXPECT_TRUE(app.prefs.arnndn_model_paths.empty()) << ask.index();
        EXPECT_FALSE(app.config_dirty) << ask.index();
        EXPECT_EQ(fakes.checks, 0) << ask.index();
        carry_out(app, {ffmpeg_paths::Close{}}, fakes.services());
        EXPECT_FALSE(ffmpeg_paths::view(app).status_line) << "closing the window takes the sentence down";
    }
}

TEST(DenoiseModels, RemovalRenumbersTracksAndRules) {
    struct Case {
        std::size_t removed;
        std::vector<std::optional<std::uint64_t>> before, after;
    };
    const Case cases[] = {
        {1, {std::nullopt, 0, 1, 2}, {std::nullopt, 0, std::nullopt, 1}},
        {0, {0, 1, 2}, {std::nullopt, 0, 1}},
        {2, {0, 1, 2, 5}, {0, 1, std::nullopt, 4}},
    };
    for (const Case& c : cases) {
        VideoEditorApp app;
        app.prefs.arnndn_model_paths = {"/m/a.rnnn", "/m/b.rnnn", "/m/c.rnnn"};
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            TrackSettings s;
            s.denoise_model = c.before[i];
            app.audio.tracks.push_back({s, i});
            app.prefs.audio_presets.push_back({"", s});
        }
        Fakes fakes;
        carry_out(app, {ffmpeg_paths::RemoveModel{c.removed}, ffmpeg_paths::RemoveModel{0}}, fakes.services());
        EXPECT_EQ(app.prefs.arnndn_model_paths.size(), 2u) << "one removal per frame";
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(app.audio.tracks[i].settings.denoise_model, c.after[i]) << c.removed << " track " << i;
            EXPECT_EQ(app.prefs.audio_presets[i].settings.denoise_model, c.after[i]) << c.removed << " rule " << i;
        }
        EXPECT_TRUE(app.config_dirty);
    }
}

TEST(DenoiseModels, AddingAListedPathChangesNothing) {
    Fakes fakes;
    fakes.chosen = "/m/a.rnnn";
    VideoEditorApp app;
    app.prefs.arnndn_model_paths = {"/m/a.rnnn"};
    carry_out(app, {ffmpeg_paths::AddModel{}}, fakes.services());
    EXPECT_EQ(app.prefs.arnndn_model_paths.size(), 1u);
    EXPECT_FALSE(app.config_dirty);
    ASSERT_EQ(fakes.requests.size(), 1u);
    EXPECT_EQ(fakes.requests[0].title, "");
    EXPECT_EQ(fakes.requests[0].filters[0].name, "Arnndn model");

    fakes.chosen = "/m/b.rnnn";
    carry_out(app, {ffmpeg_paths::AddModel{}}, fakes.services());
    EXPECT_EQ(app.prefs.arnndn_model_paths, (std::vector<std::string>{"/m/a.rnnn", "/m/b.rnnn"}));
    EXPECT_TRUE(app.config_dirty);
}

TEST(DataFolder, OpenedAfterItIsMadeAndAFailureIsSaid) {
    testing_support::TempDir dir;
    Fakes fakes;
    fakes.folder = dir.path() / "Tolvanek" / "inner";
    VideoEditorApp app;
    carry_out(app, {ffmpeg_paths::OpenFolder{}}, fakes.services());
    EXPECT_TRUE(std::filesystem::is_directory(fakes.folder));
    EXPECT_FALSE(app.windows.paths_status);
    fakes.open_error = "xdg-open is not installed";
    carry_out(app, {ffmpeg_paths::OpenFolder{}}, fakes.services());
    EXPECT_EQ(app.windows.paths_status,
              fakes.folder.string() + " couldn't be opened: xdg-open is not installed");
    app.windows.show_paths = true;
    carry_out(app, {ffmpeg_paths::Close{}}, fakes.services());
    EXPECT_FALSE(app.windows.show_paths);
    EXPECT_FALSE(app.windows.paths_status);
}

TEST(ToolPaths, AFakeFfmpegPathGivesTheChecksSentenceInTheStatusRows) {
    testing_support::TempDir dir;
    const auto fake = dir / "ffmpeg";
    testing_support::write_file(fake, "not a program\n");
    VideoEditorApp app;
    auto context = std::make_shared<testing_support::FakeContext>();
    app.ctx = context;
    ffmpeg_paths::Services services = ffmpeg_paths::real_services();
    services.choose_file = [&](const ffmpeg_paths::FileRequest&) { return platform::DialogAnswer{fake, std::nullopt}; };
    carry_out(app, {ffmpeg_paths::ChooseTool{ffmpeg_paths::Tool::Ffmpeg}}, services);
    EXPECT_EQ(app.preview.player.ffmpeg_path, fake.string());
    app_testing::wait_for_tool_check(app, std::chrono::seconds(120));
    ASSERT_TRUE(app.tools.tool_check);
    auto v = ffmpeg_paths::view(app);
    ASSERT_FALSE(v.checking);
    ASSERT_EQ(v.status.size(), 2u);
    EXPECT_EQ(v.status[0].text, "the chosen file couldn't be run");
    EXPECT_EQ(v.status[0].colour, app::panels::red);
    EXPECT_FALSE(v.status[0].hover.empty());
    EXPECT_EQ(v.ffmpeg_button.hover, "This file couldn't be run as ffmpeg. Click to choose another.");
    ASSERT_TRUE(v.headline);
    EXPECT_EQ(*v.headline, app.tools.tool_check->headline());
    EXPECT_EQ(v.headline_colour, app::panels::red);
    for (const auto& cell : v.gpu) EXPECT_EQ(cell.text, "not in this FFmpeg build") << cell.title;
}

}  // namespace

namespace {

TEST(PathsButton, ShortVerdictColouredByLevel) {
    EXPECT_EQ(ffmpeg_paths::button_status(std::nullopt), (ffmpeg_paths::ButtonStatus{"checking\u2026", app::panels::grey(150)}));
    ToolCheck cannot;
    cannot.ffmpeg = {ToolVersion::Missing{"gone"}};
    cannot.ffprobe = {ToolVersion::Missing{"gone"}};
    auto s = ffmpeg_paths::button_status(cannot);
    EXPECT_EQ(s.text, cannot.short_status());
    EXPECT_EQ(s.colour, app::panels::red);
    ToolCheck old;
    old.ffmpeg = {ToolVersion::Known{"4.2.7", 4, 2}};
    old.ffprobe = {ToolVersion::Known{"4.2.7", 4, 2}};
    ASSERT_EQ(old.level(), media::CheckLevel::UsableWithLimits);
    EXPECT_EQ(ffmpeg_paths::button_status(old).colour, app::panels::amber);
}

}  // namespace
