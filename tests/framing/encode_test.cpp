// The computed geometry really encodes: libx264 in yuv420p refuses odd
// sizes, and filters see the picture in its display orientation.
#include "engine/framing/framing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/media/media.hpp"
#include "test_support.hpp"

namespace {

using testing_support::media;
using testing_support::run_tool;
using testing_support::TempDir;

// The crop comes first because ffmpeg runs a filter chain from left to right and the crop is given
// in source pixels. A transform with just one part gets no stray comma.
std::string filter_of(const framing::FrameTransform& t) {
    std::string out;
    if (t.crop) out = fmt::format("crop={}:{}:{}:{}", t.crop->w, t.crop->h, t.crop->x, t.crop->y);
    if (t.scale) out += fmt::format("{}scale={}:{}", out.empty() ? "" : ",", t.scale->w, t.scale->h);
    return out;
}

// Encodes one frame through the filter; the written size, or the error.
std::string encode_one_frame(const std::string& source, const std::string& filter, const TempDir& dir) {
    auto out = (dir / "out.mkv").string();
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", media(source).string()};
    // An empty filter leaves out -vf altogether, so the encoder gets the source at its own size.
    if (!filter.empty()) args.insert(args.end(), {"-vf", filter});
    args.insert(args.end(), {"-frames:v", "1", "-an", "-c:v", "libx264", "-pix_fmt", "yuv420p", out});
    auto encode = run_tool("ffmpeg", args);
    // The encoder's message takes the place of the size, so a failed encode shows its reason in
    // the comparison.
    if (!encode.exit.success()) return "failed: " + encode.stderr_bytes;
    // These csv options print just the two numbers joined by x, such as 180x320, the form the test
    // builds from the frame.
    auto probe = run_tool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                                 "-of", "csv=p=0:s=x", out});
    std::string size = probe.stdout_bytes;
    while (!size.empty() && (size.back() == '\n' || size.back() == '\r')) size.pop_back();
    return size;
}

struct EncodeCase {
    const char* source;
    framing::PictureBounds bounds;  // display size, as the probe reports it
    framing::FrameVariant variant;
    const char* filter;
};

framing::FrameVariant variant(std::optional<framing::AspectRatio> aspect, std::optional<std::uint32_t> height,
                              bool trim_bars) {
    framing::FrameVariant v;
    v.name = "test";
    v.aspect = aspect;
    v.height = height;
    v.trim_bars = trim_bars;
    return v;
}

TEST(Encode, ComputedCropAndScaleEncodeInYuv420p) {
    // For letterbox.mp4 the region is 320x180 at 0,30. A 9:16 crop 180 high is 101.25 wide, which
    // becomes 100, and x is (320-100)/2 = 110. The output height 320 then gives the width 320*9/16
    // = 180.
    const EncodeCase cases[] = {
        {"odd.mkv", {std::nullopt, 321, 241}, variant(std::nullopt, std::nullopt, false), "crop=320:240:0:0"},
        {"letterbox.mp4", {framing::PixelRect{320, 180, 0, 30}, 320, 240},
         variant(framing::AspectRatio{9, 16}, 320, true), "crop=100:180:110:30,scale=180:320"},
        {"rotated.mp4", {std::nullopt, 240, 320}, variant(framing::AspectRatio{16, 9}, 180, false),
         "crop=240:134:0:92,scale=320:180"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        framing::OutputFrame f = c.variant.frame(c.bounds);
        auto transform = f.transform(c.bounds.src_w, c.bounds.src_h);
        // Every case here needs a crop, so a missing transform ends the test before it is
        // dereferenced below.
        ASSERT_TRUE(transform);
        EXPECT_EQ(filter_of(*transform), c.filter);
        TempDir dir;
        EXPECT_EQ(encode_one_frame(c.source, filter_of(*transform), dir), fmt::format("{}x{}", f.out_w, f.out_h));
    }
}

TEST(Encode, OddSourceWithoutTheCropIsRefused) {
    // Shows why the whole-source export of an odd size needs its crop.
    TempDir dir;
    // The empty filter hands libx264 the full 321x241 picture, and the text is looked for inside
    // the returned error.
    EXPECT_THAT(encode_one_frame("odd.mkv", "", dir), testing::HasSubstr("not divisible by 2"));
}

}  // namespace
