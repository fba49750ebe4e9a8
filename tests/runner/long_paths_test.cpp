// A source file and an output folder whose paths are longer than Windows'
// old 260-character limit: the probe reads the source and a generated export
// writes into the folder with the real ffprobe and ffmpeg.
//
// What this shows depends on the system. Wine (8.0) has no such limit for any
// program, manifest or not, so under Wine the test shows that no path is cut
// or turned into a short form on its way through this program's code and the
// process layer, and that the ffmpeg build opens and writes such paths. It
// does not show that Windows lets this program use them: there that takes the
// longPathAware manifest and the system's LongPathsEnabled setting, and this
// test program has no manifest, so on a Windows that limits it the test is
// skipped rather than failed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/ffmpeg/command.hpp"
#include "engine/media/probe.hpp"
#include "engine/runner/queue.hpp"
#include "platform/path.hpp"
#include "run_support.hpp"
#include "test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Whether this process may use paths past 260 characters without a prefix.
bool long_paths_allowed() {
#ifdef _WIN32
    // Windows 10 1607 and later answer for this process; Wine has no such
    // call and no limit.
    using Query = BOOLEAN(WINAPI*)();
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlAreLongPathsEnabled")));
    return !query || query();
#else
    return true;
#endif
}

// A folder under `base` nested until its path has more than `length` characters.
fs::path deep_folder(const fs::path& base, const std::string& stem, std::size_t length) {
    fs::path folder = base;
    for (int level = 0; folder.native().size() <= length; ++level)
        folder /= platform::path_from_utf8(stem + " " + std::to_string(level) + " \u00e9t\u00e9 " + std::string(40, 'x'));
    fs::create_directories(folder);
    return folder;
}

TEST(LongPaths, ProbeAndExportPastTwoHundredSixtyCharacters) {
    if (!long_paths_allowed()) GTEST_SKIP() << "this system limits paths to 260 characters for this test program";
    TempDir dir;
    const fs::path source = deep_folder(dir.path(), "source", 270) / platform::path_from_utf8("clip \u00e9t\u00e9.mp4");
    fs::copy_file(testing_support::media("three_tracks.mp4"), source);
    const fs::path output = deep_folder(dir.path(), "output", 280) / "export.mp4";
    ASSERT_GT(source.native().size(), 300u);
    ASSERT_GT(output.parent_path().native().size(), 280u);

    auto info = MediaInfo::probe(source, std::nullopt);
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info->path, source);
    EXPECT_EQ(info->width, 320u);
    EXPECT_EQ(info->audio_streams.size(), 3u);

    CommandSpec spec;
    spec.input = platform::path_to_utf8(source);
    spec.output = platform::path_to_utf8(output);
    spec.preset = "ultrafast";
    spec.tracks = {AudioTrack{{}, 0}};
    spec.start = 0.5;
    spec.end = 1.5;
    std::vector<runner::Job> jobs = {{ffmpeg::generate_command(spec), std::nullopt, 0}};
    auto handle = runner::start(std::move(jobs), platform::path_to_utf8(testing_support::real_tool("ffmpeg")),
                                std::make_shared<testing_support::FakeContext>());
    auto events = run_support::drain(handle);
    EXPECT_THAT(run_support::describe(events), testing::Contains("finished 0 ok"))
        << testing::PrintToString(run_support::describe(events));

    ASSERT_TRUE(fs::is_regular_file(output));
    auto exported = MediaInfo::probe(output, std::nullopt);
    ASSERT_TRUE(exported.ok()) << exported.error();
    EXPECT_EQ(exported->video_codec, "h264");
    EXPECT_EQ(exported->audio_streams.size(), 1u);
    EXPECT_NEAR(exported->duration, 1.0, 0.1);
}

}  // namespace
