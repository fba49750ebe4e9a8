// The container table's lookups: exact names only, the extra extensions, the
// muxer going back to its container.
#include <gtest/gtest.h>

#include "engine/ffmpeg/containers.hpp"

namespace {

TEST(Containers, LookupsTakeExactLowerCaseNames) {
    struct Case {
        const char* extension;
        std::optional<std::string_view> muxer;
    } cases[] = {
        {"mkv", "matroska"}, {"mka", "matroska"}, {"m4a", "mp4"},      {"m4v", "mp4"},
        {"mov", "mov"},      {"MKV", std::nullopt}, {"avi", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ffmpeg::muxer_for_extension(c.extension), c.muxer) << c.extension;
    // The extra extensions are no containers of their own.
    EXPECT_EQ(ffmpeg::container_named("m4a"), nullptr);
    EXPECT_EQ(ffmpeg::muxer_for_container("mka"), std::nullopt);
}

TEST(Containers, EveryMuxerLeadsBackToItsContainer) {
    for (const ffmpeg::Container& c : ffmpeg::containers) {
        EXPECT_EQ(ffmpeg::container_of_muxer(c.muxer), &c) << c.muxer;
        EXPECT_EQ(ffmpeg::container_named(c.name), &c) << c.name;
    }
    EXPECT_EQ(ffmpeg::container_of_muxer("mkv"), nullptr) << "a name, not a muxer";
    EXPECT_EQ(ffmpeg::container_of_muxer("ipod"), nullptr);
}

}  // namespace
