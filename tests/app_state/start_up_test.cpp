// Building the state at start-up from a settings file, with a fake interface
// context and fake tools: the tick rule, the strip height, a vanished font,
// and that start-up never probes a media file.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ops/start_up.hpp"
#include "app/ops/tool_check.hpp"
#include "app/settings/config_mapping.hpp"
#include "base/text.hpp"
#include "test_support.hpp"
#include "tool_check_wait.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeContext;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The context is declared before the app and so destroyed after it. Tests keep it here to see what
// start-up handed to the interface.
struct Started {
    std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
    std::unique_ptr<app::VideoEditorApp> app;
};

// Start-up with config.json holding `settings`; the tools are a program that
// does not exist unless the settings name others, so the check ends at once.
Started start_with(const TempDir& dir, const std::string& settings) {
    // Empty settings write no file, so start-up then meets a folder without config.json.
    if (!settings.empty()) write_file(dir / "config.json", settings);
    Started s;
    s.app = app::ops::start_up({s.context, dir / "config.json"});
    return s;
}

// The aspects are pasted in as raw JSON: "null" for a size that keeps the picture's own shape,
// "[16, 9]" for a fixed one. Both tool paths lead nowhere, so the check ends quickly.
std::string frame_sizes(const char* first_aspect, bool first_ticked, const char* second_aspect, bool second_ticked) {
    auto variant = [](const char* name, const char* aspect, bool ticked) {
        return std::string(R"({"name": ")") + name + R"(", "suffix": "", "aspect": )" + aspect +
               R"(, "height": null, "enabled": )" + (ticked ? "true" : "false") + "}";
    };
    return R"({"ffmpeg_path": "/nonexistent/ffmpeg", "ffprobe_path": "/nonexistent/ffprobe", "frame_variants": [)" +
           variant("a", first_aspect, first_ticked) + ", " + variant("b", second_aspect, second_ticked) + "]}";
}

struct TickCase {
    const char* name;
    std::string settings;
    std::vector<bool> ticked;
};

class TickRule : public ::testing::TestWithParam<TickCase> {};

// With nothing ticked, the first size whose aspect is null gets ticked: [16, 9] and null give
// {false, true}. If no size has a null aspect, none is ticked, and a tick already in the settings
// is left alone.
TEST_P(TickRule, NothingTickedTicksTheFirstSizeShapedLikeThePicture) {
    TempDir dir;
    auto s = start_with(dir, GetParam().settings);
    std::vector<bool> ticked;
    for (const auto& v : s.app->prefs.frame_variants) ticked.push_back(v.enabled);
    EXPECT_EQ(ticked, GetParam().ticked);
    // The tick made at start-up must not count as a change by the user that needs saving.
    EXPECT_FALSE(s.app->config_dirty);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TickRule,
    ::testing::Values(TickCase{"none_ticked_second_own_aspect", frame_sizes("[16, 9]", false, "null", false), {false, true}},
                      TickCase{"none_ticked_both_own_aspect", frame_sizes("null", false, "null", false), {true, false}},
                      TickCase{"none_ticked_no_own_aspect", frame_sizes("[16, 9]", false, "[1, 1]", false), {false, false}},
                      TickCase{"one_ticked_stays", frame_sizes("null", false, "[1, 1]", true), {false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartUp, StripHeightIsHeldBetweenItsLimits) {
    for (auto [written, expected] : {std::pair{"10", 46.0f}, {"500", 138.0f}, {"90.5", 90.5f}}) {
        TempDir dir;
        auto s = start_with(dir, std::string(R"({"ffmpeg_path": "/nonexistent/ffmpeg", "timeline_bar_h": )") + written + "}");
        EXPECT_EQ(s.app->prefs.timeline_bar_h, expected) << written;
    }
}

TEST(StartUp, InterfaceFontsAreSetAndTheToolCheckStarts) {
    TempDir dir;
    auto s = start_with(dir, R"({"ffmpeg_path": "/nonexistent/ffmpeg"})");
    auto fonts = s.context->fonts();
    ASSERT_TRUE(fonts);
    EXPECT_EQ(fonts->families.at(ports::proportional_family).front(), fonts::ui_font_name);
    EXPECT_EQ(s.app->ctx, s.context);
    EXPECT_TRUE(s.app->tools.tool_rx) << "the tool check starts at the end of start-up";
    // Start-up must leave no temporary settings file beside config.json.
    EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));
}

TEST(StartUp, DeletedDefaultFontLeavesNoneAndIsSavedAsNull) {
    TempDir dir;
    fs::path font = dir / "gone.ttf";
    // The path names a font that did exist and is removed before start-up, as when a user deletes
    // a font between two runs.
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font);
    std::string settings = R"({"ffmpeg_path": "/nonexistent/ffmpeg", "text_font": ")" + font.string() + "\"}";
    fs::remove(font);
    auto s = start_with(dir, settings);
    EXPECT_EQ(s.app->prefs.text_font, nullptr);
    // The settings to be saved no longer hold the vanished path, so the next start does not look
    // for it again.
    auto config = app::config_of(*s.app);
    EXPECT_EQ(config.text_font, std::nullopt);
}

TEST(StartUp, ANamedFontThatLoadsBecomesTheDefault) {
    TempDir dir;
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    auto s = start_with(dir, std::string(R"({"ffmpeg_path": "/nonexistent/ffmpeg", "text_font": ")") + font + "\"}");
    ASSERT_NE(s.app->prefs.text_font, nullptr);
    EXPECT_EQ(s.app->prefs.text_font->key(), font);
}

// Waits, as frames would, until the check has sent everything.
void run_check_to_end(app::VideoEditorApp& app) {
    // An ASSERT returns only from the function it stands in, so after a failure here the calling
    // test still runs on.
    app_testing::wait_for_tool_check(app, std::chrono::seconds(120));
    ASSERT_FALSE(app.tools.tool_rx) << "the check did not end";
}

// A script stands in for ffprobe and logs the arguments of each run. The output folder is one that
// really holds a media file, so a start-up that probed what it finds there would leave a line in
// the log.
TEST(StartUp, NeverProbesAFileWhateverTheSettingsHold) {
    TempDir dir;
    fs::path log = dir / "runs.log";
    fs::path fake = dir / "ffprobe";
    // Appends one line per run and prints nothing, so whoever calls it gets an empty answer.
    write_file(fake, "#!/bin/sh\necho \"$*\" >> '" + log.string() + "'\n");
    // The script needs the execute permission, or it could not be run and the log would stay
    // missing.
    fs::permissions(fake, fs::perms::owner_all);
    fs::path clip = testing_support::media("three_tracks.mp4");
    std::string settings = R"({"ffprobe_path": ")" + fake.string() + R"(", "output_dir": ")" +
                           clip.parent_path().string() + R"(", "ffmpeg_path": "/nonexistent/ffmpeg"})";
    auto s = start_with(dir, settings);
    EXPECT_FALSE(s.app->session.media);
    // The check runs in the background, so the log is read only after it has ended; read earlier,
    // it might lack runs still to come.
    run_check_to_end(*s.app);
    // Only the version query of the tool check ran it.
    std::string runs = read_file(log);
    auto lines = text::split_lines(runs);
    // Without this, an empty log would pass the loop below without checking anything.
    ASSERT_FALSE(runs.empty()) << "the fake ffprobe never ran";
    for (auto line : lines)
        if (!line.empty()) {
            EXPECT_THAT(std::string(line), testing::EndsWith("-version"));
        }
}

}  // namespace
