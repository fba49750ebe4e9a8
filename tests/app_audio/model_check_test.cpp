// A denoise model added in the FFmpeg paths window and used by a track is
// checked with the jobs as a model file: a named pipe in its place is
// refused without being opened (opening it would block the interface).
#include <sys/stat.h>

#include <future>

#include <gtest/gtest.h>

#include "app/ops/open_media.hpp"
#include "app/ops/regenerate.hpp"
#include "app/ops/edit.hpp"
#include "app/panels/audio_tracks.hpp"
#include "app/windows/ffmpeg_paths.hpp"
#include "engine/framing/framing.hpp"
#include "test_support.hpp"

namespace {

namespace ffmpeg_paths = app::windows::ffmpeg_paths;
namespace tracks = app::panels::audio_tracks;

TEST(DenoiseModelCheck, ModelFilesAreReadAndANamedPipeIsNeverOpened) {
    testing_support::TempDir dir;
    const auto good = dir / "good.rnnn";
    testing_support::write_file(good, "rnnoise-nu model file version 1\n0 0 0\n");
    const auto text = dir / "notes.rnnn";
    testing_support::write_file(text, "just some notes\n");
#ifndef _WIN32  // FIFOs are POSIX
    const auto pipe = dir / "pipe.rnnn";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
#endif
    struct Case {
        std::filesystem::path model;
        const char* problem_part;  // empty: the command passes
    };
    const Case cases[] = {
        {good, ""},
        {text, "isn't an rnnoise model"},
#ifndef _WIN32
        {pipe, "isn't an rnnoise model"},
#endif
    };
    for (const Case& c : cases) {
        auto context = std::make_shared<testing_support::FakeContext>();
        app::VideoEditorApp app;
        app.ctx = context;
        app.prefs.frame_variants = framing::default_frame_variants();
        app.encode.output_dir = dir.path().string();
        app::ops::load_media(app, testing_support::media("three_tracks.mp4"));
        ASSERT_TRUE(app.session.media) << app.session.load_error.value_or("");
        ffmpeg_paths::Services services;
        services.choose_file = [&](const ffmpeg_paths::FileRequest&) { return platform::DialogAnswer{c.model, std::nullopt}; };
        ffmpeg_paths::apply(app, ffmpeg_paths::AddModel{}, services);
        ASSERT_EQ(app.prefs.arnndn_model_paths.size(), 1u);
        TrackSettings s = app.audio.tracks.at(0).settings;
        s.denoise_model = 0;
        ASSERT_TRUE(tracks::apply(app, tracks::EditTrack{app.audio.tracks[0].stream, s}).outputs);
        // A hang guard: a pipe opened for reading would wait for a writer forever.
        auto done = std::async(std::launch::async, [&] {
            app::ops::apply_intents(app, std::vector<tracks::Intent>{tracks::EndOfFrame{false}}, tracks::apply);
        });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << c.model;
        ASSERT_FALSE(app.outputs.jobs.empty());
        const auto& verdicts = app.outputs.jobs[0].verdicts;
        ASSERT_FALSE(verdicts.empty()) << c.model;
        if (std::string_view(c.problem_part).empty()) {
            EXPECT_TRUE(verdicts.back().passed()) << c.model << ": " << verdicts.back().problem.value_or("");
        } else {
            ASSERT_FALSE(verdicts.back().passed()) << c.model;
            EXPECT_NE(verdicts.back().problem->find(c.problem_part), std::string::npos) << *verdicts.back().problem;
        }
    }
}

}  // namespace
