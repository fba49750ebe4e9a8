/*
 * Checks how two-pass encoding names its log files and clears them away, and which muxer belongs
 * to a container name. The deletion tests fill a temporary folder with names that fit the prefix
 * and names that come close, run the deletion, and compare the sorted listing of what is left.
 * Nothing here starts ffmpeg.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ffmpeg/files.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// The prefix is the folder, a slash, the name up to its last dot and "_passlog":
// "/out/clip.tar.mkv" gives "/out/clip.tar_passlog". An output without a usable file name ("",
// "/out/", "/out/..") falls back to the stem ffmpeg2pass. The root folder already ends in a slash,
// hence "//a_passlog".
TEST(PasslogPrefix, FolderAndStem) {
    struct Case {
        std::string output;
        std::string prefix;
    };
    std::vector<Case> cases = {
        {"/out/clip_a.mp4", "/out/clip_a_passlog"},
        {"clip.mp4", "clip_passlog"},
        {"/out/clip.tar.mkv", "/out/clip.tar_passlog"},
        {"/out/noext", "/out/noext_passlog"},
        {"/out/", "/out/ffmpeg2pass_passlog"},
        {"", "ffmpeg2pass_passlog"},
        {"/out/..", "/out/ffmpeg2pass_passlog"},
        {"/a.mp4", "//a_passlog"},
// A format rule: only Windows paths have backslashes to write as "/".
#ifdef _WIN32
        {"C:\\out\\clip_a.mp4", "C:/out/clip_a_passlog"},
        {"C:\\a.mp4", "C://a_passlog"},
#endif
    };
    for (const Case& c : cases) EXPECT_EQ(ffmpeg::passlog_prefix(c.output), c.prefix) << c.output;
}

// Sorted, because a directory iterator lists entries in no fixed order. Subfolders are listed too.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RemovePassLogs, DeletesOnlyTheLogsOfThePrefix) {
    TempDir dir;
    // A log name is the prefix, optionally a dash with digits or none, then ".log", and possibly a
    // further dotted ending.
    std::vector<std::string> logs = {"clip_passlog.log", "clip_passlog-0.log", "clip_passlog-0.log.mbtree",
                                     "clip_passlog.log.cutree", "clip_passlog-.log", "clip_passlog-12.log.temp"};
    std::vector<std::string> kept = {"clip_passlog", "clip_passlog.txt", "clip_passlog2-0.log", "clip_passlog-a.log",
                                     "clip_passlog.logx", "clip_passlog-0-1.log", "other_passlog.log", "clip.mp4"};
    for (const auto& name : logs) testing_support::write_file(dir / name, "x");
    for (const auto& name : kept) testing_support::write_file(dir / name, "x");
    // Its name fits a log with a further ending, but a folder has to stay.
    fs::create_directory(dir / "clip_passlog.log.d");
    kept.push_back("clip_passlog.log.d");

    ffmpeg::remove_pass_logs((dir / "clip_passlog").string());

    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_in(dir.path()), kept);
}

TEST(RemovePassLogs, MissingFolderAndEmptyPrefixAreHarmless) {
    TempDir dir;
    ffmpeg::remove_pass_logs((dir / "missing" / "clip_passlog").string());
    ffmpeg::remove_pass_logs("");
    testing_support::write_file(dir / "x.log", "x");
    // Joining an empty name leaves a path that ends in a separator, so the prefix has no stem;
    // x.log must not match it.
    ffmpeg::remove_pass_logs((dir / "").string());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"x.log"});
}

TEST(RemovePassLogs, BarePrefixLooksInTheWorkingFolder) {
    TempDir dir;
    // The working folder belongs to the whole process, so it is put back before the check and
    // before the temporary folder goes.
    fs::path before = fs::current_path();
    fs::current_path(dir.path());
    testing_support::write_file(dir / "w_passlog-0.log", "x");
    testing_support::write_file(dir / "w.mp4", "x");
    ffmpeg::remove_pass_logs("w_passlog");
    fs::current_path(before);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"w.mp4"});
}

TEST(Muxers, ContainerTable) {
    EXPECT_EQ(ffmpeg::muxer_for_container("mkv"), "matroska");
    EXPECT_EQ(ffmpeg::muxer_for_container("webp"), "webp");
    EXPECT_EQ(ffmpeg::muxer_for_container("MP4"), std::nullopt);
    EXPECT_EQ(ffmpeg::muxer_for_container("avi"), std::nullopt);
    std::vector<std::string_view> all(ffmpeg::required_muxers().begin(), ffmpeg::required_muxers().end());
    EXPECT_THAT(all, testing::ElementsAre("mp4", "matroska", "mov", "webm", "mp3", "gif", "webp"));
}

}  // namespace
