// Opening generated media into the state and running the rebuilt commands
// with the real ffmpeg.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../runner/run_support.hpp"
#include "app/ops/frame_steps.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/regenerate.hpp"
#include "app/state/choices.hpp"
#include "app_exports.hpp"
#include "editor.hpp"
#include "engine/ffmpeg/command.hpp"
#include "engine/media/media.hpp"
#include "platform/path.hpp"

namespace {

// A file of the folder by its UTF-8 name, as UTF-8 (a plain string would be
// read in the ANSI code page on Windows).
std::string path_in(const std::filesystem::path& folder, const std::string& name) {
    return platform::path_to_utf8(folder / platform::path_from_utf8(name));
}

using app_testing::Editor;
using app_testing::run_tool;
using testing_support::media;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct VideoFacts {
    unsigned width = 0, height = 0;
    long frames = -1;
};

VideoFacts probe_video(const std::string& file) {
    auto out = run_tool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                               "stream=width,height,nb_read_frames", "-of", "json", file});
    VideoFacts facts;
    if (out.status != 0) return facts;
    const auto stream = nlohmann::json::parse(out.stdout_bytes).at("streams").at(0);
    facts.width = stream.value("width", 0u);
    facts.height = stream.value("height", 0u);
    facts.frames = std::stol(stream.value("nb_read_frames", "-1"));
    return facts;
}

// The source frames that start at or after IN and before OUT.
long frames_between(const MediaInfo& m, double in, double out) {
    long count = 0;
    for (long n = 0; m.start_delay + n / m.fps < out; ++n)
        if (m.start_delay + n / m.fps >= in) ++count;
    return count;
}

using app_testing::runner_jobs;

std::string outcomes(const std::vector<runner::RunEvent>& events) {
    std::string text;
    for (const auto& event : events)
        if (const auto* f = std::get_if<runner::RunEvent::Finished>(&event.value))
            text += run_support::outcome_text(f->outcome) + "\n";
    return text;
}

// Two ticked sizes, IN and OUT between frames; the outputs hold exactly the
// frames from the IN frame up to OUT.
void export_two_sizes(bool two_pass, const std::string& container) {
    Editor e;
    testing_support::TempDir out;
    e.app.encode.output_dir = out.path().string();
    e.app.encode.container = app::CONTAINERS.index_of(container);
    e.app.encode.two_pass_enabled = two_pass;
    e.app.encode.two_pass_size_mb = 0.2;
    e.app.encode.preset = app::PRESETS.index_of("ultrafast");
    app::ops::load_media(e.app, media("plain.mp4"));
    ASSERT_TRUE(e.app.session.media) << e.app.session.load_error.value_or("");
    e.app.prefs.frame_variants[3].enabled = true;  // 1:1 Square
    e.app.prefs.frame_variants[3].height = 120;
    e.app.session.in_secs = 0.51;   // inside frame 12
    e.app.session.out_secs = 2.49;  // inside frame 62
    app::ops::regenerate_command(e.app);

    const auto& jobs = e.app.outputs.jobs;
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_THAT(e.app.outputs.problems, IsEmpty());
    EXPECT_THAT(app::ops::check_failures(e.app, true), IsEmpty());
    EXPECT_EQ(jobs[0].name, "Source");
    EXPECT_EQ(jobs[1].name, "1:1 Square");
    for (const auto& job : jobs) {
        EXPECT_EQ(job.commands.size(), two_pass ? 2u : 1u) << job.name;
        EXPECT_EQ(job.verdicts.size(), job.commands.size()) << job.name;
        EXPECT_EQ(job.passlog.has_value(), two_pass) << job.name;
    }
    // The stem, the times and eight hex digits of the settings hash (no
    // regular expression: GoogleTest's on Windows knows no brackets).
    const std::string& name = e.app.encode.output_name;
    const std::string head = "plain_000000_000002_", tail = "." + container;
    ASSERT_EQ(name.size(), head.size() + 8 + tail.size()) << name;
    EXPECT_EQ(name.substr(0, head.size()), head) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", head.size()), head.size() + 8) << name;
    EXPECT_EQ(name.substr(head.size() + 8), tail) << name;

    auto handle = runner::start(runner_jobs(e.app), std::nullopt, e.context);
    const auto events = run_support::drain(handle);
    ASSERT_EQ(outcomes(events), two_pass ? "ok\nok\nok\nok\n" : "ok\nok\n");

    const struct {
        std::size_t job;
        unsigned width, height;
    } expected[] = {{0, 320, 240}, {1, 120, 120}};
    for (const auto& x : expected) {
        const std::string file = path_in(out.path(), jobs[x.job].file_name);
        const VideoFacts facts = probe_video(file);
        EXPECT_EQ(facts.width, x.width) << file;
        EXPECT_EQ(facts.height, x.height) << file;
        // Frames 13 to 62 of the 25 fps source: the first frame starting at
        // or after IN through the last one starting before OUT.
        EXPECT_EQ(facts.frames, 50) << file;
    }
}

TEST(OpenAndExport, TwoSizesWithTheRealFfmpeg) { export_two_sizes(false, "mp4"); }
TEST(OpenAndExport, TwoSizesInTwoPassesToMkv) { export_two_sizes(true, "mkv"); }

// Texts, three levelled tracks with ducking and two passes, run for real.
// Rebuilds as the update loop does until the key frames a copy waits for are known.
void wait_for_key_frames(Editor& e) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (e.app.outputs.awaiting_frame_index && std::chrono::steady_clock::now() < give_up) {
        app::ops::adopt_frame_index(e.app);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// plain.mp4 has one key frame, at the start: a copy from IN = 1 s really
// starts there. Matroska would show that second, so the problems say it
// before the run; MP4 hides it, and its copy shows IN to OUT.
TEST(OpenAndExport, ACopyOfALongGopSourceSaysWhereItReallyStarts) {
    Editor e;
    testing_support::TempDir out;
    e.app.encode.output_dir = out.path().string();
    e.app.encode.container = app::CONTAINERS.index_of("mkv");
    e.app.encode.video_codec = app::VIDEO_CODECS.index_of("copy");
    app::ops::load_media(e.app, media("plain.mp4"));
    ASSERT_TRUE(e.app.session.media) << e.app.session.load_error.value_or("");
    // A source that seeks by key frame gets no index when it opens; the copy starts one.
    EXPECT_TRUE(e.app.session.media->seeks_by_key_frame);
    e.app.session.in_secs = 1.0;
    e.app.session.out_secs = 2.0;
    app::ops::regenerate_command(e.app);
    ASSERT_TRUE(e.app.session.frame_index);
    EXPECT_THAT(e.app.outputs.problems,
                ::testing::ElementsAre(::testing::Pair(app::ProblemTopic::General,
                                                       "Still looking up the key frames \u2014 a moment")));
    wait_for_key_frames(e);
    EXPECT_THAT(e.app.outputs.problems,
                ::testing::ElementsAre(::testing::Pair(
                    app::ProblemTopic::General, "A stream copy can only start at a key frame, so this one would start "
                                                "at 00:00:00.000, 1.000 s before IN \u2014 move IN there or pick a "
                                                "video codec")));

    e.app.encode.container = app::CONTAINERS.index_of("mp4");
    app::ops::regenerate_command(e.app);
    EXPECT_THAT(e.app.outputs.problems, IsEmpty());
    EXPECT_THAT(app::ops::check_failures(e.app, true), IsEmpty());
    EXPECT_THAT(e.app.outputs.jobs[0].commands[0], HasSubstr("-bsf:v \"noise=drop=gte(n\\,"));
    auto handle = runner::start(runner_jobs(e.app), std::nullopt, e.context);
    ASSERT_EQ(outcomes(run_support::drain(handle)), "ok\n");
    // From IN (frame 25) up to OUT (frame 50), not past it: at most the
    // B-frames decoded after the first packet shown past OUT go with it
    // (x264 puts up to 3 between its P-frames).
    const long frames = probe_video(path_in(out.path(), e.app.outputs.jobs[0].file_name)).frames;
    EXPECT_LE(frames, 25);
    EXPECT_GE(frames, 22);
}

TEST(OpenAndExport, ABusyEdit) {
    Editor e;
    testing_support::TempDir out;
    e.app.encode.output_dir = out.path().string();
    e.app.encode.container = app::CONTAINERS.index_of("mkv");
    e.app.encode.audio_codec = app::AUDIO_CODECS.index_of("libopus");
    e.app.encode.preset = app::PRESETS.index_of("ultrafast");
    e.app.encode.two_pass_enabled = true;
    e.app.encode.two_pass_size_mb = 0.3;
    app::ops::load_media(e.app, media("multi.mkv"));
    ASSERT_TRUE(e.app.session.media) << e.app.session.load_error.value_or("");
    ASSERT_EQ(e.app.audio.tracks.size(), 3u);
    const LevelMode modes[] = {LevelMode::Loudnorm, LevelMode::SpeechNorm, LevelMode::AutoLevel};
    for (std::size_t i = 0; i < 3; ++i) e.app.audio.tracks[i].settings.level_mode = modes[i];
    e.app.audio.sidechain = Sidechain{};
    e.app.audio.sidechain->target = 0;
    e.app.audio.sidechain->trigger = 2;
    const Typeface* face = fonts::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").value();
    for (int i = 0; i < 2; ++i) {
        e.app.text.texts.push_back(TextBox::new_at(0.5f, 0.3f + 0.4f * i, 16.0f / 9, *face));
        e.app.text.texts.back().text = i == 0 ? "Title" : "Two\nlines";
        e.app.text.texts.back().background = i == 1;
    }
    e.app.prefs.frame_variants[2].enabled = true;  // 9:16 Shorts
    e.app.prefs.frame_variants[2].height = 160;
    e.app.session.in_secs = 0.51;
    e.app.session.out_secs = 2.49;
    app::ops::regenerate_command(e.app);
    ASSERT_EQ(e.app.outputs.jobs.size(), 2u);
    EXPECT_THAT(e.app.outputs.problems, IsEmpty());
    EXPECT_THAT(app::ops::check_failures(e.app, true), IsEmpty());

    auto handle = runner::start(runner_jobs(e.app), std::nullopt, e.context);
    ASSERT_EQ(outcomes(run_support::drain(handle)), "ok\nok\nok\nok\n");
    const struct {
        std::size_t job;
        unsigned width, height;
    } expected[] = {{0, 320, 180}, {1, 90, 160}};
    for (const auto& x : expected) {
        const std::string file = path_in(out.path(), e.app.outputs.jobs[x.job].file_name);
        const VideoFacts facts = probe_video(file);
        EXPECT_EQ(facts.width, x.width) << file;
        EXPECT_EQ(facts.height, x.height) << file;
        // The video of this file starts 23 ms after its audio.
        EXPECT_EQ(facts.frames, frames_between(*e.app.session.media, 0.51, 2.49)) << file;
        EXPECT_EQ(facts.frames, 49) << file;
        auto audio = run_tool("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries", "stream=codec_name", "-of",
                                     "csv=p=0", file});
        EXPECT_THAT(audio.stdout_bytes, testing::AnyOf("opus\n", "opus\r\n")) << file;  // the three tracks mixed into one
    }
}

TEST(OpenAndExport, OddSourceNames) {
    const struct {
        std::string file;
        std::vector<std::string> problems;
    } cases[] = {
        {"Vidéos été/Ünïcødé Ελληνικά 日本/Straße clip 1.mp4", {}},
        {"-dash start.mp4", {}},
        {"odd [dir] 100% a,b;c&d$e/it's 5:30 = x.mp4", {}},
#ifndef _WIN32  // Windows names hold no double quote
        {"say \"hi\".mp4",
         {"The input file's path contains a double quote, which the command can't carry: " + media("say \"hi\".mp4").string()}},
#endif
    };
    for (const auto& c : cases) {
        Editor e;
        testing_support::TempDir out;
        e.app.encode.output_dir = out.path().string();
        app::ops::load_media(e.app, media(c.file));
        ASSERT_TRUE(e.app.session.media) << c.file << ": " << e.app.session.load_error.value_or("");
        std::vector<std::string> problems;
        for (const auto& [topic, text] : e.app.outputs.problems) problems.push_back(text);
        EXPECT_EQ(problems, c.problems) << c.file;
        if (!c.problems.empty()) continue;
        ASSERT_EQ(e.app.outputs.jobs.size(), 1u);
        const auto& job = e.app.outputs.jobs[0];
        EXPECT_TRUE(job.verdicts.at(0).passed()) << job.verdicts[0].problem.value_or("");
        auto handle = runner::start(runner_jobs(e.app), std::nullopt, e.context);
        EXPECT_EQ(outcomes(run_support::drain(handle)), "ok\n") << c.file;
        EXPECT_EQ(probe_video(path_in(out.path(), job.file_name)).frames, 75) << c.file;
    }
}

// With no output folder the file goes to the working folder, and a source
// whose name starts with "-" must still not read as an option.
TEST(OpenAndExport, EmptyOutputFolderWritesABareNameBehindDotSlash) {
    Editor e;
    e.app.encode.output_dir = "";
    auto facts = MediaInfo::probe(media("-dash start.mp4"), std::nullopt);
    ASSERT_TRUE(facts) << facts.error();
    // A path without a folder part leaves the output folder empty.
    app::ops::adopt_media(e.app, "-dash start.mp4", std::move(facts).value());
    ASSERT_EQ(e.app.encode.output_dir, "");
    app::ops::regenerate_command(e.app);
    ASSERT_EQ(e.app.outputs.jobs.size(), 1u);
    const std::string flat = ffmpeg::flatten_command(e.app.outputs.jobs[0].commands[0]);
#ifdef _WIN32
    EXPECT_THAT(flat, HasSubstr("\".\\-dash start_000000_000003_"));
#else
    EXPECT_THAT(flat, HasSubstr("\"./-dash start_000000_000003_"));
#endif
}

TEST(OpenMedia, AFileThatCannotBeOpenedKeepsTheEditorUsable) {
    Editor e;
    testing_support::TempDir out;
    e.app.encode.output_dir = out.path().string();
    app::ops::load_media(e.app, media("plain.mp4"));
    ASSERT_TRUE(e.app.session.media);
    e.app.session.in_secs = 1;
    e.app.prefs.frame_variants[1].enabled = true;
    app::ops::load_media(e.app, media("notvideo.mp4"));
    EXPECT_FALSE(e.app.session.media);
    EXPECT_THAT(e.app.session.load_error.value_or(""), HasSubstr("ffprobe error:"));
    EXPECT_THAT(e.app.outputs.jobs, IsEmpty());
    EXPECT_THAT(e.app.outputs.problems, IsEmpty());
    EXPECT_EQ(e.app.session.in_secs, 1);
    EXPECT_EQ(e.app.session.out_secs, 3);
    EXPECT_TRUE(e.app.prefs.frame_variants[1].enabled);
    EXPECT_FALSE(e.app.preview.scrub.has_media());
    EXPECT_FALSE(e.app.preview.thumbs.has_media());
    EXPECT_EQ(e.app.preview.player.state, player::PlayState::Idle);
}

}  // namespace
