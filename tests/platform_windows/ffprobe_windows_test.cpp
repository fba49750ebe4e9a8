// The engine's probe through the Windows process layer with a real Windows
// ffprobe.exe, on files and folders whose names are not ASCII.
// scripts/windows-tests.sh builds that ffprobe (scripts/windows-ffmpeg.sh)
// and puts it on Wine's PATH; without it the tests are skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/media/probe.hpp"
#include "platform/environment.hpp"
#include "platform/path.hpp"
#include "platform/process.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

std::optional<std::string> windows_ffprobe() {
    auto found = platform::find_program("ffprobe");
    if (!found) return std::nullopt;
    return platform::path_to_utf8(*found);
}

#define NEED_WINDOWS_FFPROBE(variable)                                                              \
    const auto variable = windows_ffprobe();                                                        \
    if (!variable)                                                                                  \
    GTEST_SKIP() << "no Windows ffprobe.exe on PATH (scripts/windows-tests.sh builds one and puts " \
                    "it there)"

// A folder of awkward names under a fresh temporary folder.
struct UnicodeFolder {
    testing_support::TempDir dir;
    fs::path folder = dir / "Vid\u00e9os \u00e9t\u00e9/\u00dcn\u00efc\u00f8d\u00e9 \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u65e5\u672c \U0001F3AC";
    UnicodeFolder() { fs::create_directories(folder); }
    fs::path copy(const std::string& media, const std::string& name) const {
        auto file = folder / platform::path_from_utf8(name);
        fs::copy_file(testing_support::media(media), file);
        return file;
    }
};

TEST(WindowsFfprobe, FactsOfAFileWithAUnicodeNameInAUnicodeFolder) {
    NEED_WINDOWS_FFPROBE(ffprobe);
    UnicodeFolder place;
    const std::string name = "Stra\u00dfe \U0001F3AC clip.mkv";
    auto file = place.copy("unicode_titles.mkv", name);

    auto info = MediaInfo::probe(file, ffprobe);
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info->file_name, name);
    EXPECT_EQ(info->path, file);
    EXPECT_EQ(info->video_codec, "h264");
    EXPECT_EQ(info->width, 320u);
    EXPECT_EQ(info->height, 180u);
    EXPECT_DOUBLE_EQ(info->fps, 25);
    EXPECT_DOUBLE_EQ(info->duration, 3.041);  // as Linux's ffprobe reads the remuxed file
    EXPECT_NEAR(info->start_delay, 0.023, 1e-9);
    ASSERT_EQ(info->audio_streams.size(), 3u);
    EXPECT_EQ(info->audio_codec, "aac");
    // Tags come back as the UTF-8 they were written in, not through a code page.
    EXPECT_EQ(info->audio_streams[0].title, "Kommentar f\u00fcr Stra\u00dfe");
    EXPECT_EQ(info->audio_streams[0].language, "eng");
    EXPECT_EQ(info->audio_streams[2].title, "\u041c\u0438\u043a\u0440\u043e\u0444\u043e\u043d \U0001F3AC");
    EXPECT_EQ(info->audio_streams[2].sample_rate, 44100u);
}

TEST(WindowsFfprobe, AMissingUnicodePathGivesFfprobesOwnReason) {
    NEED_WINDOWS_FFPROBE(ffprobe);
    UnicodeFolder place;
    auto info = MediaInfo::probe(place.folder / platform::path_from_utf8("Stra\u00dfe \U0001F3AC gone.mp4"), ffprobe);
    ASSERT_FALSE(info.ok());
    EXPECT_THAT(info.error(), StartsWith("ffprobe error:\n"));
    EXPECT_THAT(info.error(), HasSubstr("No such file or directory"));
}

}  // namespace
