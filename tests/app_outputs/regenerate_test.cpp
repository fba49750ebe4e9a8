// The output-job rebuild on a state with hand-made facts (no probe).
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ops/capabilities.hpp"
#include "app/ops/tool_check.hpp"
#include "base/time_code.hpp"
#include "engine/ffmpeg/files.hpp"
#include "app/ops/open_media.hpp"
#include "app/ops/playback.hpp"
#include "app/ops/regenerate.hpp"
#include "app/state/choices.hpp"
#include "editor.hpp"
#include "engine/ffmpeg/command.hpp"
#include "engine/media/media.hpp"

namespace {

using app_testing::Editor;
using ::testing::HasSubstr;
using ::testing::Not;

// The tests lean on these numbers: 320x240 is a 4:3 picture, which decides where a 16:9 crop has
// room to move, and 25 fps makes a frame 0.04 s long. No file has to exist at the path.
MediaInfo facts(std::string path = "/clips/holiday.mov", double duration = 10) {
    MediaInfo m;
    m.path = path;
    m.file_name = std::filesystem::path(path).filename().string();
    m.video_codec = "h264";
    m.width = 320;
    m.height = 240;
    m.fps = 25;
    m.duration = duration;
    m.pix_fmt = "yuv420p";
    m.audio_streams.push_back(AudioStreamInfo{"aac", {}, {}, "stereo", 44100, 0});
    m.audio_codec = "aac";
    return m;
}

// Needs DejaVu Sans installed at this path.
const Typeface& face() {
    auto loaded = fonts::load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return *loaded.value();
}

// An editor that has taken in the given facts and built its jobs once. Tests then change the state
// directly and call regenerate_command themselves, as nothing rebuilds on its own.
struct Opened : Editor {
    testing_support::TempDir out;
    explicit Opened(MediaInfo m = facts()) {
        // Set before the media is adopted: an empty output folder would be filled with the clip's
        // own, here /clips, which need not exist.
        app.encode.output_dir = out.path().string();
        app.encode.audio_codec = app::AUDIO_CODECS.index_of("aac");
        app::ops::adopt_media(app, m.path, std::move(m));
        app::ops::regenerate_command(app);
    }
    // Gives one command as a flat string in which an option and its value can be looked for
    // together. at() throws for a job or pass that is not there, so the test fails instead of
    // reading past the end.
    std::string flat(std::size_t job = 0, std::size_t pass = 0) const {
        return ffmpeg::flatten_command(app.outputs.jobs.at(job).commands.at(pass));
    }
};

// The hash is part of the output name, so comparing the name before and after a change tells
// whether the hash moved.
TEST(Regenerate, WhatChangesTheSettingsHash) {
    const struct {
        std::string what;
        std::function<void(app::VideoEditorApp&)> change;
        bool changes;
    } cases[] = {
        {"nothing", [](auto&) {}, false},
        {"only the output folder", [](auto& a) { a.encode.output_dir = "/elsewhere"; }, false},
        {"the quality", [](auto& a) { a.encode.crf += 1; }, true},
        {"the video codec", [](auto& a) { a.encode.video_codec = app::VIDEO_CODECS.index_of("libx265"); }, true},
        {"moving a text", [](auto& a) { a.text.texts[0].x += 0.1f; }, true},
        {"the text itself", [](auto& a) { a.text.texts[0].text = "Bye"; }, true},
        {"a crop", [](auto& a) { a.prefs.frame_variants[1].crop.cy = 0.3f; }, true},
        {"a crop the picture leaves no room for", [](auto& a) { a.prefs.frame_variants[1].crop.cx = 0.3f; }, false},
        {"a track's volume", [](auto& a) { a.audio.tracks[0].settings.volume = 0.5f; }, true},
        {"a second size with the same geometry and tag",
         [](auto& a) {
             // The copy is ticked like the size it came from, so it asks for one more output
             // although no geometry or tag is new.
             a.prefs.frame_variants.push_back(a.prefs.frame_variants[1]);
         },
         true},
    };
    // Every case gets a new editor, so the changes do not add up and the order of the table does
    // not matter.
    for (const auto& c : cases) {
        Opened e;
        // Leaves the 16:9 size as the only output. At full width its crop of the 320x240 picture
        // is 320x180, which leaves 60 rows to move in but no columns. That is why changing cy
        // changes the hash and changing cx does not.
        e.app.prefs.frame_variants[0].enabled = false;
        e.app.prefs.frame_variants[1].enabled = true;
        e.app.text.texts.push_back(TextBox::new_at(0.5f, 0.5f, 4.0f / 3, face()));
        e.app.text.texts[0].text = "Hello";
        // The name to compare with must already include the text and the ticked size, or adding
        // those would count as the change.
        app::ops::regenerate_command(e.app);
        const std::string before = e.app.encode.output_name;
        c.change(e.app);
        app::ops::regenerate_command(e.app);
        EXPECT_EQ(e.app.encode.output_name != before, c.changes) << c.what << ": " << before;
    }
}

// A container change rewrites the generated job but must leave the edited one exactly as it was,
// down to its old .mp4 ending.
TEST(Regenerate, AHandEditedJobSurvivesAContainerChange) {
    Opened e;
    e.app.prefs.frame_variants[1].enabled = true;
    app::ops::regenerate_command(e.app);
    ASSERT_EQ(e.app.outputs.jobs.size(), 2u);
    auto& edited = e.app.outputs.jobs[1];
    edited.commands[0] += " -an";
    edited.edited = true;
    // A copy, because the rebuild below replaces the job list and the reference must not be used
    // after it.
    const app::OutputJob kept = edited;

    e.app.encode.container = app::CONTAINERS.index_of("mkv");
    app::ops::regenerate_command(e.app);
    const auto& jobs = e.app.outputs.jobs;
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_THAT(jobs[0].file_name, ::testing::EndsWith(".mkv"));
    EXPECT_EQ(jobs[1].commands, kept.commands);
    EXPECT_EQ(jobs[1].file_name, kept.file_name);
    EXPECT_THAT(jobs[1].file_name, ::testing::EndsWith(".mp4"));
    EXPECT_TRUE(jobs[1].edited);
    EXPECT_EQ(jobs[1].verdicts.size(), 1u);  // checked again like every job

    // Unticking its size drops it; ticking again brings a generated command.
    e.app.prefs.frame_variants[1].enabled = false;
    // The rebuild between the two changes is what drops the edited job. Without it the size would
    // be ticked at both rebuilds and the edit would be kept.
    app::ops::regenerate_command(e.app);
    e.app.prefs.frame_variants[1].enabled = true;
    app::ops::regenerate_command(e.app);
    ASSERT_EQ(e.app.outputs.jobs.size(), 2u);
    EXPECT_FALSE(e.app.outputs.jobs[1].edited);
    // The ending shows a newly generated name: the size's own tag with the container chosen above.
    EXPECT_THAT(e.app.outputs.jobs[1].file_name, ::testing::EndsWith("_16x9.mkv"));
}

// With the 16:9 size ticked as well, video and animation give two jobs and audio gives one.
// Two-pass doubles the commands only for mp4: the mp3 and gif rows have it switched on and still
// expect one command.
TEST(Regenerate, OutputsPerContainer) {
    const struct {
        std::string container;
        bool two_pass;
        std::size_t jobs, commands;
        std::string name, in_command, not_in_command;
    } cases[] = {
        {"mp4", false, 2, 1, "Source", "-c:a aac", "-pass"},
        {"mp4", true, 2, 2, "Source", "-pass 1", "libmp3lame"},
        {"mp3", true, 1, 1, "Source", "libmp3lame", "-pass"},  // never two-pass, whole frame
        {"gif", true, 2, 1, "Source", "palettegen", "-pass"},
    };
    for (const auto& c : cases) {
        Opened e;
        e.app.encode.container = app::CONTAINERS.index_of(c.container);
        e.app.encode.two_pass_enabled = c.two_pass;
        e.app.prefs.frame_variants[1].enabled = true;
        app::ops::regenerate_command(e.app);
        const auto& jobs = e.app.outputs.jobs;
        ASSERT_EQ(jobs.size(), c.jobs) << c.container;
        EXPECT_EQ(jobs[0].name, c.name) << c.container;
        EXPECT_EQ(jobs[0].commands.size(), c.commands) << c.container;
        // A pass log belongs to a job exactly when it has two commands, since only then does one
        // pass have something to leave for the next.
        EXPECT_EQ(jobs[0].passlog.has_value(), c.commands == 2) << c.container;
        // flat() without arguments is the first pass of the first job, which is why the two-pass
        // row looks for "-pass 1".
        EXPECT_THAT(e.flat(), HasSubstr(c.in_command)) << c.container;
        EXPECT_THAT(e.flat(), Not(HasSubstr(c.not_in_command))) << c.container;
        if (c.container == "mp3") {
            EXPECT_EQ(jobs[0].file_name, e.app.encode.output_name);
        }
    }
}

// Changes facts and settings and looks for each in the command: the sample rate of each track,
// then the ffmpeg version found by the tool check.
TEST(Regenerate, EveryCommandFieldComesFromTheState) {
    MediaInfo m = facts();
    m.audio_streams.push_back(AudioStreamInfo{"aac", {}, {}, "mono", 22050, 1});
    Opened e(m);
    // ffmpeg's loudnorm can put out audio at 192 kHz, so the rate has to be set again after it.
    // The two tracks have different rates to show that each gets its own and not that of the
    // first.
    e.app.audio.tracks[0].settings.level_mode = LevelMode::Loudnorm;
    e.app.audio.tracks[1].settings.level_mode = LevelMode::Loudnorm;
    app::ops::regenerate_command(e.app);
    // Each levelled track returns to its own rate.
    EXPECT_THAT(e.flat(), HasSubstr("[0:a:0]loudnorm,aformat=sample_rates=44100"));
    EXPECT_THAT(e.flat(), HasSubstr("[0:a:1]loudnorm,aformat=sample_rates=22050"));

    // The frame-rate mode is spelt the way the checked ffmpeg reads it.
    e.app.encode.two_pass_enabled = true;
    app::ops::regenerate_command(e.app);
    // No tool check has answered yet at this point, and the newer spelling is used.
    EXPECT_THAT(e.flat(0, 0), HasSubstr("-fps_mode "));
    ToolCheck old;
    // ffmpeg 4.4 does not know -fps_mode and takes the same setting as -vsync.
    old.ffmpeg = ToolVersion{ToolVersion::Known{"4.4.2", 4, 4}};
    e.app.tools.tool_check = old;
    app::ops::regenerate_command(e.app);
    EXPECT_THAT(e.flat(0, 0), HasSubstr("-vsync "));
    EXPECT_THAT(e.flat(0, 0), Not(HasSubstr("-fps_mode")));
}

TEST(Regenerate, HardwareEncoderPresetsAndPixelFormat) {
    Opened e;
    e.app.encode.video_codec = app::VIDEO_CODECS.index_of("h264_nvenc");
    // A preset number past the end of the list must still give a valid command, so it falls back
    // to p4.
    e.app.encode.nvenc_preset = 99;  // outside the list
    app::ops::regenerate_command(e.app);
    EXPECT_THAT(e.flat(), HasSubstr("-preset p4"));
    EXPECT_THAT(e.flat(), HasSubstr("nv12"));
    // No tool check is set here, so the command is built all the same and the open question is
    // listed as a problem.
    EXPECT_EQ(e.app.outputs.problems.at(0).second, "Still checking whether h264_nvenc runs on this machine");
}

// The job is still built, under a name with no slash in it, while the problem quotes the tag just
// as it was typed so the user can find it.
TEST(Regenerate, ATagThatWouldLeaveTheFolderIsAProblem) {
    Opened e;
    e.app.prefs.frame_variants[1].enabled = true;
    e.app.prefs.frame_variants[1].suffix = "../../etc/x";
    app::ops::regenerate_command(e.app);
    ASSERT_EQ(e.app.outputs.jobs.size(), 2u);
    EXPECT_THAT(e.app.outputs.jobs[1].file_name, Not(HasSubstr("/")));
    ASSERT_FALSE(e.app.outputs.problems.empty());
    EXPECT_EQ(e.app.outputs.problems[0].first, app::ProblemTopic::FrameSizes);
    EXPECT_THAT(e.app.outputs.problems[0].second, HasSubstr("\"../../etc/x\" may hold only"));
}

// Starts from a plain Editor, so nothing has been opened. The rebuild still has to leave a usable
// state: one size ticked, and a selection that does not point into an empty list.
TEST(Regenerate, NoMediaClearsJobsAndStillTicksASize) {
    Editor e;
    for (auto& v : e.app.prefs.frame_variants) v.enabled = false;
    e.app.outputs.selected_job = 3;
    app::ops::regenerate_command(e.app);
    EXPECT_TRUE(e.app.prefs.frame_variants[0].enabled);
    // Ticking the size changed a saved preference, so the settings count as changed.
    EXPECT_TRUE(e.app.config_dirty);
    EXPECT_TRUE(e.app.outputs.jobs.empty());
    EXPECT_EQ(e.app.outputs.selected_job, 0u);
}

// Four jobs shrink to one while the last is selected. Index 3 would then lie past the end, so the
// selection goes back to 0.
TEST(Regenerate, SelectedJobFollowsTheList) {
    Opened e;
    for (std::size_t i = 1; i < 4; ++i) e.app.prefs.frame_variants[i].enabled = true;
    app::ops::regenerate_command(e.app);
    e.app.outputs.selected_job = 3;
    for (std::size_t i = 1; i < 4; ++i) e.app.prefs.frame_variants[i].enabled = false;
    app::ops::regenerate_command(e.app);
    EXPECT_EQ(e.app.outputs.selected_job, 0u);
}

// Encoding to yuv420p needs even sides, so a 321x241 picture would have to be trimmed. A stream
// copy cannot be filtered at all, so no crop may appear and the odd size may not be reported.
TEST(Regenerate, CopyWithAnOddSourceNeedsNoCrop) {
    MediaInfo m = facts();
    m.width = 321;
    m.height = 241;
    Opened e(m);
    // A copy needs the key frames: here IN is on the first one.
    media::FrameTimes times;
    // Frames are listed in the same order for showing and decoding, and the first is a key frame.
    // IN is still at 0, so the copy can start right there.
    times.frames = times.decode_order = {0.0, 0.04, 0.08};
    times.keys = {0.0};
    e.app.session.frame_index = media::FrameIndex::known(times);
    e.app.encode.video_codec = app::VIDEO_CODECS.index_of("copy");
    app::ops::regenerate_command(e.app);
    EXPECT_THAT(e.flat(), Not(HasSubstr("crop")));
    // The message reads problems[0], which is in range because it is evaluated only when the list
    // is not empty.
    EXPECT_TRUE(e.app.outputs.problems.empty()) << e.app.outputs.problems[0].second;
}

// Adopting a file sets OUT to its end, the view to its whole length and the tracks from its
// streams. Folder and tone-mapping are saved settings, so they follow their own rules when a
// second file comes.
TEST(AdoptMedia, SetsUpTheEditorForTheFile) {
    Editor e;
    e.app.encode.output_dir = "";
    MediaInfo m = facts("/clips/a/hdr.mkv", 12.3456);
    m.is_hdr = true;
    m.hdr_label = "HDR10 (PQ / SMPTE ST 2084)";
    app::ops::adopt_media(e.app, m.path, m);
    // OUT keeps the exact duration; only its text is rounded to milliseconds, 12.3456 becoming
    // 12.346.
    EXPECT_EQ(e.app.session.out_secs, 12.3456);
    EXPECT_EQ(e.app.session.out_text, "00:00:12.346");
    EXPECT_EQ(e.app.encode.output_dir, "/clips/a");
    EXPECT_TRUE(e.app.encode.apply_tonemapping);
    EXPECT_TRUE(e.app.config_dirty);
    EXPECT_EQ(e.app.view, (app::TimelineView{0, 12.3456}));
    ASSERT_EQ(e.app.audio.tracks.size(), 1u);

    // A second file from another folder keeps the first folder; tone-mapping
    // switched off comes back on for another HDR file.
    e.app.encode.apply_tonemapping = false;
    // Cleared so that the last check tells about the second file alone. The folder does not change
    // there, but tone-mapping does.
    e.app.config_dirty = false;
    MediaInfo other = m;
    other.path = "/elsewhere/b.mkv";
    app::ops::adopt_media(e.app, other.path, other);
    EXPECT_EQ(e.app.encode.output_dir, "/clips/a");
    EXPECT_TRUE(e.app.encode.apply_tonemapping);
    EXPECT_TRUE(e.app.config_dirty);
}

// The editor starts without an output folder, so each path gets to supply one. A frame rate of
// zero, NaN or infinity cannot be used for timing, so 25 is taken instead.
TEST(AdoptMedia, OutputFolderAndFrameRateEdges) {
    const struct {
        std::string path;
        double fps;
        std::string folder;
        double player_fps;
    } cases[] = {
        {"/clips/a.mp4", 30, "/clips", 30},
        {"a.mp4", 0, "", 25},                            // no folder part: stays empty
        {"/bad\xff/a.mp4", std::nan(""), ".", 25},        // a folder that is not UTF-8
        {"/clips/a.mp4", std::numeric_limits<double>::infinity(), "/clips", 25},
    };
    for (const auto& c : cases) {
        Editor e;
        MediaInfo m = facts(c.path);
        m.fps = c.fps;
        app::ops::adopt_media(e.app, m.path, m);
        EXPECT_EQ(e.app.encode.output_dir, c.folder) << c.path;
        EXPECT_TRUE(e.app.config_dirty) << c.path;
        // The player and the scrubber must get the same rate, or they would disagree about where a
        // frame begins.
        EXPECT_EQ(e.app.preview.player.fps, c.player_fps) << c.path;
        EXPECT_EQ(e.app.preview.scrub.fps, c.player_fps) << c.path;
    }
}

TEST(SetOutHere, EndOfTheFrameUnderThePlayhead) {
    // At 25 fps the playhead at 1.0 is on the frame from 1.00 to 1.04, and OUT lands 1.5 ms before
    // its end, at 1.0385. With IN at 5 and the playhead at 2, that frame ends before IN, so OUT
    // becomes IN plus 1 ms. At 9.99 the frame runs to the end of the clip, so OUT is the full 10.
    const struct {
        double in, playhead, out;
    } cases[] = {
        {0, 1.0, 1.04 - 0.0015},  // the end of frame 25
        {5, 2.0, 5.001},          // before IN
        {0, 9.99, 10},            // the last frame: the duration
    };
    for (const auto& c : cases) {
        Opened e;
        // Cleared after the file is opened, so that the flag at the end can only come from
        // set_out_here.
        e.app.config_dirty = false;
        e.app.session.in_secs = c.in;
        e.app.preview.player.position = c.playhead;
        app::ops::set_out_here(e.app);
        EXPECT_NEAR(e.app.session.out_secs, c.out, 1e-9) << c.playhead;
        EXPECT_EQ(e.app.session.out_text, time_code::format_duration(c.out));
        EXPECT_FALSE(e.app.config_dirty);  // OUT is not saved
    }
}

// Goes through three states: no check yet, a check with lists, and a check whose encoder list
// could not be read. Only a list that is there can say no, so the user is not kept from a choice
// on missing knowledge.
TEST(Capabilities, YesUntilTheCheckAnswers) {
    Editor e;
    EXPECT_TRUE(app::ops::can_encode(e.app, "h264_amf"));
    EXPECT_TRUE(app::ops::can_write_container(e.app, "webm"));
    ToolCheck check;
    check.encoders = NameSet{"libx264", "aac"};
    check.muxers = NameSet{"mp4"};
    e.app.tools.tool_check = check;
    EXPECT_FALSE(app::ops::can_encode(e.app, "h264_amf"));  // Debian's ffmpeg has no AMF
    // "copy" is not an encoder, so it passes although the list does not name it.
    EXPECT_TRUE(app::ops::can_encode(e.app, "copy"));
    EXPECT_TRUE(app::ops::can_encode(e.app, "libx264"));
    EXPECT_FALSE(app::ops::can_write_container(e.app, "mkv"));
    EXPECT_TRUE(app::ops::can_write_container(e.app, "mp4"));
    EXPECT_TRUE(app::ops::can_write_container(e.app, "avi"));  // no muxer known for it
    // Empties only the encoder list inside the stored check, which is different from a list with
    // no names in it.
    e.app.tools.tool_check->encoders.reset();
    EXPECT_TRUE(app::ops::can_encode(e.app, "h264_amf"));  // listing unreadable
}

// Asks the ffmpeg installed on the machine, so the result depends on its build: it must have x264,
// AAC and VP9 and must lack AMF.
TEST(Capabilities, TheInstalledFfmpeg) {
    Editor e;
    e.app.tools.tool_check = media::check_tools(
        std::nullopt, std::nullopt,
        {app::ops::required_encoders.begin(), app::ops::required_encoders.end()},
        {app::ops::required_filters.begin(), app::ops::required_filters.end()},
                                                {ffmpeg::required_muxers().begin(), ffmpeg::required_muxers().end()});
    // Without a list can_encode says yes to everything, and the rows that expect true would pass
    // without proving anything.
    ASSERT_TRUE(e.app.tools.tool_check->encoders);
    const struct {
        std::string encoder;
        bool usable;
    } cases[] = {{"libx264", true}, {"aac", true}, {"libvpx-vp9", true}, {"h264_amf", false}, {"hevc_amf", false},
                 {"copy", true}};
    for (const auto& c : cases) EXPECT_EQ(app::ops::can_encode(e.app, c.encoder), c.usable) << c.encoder;
    for (const auto* container : {"mp4", "mkv", "mov", "webm", "mp3", "gif", "webp"})
        EXPECT_TRUE(app::ops::can_write_container(e.app, container)) << container;
}

// A codec the container takes is kept, and another is replaced by one that fits. "copy" stays as
// it is, and gif leaves both choices alone.
TEST(Capabilities, CodecsFollowTheContainer) {
    const struct {
        std::string container, video, audio;
        // The listing is what the tool check found. With hevc_nvenc and libx265 both listed,
        // libx265 wins although it comes second; with hevc_nvenc alone, that is taken. If nothing
        // listed fits mp4, the choice is libx264 even though it is not listed.
        std::optional<std::vector<std::string>> listing;
        std::string want_video, want_audio;
    } cases[] = {
        {"webm", "libx264", "aac", std::nullopt, "libvpx-vp9", "libopus"},
        {"mov", "libx264", "libopus", std::nullopt, "libx264", "aac"},
        {"mkv", "libvpx-vp9", "libopus", std::nullopt, "libvpx-vp9", "libopus"},
        {"webm", "copy", "copy", std::nullopt, "copy", "copy"},
        {"mp4", "libvpx-vp9", "aac", std::vector<std::string>{"hevc_nvenc", "libx265"}, "libx265", "aac"},
        {"mp4", "libvpx-vp9", "aac", std::vector<std::string>{"hevc_nvenc"}, "hevc_nvenc", "aac"},
        {"mp4", "libvpx-vp9", "aac", std::vector<std::string>{"libvpx-vp9"}, "libx264", "aac"},
        {"mp4", "libvpx-vp9", "aac", std::vector<std::string>{}, "libx264", "aac"},
        {"gif", "libvpx-vp9", "libopus", std::nullopt, "libvpx-vp9", "libopus"},
    };
    for (const auto& c : cases) {
        Editor e;
        // No listing means the check has not answered, so tool_check stays unset. An empty listing
        // is a real answer that names no encoder, and the table has rows for both.
        if (c.listing) {
            ToolCheck check;
            check.encoders = NameSet(c.listing->begin(), c.listing->end());
            e.app.tools.tool_check = check;
        }
        // The three choices are set directly, in a combination that may not fit, and nothing
        // corrects them until the call below.
        e.app.encode.container = app::CONTAINERS.index_of(c.container);
        e.app.encode.video_codec = app::VIDEO_CODECS.index_of(c.video);
        e.app.encode.audio_codec = app::AUDIO_CODECS.index_of(c.audio);
        app::ops::snap_codecs_to_container(e.app);
        EXPECT_EQ(app::VIDEO_CODECS.name_at(e.app.encode.video_codec), c.want_video) << c.container << " " << c.video;
        EXPECT_EQ(app::AUDIO_CODECS.name_at(e.app.encode.audio_codec), c.want_audio) << c.container << " " << c.audio;
    }
}

}  // namespace
