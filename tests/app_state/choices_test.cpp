// The choosers' lists against the container table: a container the chooser
// offers that the table lacks would be written with no muxer, and a codec the
// table names that no chooser offers could never be snapped to.
#include <algorithm>

#include <gtest/gtest.h>

#include "app/state/choices.hpp"
#include "engine/ffmpeg/containers.hpp"

namespace {

template <class List>
bool offered(const List& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(Choices, EveryContainerIsInTheTableAndTakesOnlyOfferedCodecs) {
    for (std::string_view name : app::container_names) {
        const ffmpeg::Container* c = ffmpeg::container_named(name);
        ASSERT_NE(c, nullptr) << name;
        for (std::string_view codec : c->video_encoders.value_or(std::span<const std::string_view>{})) {
            EXPECT_TRUE(offered(app::video_codec_names, codec)) << codec;
        }
        for (std::string_view codec : c->audio_encoders.value_or(std::span<const std::string_view>{})) {
            EXPECT_TRUE(offered(app::audio_codec_names, codec)) << codec;
        }
    }
}

}  // namespace
