// The settings file through the real file system: what each file text gives,
// when it is set aside, the written bytes, and the saving gates and faults.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <utility>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <string>

#include <gtest/gtest.h>

#include "app/settings/autosave.hpp"
#include "app/settings/config_mapping.hpp"
#include "app/state/choices.hpp"
#include "child_faults.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using app::VideoEditorApp;
using testing_support::FakeContext;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Puts settings texts through app::read_settings and app::apply_config on real files in a
// temporary folder, then checks the fields of the app and what is left on disk. A table pairs
// texts with a check of the fields and with whether the file must move to config.json.unreadable.
// The writing tests go the other way: they fill an app from an empty config, change fields, save,
// and compare bytes or read them back. The last tests cover when autosave_if_due may write and
// what save_settings leaves behind when the disk refuses, some in a child process whose exit
// status carries the result.
struct FileCase {
    const char* name;
    std::string text;
    bool set_aside;
    std::function<void(const VideoEditorApp&)> expect;
};

// Shared by the refused texts, the missing file and the harmless texts, so one wrong field kept
// from a refused file shows here. The codecs and the container are indexes into name lists, not
// names.
void expect_defaults(const VideoEditorApp& a) {
    EXPECT_EQ(a.encode.crf, 18u);
    EXPECT_EQ(a.encode.video_codec, 0u);
    EXPECT_EQ(a.encode.audio_codec, 1u);
    EXPECT_EQ(a.encode.container, 0u);
    EXPECT_EQ(a.encode.two_pass_size_mb, 500.0);
    EXPECT_EQ(a.prefs.timeline_bar_h, 46.0f);
    EXPECT_TRUE(a.encode.faststart);
    EXPECT_EQ(a.prefs.audio_presets, ffmpeg::default_audio_presets());
    EXPECT_EQ(a.prefs.frame_variants, framing::default_frame_variants());
    EXPECT_EQ(a.prefs.text_font, nullptr);
}

// The 30 values in key order, all null but the given ones.
std::string array_form(std::size_t at_a, const char* a, std::size_t at_b, const char* b) {
    // Position picks the setting in this form: array_form(6, "\"webm\"", 11, "30") puts "webm" at
    // index 6, the container, and 30 at index 11, the crf, with null in the other 28 places. The
    // values go in as raw JSON, so a text value must bring its own quotes.
    std::string text = "[";
    for (std::size_t i = 0; i < 30; ++i) {
        if (i) text += ",";
        text += i == at_a ? a : i == at_b ? b : "null";
    }
    return text + "]";
}

// Must stay above file_cases: both are built at start-up in the order they stand in, and the table
// joins this string into one of its texts.
const std::string bom = "\xEF\xBB\xBF";

// A value of the wrong type, a repeated known key or broken JSON refuses the whole file, so the
// good "mkv" beside a crf given as text is lost too. Unknown names, unknown keys and numbers
// merely out of range do not refuse it.
const std::vector<FileCase> file_cases = {
    {"empty_object", "{}", false, expect_defaults},
    {"only_other_keys", R"({"other": [1, {"x": 2}], "crf_": "a", "other": 3})", false, expect_defaults},
    {"white_space_after", "{}\n \t\r\n", false, expect_defaults},
    {"unknown_codec_keeps_the_rest", R"({"video_codec": "h265", "crf": 20, "container": "mkv"})", false,
     [](const VideoEditorApp& a) {
         // Only the codec falls back, to index 0; the keys after it still count, with "mkv" at
         // index 1.
         EXPECT_EQ(a.encode.video_codec, 0u);
         EXPECT_EQ(a.encode.crf, 20u);
         EXPECT_EQ(a.encode.container, 1u);
     }},
    {"names_are_case_sensitive", R"({"preset": "Slow", "nvenc_preset": "p7", "gif_dither": "bayer"})", false,
     [](const VideoEditorApp& a) {
         // "p7" is found at index 6, as the list counts from zero. "Slow" with a capital is no
         // error: the preset becomes 4 and the file stays in place.
         EXPECT_EQ(a.encode.preset, 4u);
         EXPECT_EQ(a.encode.nvenc_preset, 6u);
         EXPECT_EQ(a.encode.gif_dither, 2u);
     }},
    {"crf_as_text", R"({"crf": "18", "container": "mkv"})", true, expect_defaults},
    {"crf_negative", R"({"crf": -1})", true, expect_defaults},
    {"crf_with_point", R"({"crf": 18.0})", true, expect_defaults},
    {"crf_with_exponent", R"({"crf": 1e1})", true, expect_defaults},
    {"crf_beyond_u32", R"({"crf": 4294967296})", true, expect_defaults},
    {"integer_size_reads_as_float", R"({"two_pass_size_mb": 700})", false,
     [](const VideoEditorApp& a) { EXPECT_EQ(a.encode.two_pass_size_mb, 700.0); }},
    {"key_twice", R"({"crf": 18, "crf": 19})", true, expect_defaults},
    {"key_twice_inside_a_frame_size",
     R"({"frame_variants": [{"name": "a", "suffix": "", "enabled": true, "enabled": false}]})", true, expect_defaults},
    {"bad_audio_preset_record", R"({"audio_presets": [{"pattern": 1}]})", true, expect_defaults},
    {"byte_order_mark", bom + "{}", true, expect_defaults},
    {"empty_file", "", true, expect_defaults},
    {"trailing_text", "{} {}", true, expect_defaults},
    {"not_utf8", "{\"output_dir\": \"a\xFF\"}", true, expect_defaults},
    {"strip_height_low", R"({"timeline_bar_h": 10})", false,
     [](const VideoEditorApp& a) { EXPECT_EQ(a.prefs.timeline_bar_h, 46.0f); }},
    {"strip_height_high", R"({"timeline_bar_h": 200})", false,
     [](const VideoEditorApp& a) { EXPECT_EQ(a.prefs.timeline_bar_h, 138.0f); }},
    {"null_font_and_null_crf", R"({"text_font": null, "crf": null})", false, expect_defaults},
    {"values_ffmpeg_refuses_are_held_in_range",
     R"({"crf": 80, "gif_colors": 1, "webp_quality": 101, "webp_effort": 9, "anim_fps": 500, "two_pass_size_mb": 0})",
     false,
     [](const VideoEditorApp& a) {
         // Each number goes to the nearest end of its range: 80 down to 51, 1 up to 4, 101 to 100,
         // 9 to 6, 500 to 60 and 0 up to 1. The type is right in each case, so the file is not set
         // aside.
         EXPECT_EQ(a.encode.crf, 51u);
         EXPECT_EQ(a.encode.gif_colors, 4u);
         EXPECT_EQ(a.encode.webp_quality, 100u);
         EXPECT_EQ(a.encode.webp_effort, 6u);
         EXPECT_EQ(a.encode.anim_fps, 60.0);
         EXPECT_EQ(a.encode.two_pass_size_mb, 1.0);
     }},
    {"array_of_thirty", array_form(6, "\"webm\"", 11, "30"), false,
     [](const VideoEditorApp& a) {
         // The null in the codec's place leaves its default, while the two given places are
         // applied.
         EXPECT_EQ(a.encode.container, 3u);
         EXPECT_EQ(a.encode.crf, 30u);
         EXPECT_EQ(a.encode.video_codec, 0u);
     }},
    {"array_too_short", "[null, null]", true, expect_defaults},
    {"array_with_wrong_type", array_form(11, "\"30\"", 6, "null"), true, expect_defaults},
    {"top_level_number", "5", true, expect_defaults},
    // A number beyond a double under a key of another program is skipped
    // like any other value; under a key of this one it is refused.
    {"huge_numbers_under_other_keys", R"({"zoom": 1e999, "scale": [-1e400, 1)" + std::string(400, '0') + R"(], "crf": 20})",
     false, [](const VideoEditorApp& a) { EXPECT_EQ(a.encode.crf, 20u); }},
    {"huge_size", R"({"two_pass_size_mb": 1e999})", true, expect_defaults},
    {"huge_strip_height", R"({"timeline_bar_h": -1e999})", true, expect_defaults},
    {"huge_crf", R"({"crf": 1)" + std::string(400, '0') + "}", true, expect_defaults},
};

// The plain tests below can share this name because the table's tests are registered as
// Texts/SettingsFile; GoogleTest refuses two fixture classes under one suite name.
class SettingsFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsFile, GivesTheseFieldsAndIsSetAsideOnlyWhenUnreadable) {
    const FileCase& c = GetParam();
    TempDir dir;
    fs::path path = dir / "config.json";
    write_file(path, c.text);
    VideoEditorApp app;
    app::apply_config(app::read_settings(path), app);
    c.expect(app);
    // Loading is not a change by the user, even when a value was clamped or replaced. A flag set
    // here would make the next autosave rewrite the file.
    EXPECT_FALSE(app.config_dirty);
    // Together with the next check this proves a move: the text lies under exactly one of the two
    // names, never both.
    EXPECT_EQ(fs::exists(dir / "config.json.unreadable"), c.set_aside);
    EXPECT_EQ(fs::exists(path), !c.set_aside);
    if (c.set_aside) {
        EXPECT_EQ(read_file(dir / "config.json.unreadable"), c.text);
    }
}

// GoogleTest takes the name of each case into the test name, so names in the table must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, SettingsFile, ::testing::ValuesIn(file_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFile, SettingAsideReplacesAnOlderUnreadableFile) {
    TempDir dir;
    write_file(dir / "config.json.unreadable", "older");
    write_file(dir / "config.json", "{");
    // Reading alone moves the file, before any apply_config, so the result can be dropped here.
    app::read_settings(dir / "config.json");
    EXPECT_EQ(read_file(dir / "config.json.unreadable"), "{");
}

// A 50 MB file took 18 s to read at start-up, with the window blank.
TEST(SettingsFile, AFileFarLargerThanSettingsIsSetAsideUnread) {
    TempDir dir;
    // The text is valid JSON with 50 MiB of filler, and its crf of 20 would show if it were
    // parsed. The default of 18 after loading shows that the size alone ruled it out.
    std::string big = R"({"crf": 20, "other": ")" + std::string(50u << 20, 'x') + "\"}";
    write_file(dir / "config.json", big);
    VideoEditorApp app;
    app::apply_config(app::read_settings(dir / "config.json"), app);
    expect_defaults(app);
    EXPECT_FALSE(fs::exists(dir / "config.json"));
    EXPECT_EQ(fs::file_size(dir / "config.json.unreadable"), big.size());
}

#ifndef _WIN32
// A font that is a device or a named pipe: the start goes on without it, and
// the settings file stays where it is.
TEST(SettingsFile, AFontThatIsNoFileIsLeftOut) {
    TempDir dir;
    const fs::path fifo = dir / "fifo.ttf";
    // Opening a named pipe for reading waits until someone opens it for writing, and reading
    // /dev/zero never reaches an end. A font loader that simply opened and read the path would
    // hang on either.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string font : {std::string("/dev/zero"), fifo.string()}) {
        write_file(dir / "config.json", R"({"crf": 20, "text_font": ")" + font + "\"}");
        // The start runs on its own thread so that the test can give up after 30 seconds instead
        // of hanging with it.
        auto starting = std::async(std::launch::async, [&] {
            VideoEditorApp app;
            app::apply_config(app::read_settings(dir / "config.json"), app);
            return std::pair(app.encode.crf, app.prefs.text_font);
        });
        if (starting.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // FAIL returns from the test, and the destructor of a future from std::async waits for
            // its task. Without a writer on the pipe the blocked thread would never end and
            // neither would the test.
            std::ofstream{fifo};  // lets a blocked open go
            FAIL() << font << " blocked the start";
        }
        auto [crf, text_font] = starting.get();
        EXPECT_EQ(crf, 20u) << font;
        EXPECT_EQ(text_font, nullptr) << font;
        EXPECT_TRUE(fs::exists(dir / "config.json")) << font;
        EXPECT_FALSE(fs::exists(dir / "config.json.unreadable")) << font;
    }
}
#endif

TEST(SettingsFile, MissingFileGivesDefaultsAndWritesNothing) {
    TempDir dir;
    VideoEditorApp app;
    app::apply_config(app::read_settings(dir / "config.json"), app);
    expect_defaults(app);
    // An empty folder rules out a fresh config.json as well as an .unreadable or .tmp file.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The defaults as the writer lays them out: key order, two-space indent,
// shortest floats with ".0" for whole numbers, null font, no final newline.
TEST(SettingsWriter, DefaultsAreWrittenInTheFixedLayout) {
    VideoEditorApp app;
    // An empty config stands for a missing file and gives the app its defaults, so the writer has
    // real values to lay out.
    app::apply_config({}, app);
    TempDir dir;
    app::save_settings(app, dir / "config.json");
    EXPECT_EQ(read_file(dir / "config.json"), read_file(fs::path(TEST_SOURCE_DIR) / "app_settings/golden_defaults.json"));
    EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));
}

TEST(SettingsWriter, RecordsInsideTheDefaultsKeepShortFloats) {
    VideoEditorApp app;
    app::apply_config({}, app);
    TempDir dir;
    app::save_settings(app, dir / "config.json");
    std::string text = read_file(dir / "config.json");
    // The comma belongs to the check: the float 1.2 widened to double prints as 1.2000000476837158
    // and would not match "1.2,". The same holds for -0.7.
    EXPECT_NE(text.find("\"volume\": 1.2,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"limiter_db\": -0.7,"), std::string::npos) << text;
    EXPECT_EQ(text.find("0000000"), std::string::npos) << text;
}

TEST(SettingsWriter, WriteReadWriteGivesTheSameBytes) {
    TempDir dir;
    fs::path path = dir / "config.json";
    VideoEditorApp first;
    app::apply_config({}, first);
    // The same number is stored as a double here and as a float in timeline_bar_h, since the two
    // need different shortest forms: 100.3f widened to double would print as 100.30000305175781.
    first.encode.two_pass_size_mb = 100.3;
    first.encode.anim_fps = 12.5;
    first.prefs.timeline_bar_h = 100.3f;
    first.encode.container = 5;
    // Quotes have to be escaped and the letter outside ASCII has to survive as UTF-8.
    first.prefs.ffmpeg_path = "/opt/ffmpeg \"quoted\" ü";
    first.prefs.arnndn_model_paths = {"a.rnnn", "b.rnnn"};
    first.prefs.audio_presets.front().settings.volume = 0.4f;
    first.prefs.frame_variants.back().crop.zoom = 0.7f;
    app::save_settings(first, path);
    std::string written = read_file(path);
    EXPECT_NE(written.find("\"timeline_bar_h\": 100.3,"), std::string::npos) << written;

    // A second app that starts empty can only get the changed values from the file, so equal bytes
    // after its save prove that nothing was lost either way.
    VideoEditorApp second;
    app::apply_config(app::read_settings(path), second);
    app::save_settings(second, path);
    EXPECT_EQ(read_file(path), written);
}

TEST(SettingsWriter, IndexesOutsideTheirListsWriteTheDefaultNames) {
    VideoEditorApp app;
    app::apply_config({}, app);
    // An index of 99 lies past the end of each of these lists; config_of must choose a name
    // without using it to look one up.
    app.encode.nvenc_preset = 99;
    app.encode.qsv_preset = 99;
    app.encode.amf_quality = 99;
    auto config = app::config_of(app);
    EXPECT_EQ(config.nvenc_preset, "p4");
    EXPECT_EQ(config.qsv_preset, "medium");
    EXPECT_EQ(config.amf_quality, "balanced");
}

TEST(SettingsWriter, ANonFiniteNumberWritesNothing) {
    TempDir dir;
    write_file(dir / "config.json", "old");
    VideoEditorApp app;
    app::apply_config({}, app);
    // JSON has no way to write NaN. Saving gives up before it touches the target, so the marker
    // text "old" stays.
    app.encode.two_pass_size_mb = std::numeric_limits<double>::quiet_NaN();
    app::save_settings(app, dir / "config.json");
    EXPECT_EQ(read_file(dir / "config.json"), "old");
}

// The expected result follows one rule: saves is true only when dirty is true and both reopened
// and pointer_held are false. The rows below try each blocking reason alone.
struct GateCase {
    const char* name;
    bool dirty;
    bool reopened;
    bool pointer_held;
    bool saves;
};

class SavingGates : public ::testing::TestWithParam<GateCase> {};

TEST_P(SavingGates, SaveOnlyWhenDirtyOutsideReopenModeWithNoButtonHeld) {
    const GateCase& c = GetParam();
    TempDir dir;
    VideoEditorApp app;
    app::apply_config({}, app);
    app.config_dirty = c.dirty;
    if (c.reopened) app.queue.reopened.emplace();
    // A due save wakes the next frame by itself: no input event has to come.
    auto context = std::make_shared<FakeContext>();
    app.ctx = context;
    app::wake_for_save(app, c.pointer_held);
    // Exactly one repaint is asked for when a save is due, and none when it is blocked, so that a
    // gate that stays shut does not keep the window redrawing.
    EXPECT_EQ(context->repaints.load(), c.saves ? 1 : 0);
    EXPECT_EQ(app::autosave_if_due(app, c.pointer_held, dir / "config.json"), c.saves);
    EXPECT_EQ(fs::exists(dir / "config.json"), c.saves);
    // A blocked save must leave the flag set, or the change would be lost once the button is
    // released or reopen mode ends.
    EXPECT_EQ(app.config_dirty, c.dirty && !c.saves);
}

INSTANTIATE_TEST_SUITE_P(Gates, SavingGates,
                         ::testing::Values(GateCase{"dirty", true, false, false, true},
                                           GateCase{"clean", false, false, false, false},
                                           GateCase{"button_held", true, false, true, false},
                                           GateCase{"reopen_mode", true, true, false, false},
                                           GateCase{"clean_in_reopen_mode", false, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SavingGates, AChangeDuringADragIsSavedOnceAfterTheRelease) {
    TempDir dir;
    fs::path path = dir / "config.json";
    VideoEditorApp app;
    app::apply_config({}, app);
    int saves = 0;
    for (int frame = 0; frame < 5; ++frame) {  // dragging: the value changes every frame
        app.prefs.timeline_bar_h = 50.0f + static_cast<float>(frame);
        app.config_dirty = true;
        // The bool adds 0 on each of the five held frames, although the flag is set anew every
        // time.
        saves += app::autosave_if_due(app, true, path);
    }
    saves += app::autosave_if_due(app, false, path);  // released
    // The save one line above cleared the flag, so this call adds 0 and the total stays 1. The
    // file holds the last dragged value, 50 + 4 = 54.
    saves += app::autosave_if_due(app, false, path);
    EXPECT_EQ(saves, 1);
    EXPECT_NE(read_file(path).find("\"timeline_bar_h\": 54.0,"), std::string::npos);
}

TEST(SettingsFaults, ReadOnlyDataFolderClearsTheFlagAndWritesNothing) {
    TempDir dir;
    fs::path folder = dir / "data";
    fs::create_directory(folder);
    // The numbers returned from the child tell which step failed: 2 is the setup, 3 to 5 are the
    // checks in order.
    int status = testing_support::run_in_child([&] {
        if (!testing_support::make_read_only(folder)) return 2;
        VideoEditorApp app;
        app::apply_config({}, app);
        app.config_dirty = true;
        // The result is true although nothing could be written. With the flag cleared as well, a
        // folder that stays read-only does not cause a new attempt on every frame.
        if (!app::autosave_if_due(app, false, folder / "config.json")) return 3;
        if (app.config_dirty) return 4;
        return fs::exists(folder / "config.json") || fs::exists(folder / "config.json.tmp") ? 5 : 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(SettingsFaults, FullDiskKeepsTheOldFile) {
    TempDir dir;
    fs::path path = dir / "config.json";
    const std::string old_bytes = R"({"crf": 23})";
    write_file(path, old_bytes);
    int status = testing_support::run_in_child([&] {
        // 200 bytes leave room for the 11 old bytes but not for the full settings, so the write
        // breaks off part way. Writing straight to the target would have left a cut file there.
        if (!testing_support::limit_file_size(200)) return 2;
        VideoEditorApp app;
        app::apply_config({}, app);
        app::save_settings(app, path);
        return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));
}

TEST(SettingsFaults, WithoutRoomForTheTemporaryFileTheTargetIsWrittenDirectly) {
    TempDir dir;
    fs::path path = dir / "config.json";
    // Creating the temporary file fails from the start here, unlike on the full disk, where it
    // fails during the write; only in this case is the target written directly.
    fs::create_directory(dir / "config.json.tmp");  // a folder where the temporary file would go
    VideoEditorApp app;
    app::apply_config({}, app);
    app.encode.crf = 30;
    app::save_settings(app, path);
    VideoEditorApp back;
    app::apply_config(app::read_settings(path), back);
    // The default is 18, so 30 can only have come from the file.
    EXPECT_EQ(back.encode.crf, 30u);
}

}  // namespace
