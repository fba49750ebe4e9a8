/*
 * Checks the framing arithmetic on plain numbers, without opening a media file. Small builders
 * make variants and picture bounds, and tables pair them with expected results. The main path
 * turns a variant and bounds into an output frame, and that frame into an optional crop and scale.
 * Clamping, size entry, flags and signatures are checked against the same geometry, followed by
 * file-name tags, the ticks in a list of variants and the built-in list. The variants are values,
 * so a test copies one before calling a method that changes it.
 */
#include "engine/framing/framing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using framing::AspectRatio;
using framing::CropBox;
using framing::FrameTransform;
using framing::FrameVariant;
using framing::OutputFrame;
using framing::PictureBounds;
using framing::PixelRect;
using framing::PixelSize;

constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

// Finds a built-in variant by its exact name and returns a copy. An unknown name records a failure
// and yields a default variant, because a fatal assertion cannot be used in a function that
// returns a value.
FrameVariant builtin(const std::string& name) {
    for (const auto& v : framing::default_frame_variants())
        if (v.name == name) return v;
    ADD_FAILURE() << "no built-in size " << name;
    return {};
}

// Takes the variant by value, so builders can be nested and a variant shared by several cases
// stays unchanged.
FrameVariant with_crop(FrameVariant v, CropBox crop) {
    v.crop = crop;
    return v;
}

// Without an aspect the variant keeps the picture's shape, and without a height the output keeps
// the size of the crop. Everything else stays at its default.
FrameVariant sized(std::optional<AspectRatio> aspect, std::optional<std::uint32_t> height) {
    FrameVariant v;
    v.name = "custom";
    v.aspect = aspect;
    v.height = height;
    return v;
}

FrameVariant trimmed(FrameVariant v) {
    v.trim_bars = true;
    return v;
}

// Bounds without measured bars, so a variant that trims still works on the whole picture.
PictureBounds source(std::uint32_t w, std::uint32_t h) { return {std::nullopt, w, h}; }
// The rectangle is the picture area between the bars, not the bars themselves: 1920x800 at 0,140
// in a 1080-row picture leaves 140 rows above and 140 below.
PictureBounds barred(std::uint32_t w, std::uint32_t h, PixelRect bars) { return {bars, w, h}; }

// Uses the same layout as the end of a signature. In 608x1080+656+0>1080x1920 the crop size comes
// first, then its offset, then the output size.
std::string describe(const OutputFrame& f) {
    return std::to_string(f.crop_w) + "x" + std::to_string(f.crop_h) + "+" + std::to_string(f.crop_x) + "+" +
           std::to_string(f.crop_y) + ">" + std::to_string(f.out_w) + "x" + std::to_string(f.out_h);
}

// The expected frame lists crop width, crop height, x, y and then the output size. An empty
// transform means that the source needs neither a crop nor a scale.
struct FrameCase {
    const char* label;
    PictureBounds bounds;
    FrameVariant variant;
    OutputFrame expected;
    std::optional<FrameTransform> transform;
};

TEST(Frame, CropRectangleOutputSizeAndTransform) {
    const PictureBounds hd = source(1920, 1080);
    // A 16:9 crop 800 rows high is 1422 columns wide. Its centred x of 249 is made even as 248,
    // and y starts at the region's own 140.
    const PictureBounds bars = barred(1920, 1080, {1920, 800, 0, 140});
    // For 9:16 on 1080p the width is 1080*9/16 = 607.5, rounded to 608, and x is (1920-608)/2 =
    // 656. Rounding comes before making even: 240*9/16 = 135 becomes 134, and its centred offset
    // 93 becomes 92. An output height is made even before the width is derived, so 721 gives 720
    // and 720*16/9 = 1280, where 721 itself would lead to 1282.
    const FrameCase cases[] = {
        {"source on 1080p", hd, builtin("Source"), {1920, 1080, 0, 0, 1920, 1080}, std::nullopt},
        {"16:9 on 1080p", hd, builtin("16:9 YouTube"), {1920, 1080, 0, 0, 1920, 1080}, std::nullopt},
        {"9:16 on 1080p", hd, builtin("9:16 Shorts"), {608, 1080, 656, 0, 1080, 1920},
         FrameTransform{PixelRect{608, 1080, 656, 0}, PixelSize{1080, 1920}}},
        {"1:1 on 1080p", hd, builtin("1:1 Square"), {1080, 1080, 420, 0, 1080, 1080},
         FrameTransform{PixelRect{1080, 1080, 420, 0}, std::nullopt}},
        {"4:5 on 1080p", hd, builtin("4:5 Portrait"), {864, 1080, 528, 0, 1080, 1350},
         FrameTransform{PixelRect{864, 1080, 528, 0}, PixelSize{1080, 1350}}},
        {"16:9 on 720p scales only", source(1280, 720), builtin("16:9 YouTube"), {1280, 720, 0, 0, 1920, 1080},
         FrameTransform{std::nullopt, PixelSize{1920, 1080}}},
        {"odd source drops its last column and row", source(1919, 1079), builtin("Source"),
         {1918, 1078, 0, 0, 1918, 1078}, FrameTransform{PixelRect{1918, 1078, 0, 0}, std::nullopt}},
        {"321x241 exported whole", source(321, 241), builtin("Source"), {320, 240, 0, 0, 320, 240},
         FrameTransform{PixelRect{320, 240, 0, 0}, std::nullopt}},
        {"16:9 on portrait", source(1080, 1920), builtin("16:9 YouTube"), {1080, 608, 0, 656, 1920, 1080},
         FrameTransform{PixelRect{1080, 608, 0, 656}, PixelSize{1920, 1080}}},
        // A rotated 320x240 file is framed in its display size.
        {"16:9 on a rotated display size", source(240, 320), sized(AspectRatio{16, 9}, 180),
         {240, 134, 0, 92, 320, 180}, FrameTransform{PixelRect{240, 134, 0, 92}, PixelSize{320, 180}}},
        {"zoom 0.2", hd, with_crop(sized(AspectRatio{16, 9}, std::nullopt), {0.2f, 0.5f, 0.5f}),
         {384, 216, 768, 432, 384, 216}, FrameTransform{PixelRect{384, 216, 768, 432}, std::nullopt}},
        {"zoom 0.05 is used as 0.2", hd, with_crop(sized(AspectRatio{16, 9}, std::nullopt), {0.05f, 0.5f, 0.5f}),
         {384, 216, 768, 432, 384, 216}, FrameTransform{PixelRect{384, 216, 768, 432}, std::nullopt}},
        {"zoom 3 is used as 1", hd, with_crop(builtin("16:9 YouTube"), {3.0f, 0.5f, 0.5f}),
         {1920, 1080, 0, 0, 1920, 1080}, std::nullopt},
        {"centre beyond the right and top edges", hd,
         with_crop(sized(AspectRatio{1, 1}, std::nullopt), {0.5f, 1.0f, 0.0f}), {540, 540, 1380, 0, 540, 540},
         FrameTransform{PixelRect{540, 540, 1380, 0}, std::nullopt}},
        {"centre far outside", hd, with_crop(sized(AspectRatio{1, 1}, std::nullopt), {1.0f, -50.0f, 1e30f}),
         {1080, 1080, 0, 0, 1080, 1080}, FrameTransform{PixelRect{1080, 1080, 0, 0}, std::nullopt}},
        {"trimmed source inside bars", bars, trimmed(builtin("Source")), {1920, 800, 0, 140, 1920, 800},
         FrameTransform{PixelRect{1920, 800, 0, 140}, std::nullopt}},
        {"trimmed 16:9 inside bars", bars, trimmed(builtin("16:9 YouTube")), {1422, 800, 248, 140, 1920, 1080},
         FrameTransform{PixelRect{1422, 800, 248, 140}, PixelSize{1920, 1080}}},
        {"bars ignored without trimming", bars, builtin("Source"), {1920, 1080, 0, 0, 1920, 1080}, std::nullopt},
        {"trimming without measured bars", hd, trimmed(builtin("Source")), {1920, 1080, 0, 0, 1920, 1080},
         std::nullopt},
        {"empty bars rectangle", barred(1920, 1080, {0, 0, 0, 0}), trimmed(builtin("Source")), {2, 2, 0, 0, 2, 2},
         FrameTransform{PixelRect{2, 2, 0, 0}, std::nullopt}},
        {"aspect with a zero part uses the picture's", source(1280, 720), sized(AspectRatio{0, 9}, 1080),
         {1280, 720, 0, 0, 1920, 1080}, FrameTransform{std::nullopt, PixelSize{1920, 1080}}},
        {"height below 2 counts as none", hd, sized(AspectRatio{1, 1}, 1), {1080, 1080, 420, 0, 1080, 1080},
         FrameTransform{PixelRect{1080, 1080, 420, 0}, std::nullopt}},
        {"odd height made even", hd, sized(std::nullopt, 721), {1920, 1080, 0, 0, 1280, 720},
         FrameTransform{std::nullopt, PixelSize{1280, 720}}},
        {"huge height saturates", hd, sized(AspectRatio{16, 9}, u32_max),
         {1920, 1080, 0, 0, u32_max - 1, u32_max - 1}, FrameTransform{std::nullopt, PixelSize{u32_max - 1, u32_max - 1}}},
        {"huge aspect gives the minimum height", hd, sized(AspectRatio{u32_max, 1}, std::nullopt),
         {1920, 2, 0, 538, 1920, 2}, FrameTransform{PixelRect{1920, 2, 0, 538}, std::nullopt}},
        {"tiny aspect gives the minimum width", hd, sized(AspectRatio{1, u32_max}, 1080),
         {2, 1080, 958, 0, 2, 1080}, FrameTransform{PixelRect{2, 1080, 958, 0}, std::nullopt}},
        {"2x2 source", source(2, 2), builtin("Source"), {2, 2, 0, 0, 2, 2}, std::nullopt},
        {"0x0 source passes through", source(0, 0), builtin("16:9 YouTube"), {0, 0, 0, 0, 0, 0}, std::nullopt},
        {"1x1 source passes through", source(1, 1), builtin("9:16 Shorts"), {1, 1, 0, 0, 1, 1}, std::nullopt},
        {"one pixel high source passes through", source(1920, 1), builtin("1:1 Square"), {1920, 1, 0, 0, 1920, 1},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        OutputFrame f = c.variant.frame(c.bounds);
        // Comparing text makes a failure show all six numbers together.
        EXPECT_EQ(describe(f), describe(c.expected));
        // The transform needs the source size to tell whether the crop is the whole picture. It
        // leaves out the crop in that case, and the scale when the output has the size of the
        // crop.
        EXPECT_EQ(f.transform(c.bounds.src_w, c.bounds.src_h), c.transform);
        // A source with a side below 2 passes through unchanged, so 1x1 and 1920x1 cannot meet the
        // rule of even sizes and are left out here.
        if (c.bounds.src_w >= 2 && c.bounds.src_h >= 2) {
            for (std::uint32_t v : {f.crop_w, f.crop_h, f.out_w, f.out_h}) EXPECT_EQ(v % 2, 0u) << v;
            // The sum is taken in 64 bits, so a huge offset plus width cannot wrap round and seem
            // to fit.
            EXPECT_LE(std::uint64_t{f.crop_x} + f.crop_w, std::max<std::uint32_t>(c.bounds.src_w, 2));
            EXPECT_LE(std::uint64_t{f.crop_y} + f.crop_h, std::max<std::uint32_t>(c.bounds.src_h, 2));
        }
    }
}

TEST(Frame, TransformIsNeverEmpty) {
    // The second frame has the full 320x240 size and differs from the first just in its x offset
    // of 2. That offset alone must produce a crop, so comparing sizes is not enough.
    const OutputFrame frames[] = {
        {320, 240, 0, 0, 320, 240},
        {320, 240, 2, 0, 320, 240},
        {320, 240, 0, 0, 640, 480},
        {320, 238, 0, 0, 320, 238},
    };
    for (const auto& f : frames) {
        auto t = f.transform(320, 240);
        // No transform at all is a valid answer. A transform holding neither part is not, because
        // callers build a filter from whatever it holds.
        if (t) {
            EXPECT_TRUE(t->crop || t->scale) << describe(f);
        }
    }
    EXPECT_FALSE(frames[0].transform(320, 240));
    EXPECT_EQ(frames[1].transform(320, 240), (FrameTransform{PixelRect{320, 240, 2, 0}, std::nullopt}));
}

// The expected crop holds the limited zoom and the centre as fractions of the region, so 0.5 is
// the middle whatever the pixel size.
struct ClampCase {
    const char* label;
    PictureBounds bounds;
    FrameVariant variant;
    CropBox expected;
};

TEST(ClampCrop, KeepsTheCropInsideTheRegion) {
    const PictureBounds hd = source(1920, 1080);
    const FrameVariant wide = sized(AspectRatio{16, 9}, 1080);
    // At zoom 0.5 a 16:9 crop takes half of each direction, so its centre may run from 0.25 to
    // 0.75. A full-zoom square on 1920x1080 takes 1080/1920 = 0.5625 of the width, so cx starts at
    // 0.28125, while its full height forces cy to 0.5. Inside bars the range is measured on the
    // 800 rows, where a 400-row crop gives a lowest cy of 0.25.
    const ClampCase cases[] = {
        {"zoom 0.5 left of the range", hd, with_crop(wide, {0.5f, 0.0f, 0.1f}), {0.5f, 0.25f, 0.25f}},
        {"zoom 0.5 right of the range", hd, with_crop(wide, {0.5f, 1.0f, 0.9f}), {0.5f, 0.75f, 0.75f}},
        {"zoom 0.5 inside the range", hd, with_crop(wide, {0.5f, 0.4f, 0.6f}), {0.5f, 0.4f, 0.6f}},
        {"full width is centred", hd, with_crop(wide, {1.0f, 0.1f, 0.9f}), {1.0f, 0.5f, 0.5f}},
        {"zoom too small is stored limited", hd, with_crop(wide, {0.05f, 0.5f, 0.5f}), {0.2f, 0.5f, 0.5f}},
        {"zoom too large is stored limited", hd, with_crop(wide, {3.0f, 0.2f, 0.5f}), {1.0f, 0.5f, 0.5f}},
        {"square on wide keeps horizontal room", hd, with_crop(sized(AspectRatio{1, 1}, 1080), {1.0f, 0.0f, 0.0f}),
         {1.0f, 0.28125f, 0.5f}},
        {"not a number is centred", hd,
         with_crop(wide, {std::nanf(""), std::nanf(""), std::numeric_limits<float>::infinity()}), {1.0f, 0.5f, 0.5f}},
        {"empty source", source(0, 0), with_crop(wide, {0.5f, 0.0f, 1.0f}), {0.5f, 0.5f, 0.5f}},
        {"inside bars", barred(1920, 1080, {1920, 800, 0, 140}),
         trimmed(with_crop(sized(AspectRatio{1, 1}, 800), {0.5f, 0.5f, 0.0f})), {0.5f, 0.5f, 0.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The table is const and clamping changes the variant in place, so each case works on a
        // copy.
        FrameVariant v = c.variant;
        v.clamp_crop(c.bounds);
        // This comparison allows a few units in the last place but fails for NaN, so a NaN that
        // survives clamping is caught.
        EXPECT_FLOAT_EQ(v.crop.zoom, c.expected.zoom);
        EXPECT_FLOAT_EQ(v.crop.cx, c.expected.cx);
        EXPECT_FLOAT_EQ(v.crop.cy, c.expected.cy);
    }
}

TEST(ClampCrop, ClampedCropDoesNotMoveTheRectangle) {
    // Clamping only writes back what the geometry already used.
    const PictureBounds hd = source(1920, 1080);
    // The values lie both inside and outside the reachable range. If clamping and crop_px used
    // different limits, storing a clamped crop would shift the picture.
    for (float cx : {-1.0f, 0.0f, 0.3f, 0.9f, 2.0f}) {
        FrameVariant v = with_crop(sized(AspectRatio{9, 16}, 1920), {0.7f, cx, 0.5f});
        // The rectangle has to be taken first, because clamp_crop overwrites the crop it is
        // computed from.
        PixelRect before = v.crop_px(hd);
        v.clamp_crop(hd);
        EXPECT_EQ(v.crop_px(hd), before) << cx;
    }
}

struct SetSizeCase {
    std::uint32_t w, h;
    AspectRatio aspect;
    std::uint32_t height;
    PixelSize output;  // on a 1920x1080 source
};

TEST(SetSize, ReducesTheAspectAndKeepsTheSize) {
    // Both sides are made even and at least 2 before the aspect is reduced: 1921x1081 becomes
    // 1920x1080 and then 16:9, and 0x0 becomes 2x2. The width 20000 is limited to 16384, which
    // with a height of 4 gives 4096:1.
    const SetSizeCase cases[] = {
        {1921, 1081, {16, 9}, 1080, {1920, 1080}},
        {0, 0, {1, 1}, 2, {2, 2}},
        {20000, 5, {4096, 1}, 4, {16384, 4}},
        {1080, 1920, {9, 16}, 1920, {1080, 1920}},
        {1000, 600, {5, 3}, 600, {1000, 600}},
        {3, 3, {1, 1}, 2, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        FrameVariant v = builtin("Source");
        v.set_size(c.w, c.h);
        EXPECT_EQ(v.aspect, c.aspect);
        EXPECT_EQ(v.height, c.height);
        // The size is rebuilt from the stored aspect and height, so reducing must lose nothing:
        // 600*5/3 is 1000 again.
        EXPECT_EQ(v.output_size(source(1920, 1080)), c.output);
    }
}

struct FlagsCase {
    const char* label;
    PictureBounds bounds;
    FrameVariant variant;
    bool framable, reframes, upscales;
};

TEST(Flags, FramableReframesUpscales) {
    const PictureBounds hd = source(1920, 1080);
    // An aspect makes a variant framable even where it cuts nothing, as 16:9 on 16:9 does.
    // Dropping the last column and row of an odd source does not count as reframing, although it
    // needs a crop, while plain downscaling does. Upscaling is judged against the crop, not the
    // source: zoom 0.5 leaves 540 of 1080 rows, so an output height of 1080 enlarges.
    const FlagsCase cases[] = {
        {"source", hd, builtin("Source"), false, false, false},
        {"16:9 on 16:9", hd, builtin("16:9 YouTube"), true, false, false},
        {"16:9 on 720p", source(1280, 720), builtin("16:9 YouTube"), true, true, true},
        {"odd source", source(1919, 1079), builtin("Source"), false, false, false},
        {"odd source zoomed", source(1919, 1079), with_crop(builtin("Source"), {0.9f, 0.5f, 0.5f}), true, true,
         false},
        {"source zoomed", hd, with_crop(builtin("Source"), {0.5f, 0.5f, 0.5f}), true, true, false},
        {"source zoomed back up", hd, with_crop(sized(std::nullopt, 1080), {0.5f, 0.5f, 0.5f}), true, true, true},
        {"downscaled source", hd, sized(std::nullopt, 540), false, true, false},
        {"trimmed inside bars", barred(1920, 1080, {1920, 800, 0, 140}), trimmed(builtin("Source")), true, true,
         false},
        {"one pixel source", source(1, 1), builtin("16:9 YouTube"), true, false, false},
        {"empty source", source(0, 0), builtin("Source"), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.variant.framable(c.bounds), c.framable);
        EXPECT_EQ(c.variant.reframes(c.bounds), c.reframes);
        EXPECT_EQ(c.variant.upscales(c.bounds), c.upscales);
    }
}

struct NameCase {
    std::string suffix, base, expected;
};

TEST(Filename, TagGoesBeforeTheLastExtension) {
    // The tag loses its outer blanks, and each character it may not hold becomes one underscore.
    // So "../x" turns into three underscores and x, after the underscore that joins it to the
    // name. The two-byte letters also give one underscore each. A leading dot starts no extension,
    // and a blank tag leaves the name as it is. The split literal keeps the letter e from being
    // read as part of the hex escape.
    const NameCase cases[] = {
        {"16x9", "clip.mp4", "clip_16x9.mp4"},
        {"16x9", "a.b.c", "a.b_16x9.c"},
        {"16x9", ".mp4", ".mp4_16x9"},
        {"16x9", "clip", "clip_16x9"},
        {"16x9", "clip.", "clip_16x9."},
        {"", "clip.mp4", "clip.mp4"},
        {"   ", "clip.mp4", "clip.mp4"},
        {"  4x5 ", "clip.mp4", "clip_4x5.mp4"},
        // Characters a tag may not hold never make a path.
        {"../x", "clip.mp4", "clip____x.mp4"},
        {"a/b\\c", "clip.mp4", "clip_a_b_c.mp4"},
        {"gr\xC3\xB6\xC3\x9F" "e", "clip.mp4", "clip_gr__e.mp4"},
    };
    for (const auto& c : cases) {
        FrameVariant v = builtin("Source");
        v.suffix = c.suffix;
        EXPECT_EQ(v.filename(c.base), c.expected) << c.suffix << " / " << c.base;
    }
}

TEST(Filename, TagMayHoldOnlyLettersDigitsDashAndUnderscore) {
    // Outer blanks are ignored but inner ones are not: " 4x5 " is valid and "a b" is refused. The
    // empty tag is valid and simply adds nothing to the name.
    const std::pair<std::string, bool> cases[] = {
        {"", true},        {"16x9", true},    {"Wide-4K_v2", true}, {" 4x5 ", true},   {"..", false},
        {"../evil", false}, {"a/b", false},   {"a\\b", false},      {"a b", false},    {"x\"y", false},
        {"a:b", false},    {"c:", false},     {"a\nb", false},      {"\xC3\xA9", false}, {"a.b", false},
    };
    for (const auto& [suffix, valid] : cases) {
        EXPECT_EQ(framing::valid_suffix(suffix), valid) << suffix;
        FrameVariant v = builtin("Source");
        v.suffix = suffix;
        // A problem is reported exactly when the tag is invalid, so the two checks cannot
        // disagree.
        EXPECT_EQ(v.suffix_problem().has_value(), !valid) << suffix;
    }
    FrameVariant v = builtin("1:1 Square");
    // The message quotes the tag without its outer blanks and names the size, so the entry can be
    // found in a list.
    v.suffix = " ../sq ";
    EXPECT_EQ(v.suffix_problem(),
              "Frame size \"1:1 Square\": the file-name tag \"../sq\" may hold only the letters a–z and A–Z, "
              "digits, \"-\" and \"_\".");
}

TEST(Signature, TagAndGeometry) {
    EXPECT_EQ(builtin("16:9 YouTube").signature(source(1280, 720)), "|16x9:1280x720+0+0>1920x1080");
    EXPECT_EQ(builtin("9:16 Shorts").signature(source(1920, 1080)), "|9x16:608x1080+656+0>1080x1920");
    FrameVariant v = builtin("Source");
    v.suffix = " raw ";
    // The tag enters the signature with its blanks, unlike in a file name, so " raw " and "raw"
    // give different signatures for the same picture.
    EXPECT_EQ(v.signature(source(1919, 1079)), "| raw :1918x1078+0+0>1918x1078");
    EXPECT_EQ(builtin("Source").signature(source(1, 1)), "|:1x1+0+0>1x1");
}

TEST(HeightLabel, PixelsOrCropSize) {
    EXPECT_EQ(framing::height_label(1080), "1080 px");
    // Zero is still a height and keeps its number. Just a missing height means that the crop
    // decides the size.
    EXPECT_EQ(framing::height_label(0), "0 px");
    EXPECT_EQ(framing::height_label(std::nullopt), "Crop size");
}

// Builds a list from pairs that say whether a variant has an aspect and whether it is ticked. A
// variant without an aspect can play the part of the source.
std::vector<FrameVariant> ticks(std::initializer_list<std::pair<bool, bool>> has_aspect_and_ticked) {
    std::vector<FrameVariant> list;
    for (auto [has_aspect, ticked] : has_aspect_and_ticked) {
        FrameVariant v = sized(has_aspect ? std::optional(AspectRatio{1, 1}) : std::nullopt, std::nullopt);
        // The list has not grown yet, so the names count from v0.
        v.name = "v" + std::to_string(list.size());
        v.enabled = ticked;
        list.push_back(v);
    }
    return list;
}

std::vector<bool> ticked(const std::vector<FrameVariant>& list) {
    std::vector<bool> out;
    for (const auto& v : list) out.push_back(v.enabled);
    return out;
}

// The field sole_source is the answer for the list as given, while changed and after describe it
// once the source has been ticked if needed.
struct TickCase {
    const char* label;
    std::vector<FrameVariant> list;
    bool sole_source;
    bool changed;
    std::vector<bool> after;
};

TEST(Ticks, SoleSourceTickAndTickSourceIfNone) {
    // The source is the first variant without an aspect, wherever it stands; a tick on a second
    // one does not count as a sole source. It is ticked only when nothing else is, so a list with
    // one size ticked stays as it is. If every variant has an aspect there is no source to tick,
    // and the list stays without ticks.
    const TickCase cases[] = {
        {"built-in list", framing::default_frame_variants(), true, false, {true, false, false, false, false}},
        {"empty", {}, false, false, {}},
        {"nothing ticked", ticks({{false, false}, {true, false}}), false, true, {true, false}},
        {"source found after sizes", ticks({{true, false}, {false, false}, {false, false}}), false, true,
         {false, true, false}},
        {"source and a size", ticks({{false, true}, {true, true}}), false, false, {true, true}},
        {"only a size", ticks({{false, false}, {true, true}}), false, false, {false, true}},
        {"second aspect-less ticked", ticks({{false, false}, {false, true}}), false, false, {false, true}},
        {"every variant has an aspect", ticks({{true, false}, {true, false}}), false, false, {false, false}},
        {"one size ticked, no source", ticks({{true, true}}), false, false, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(framing::sole_source_tick(c.list), c.sole_source);
        // Ticking changes the list in place, so it runs on a copy of the const case.
        auto list = c.list;
        EXPECT_EQ(framing::tick_source_if_none(list), c.changed);
        EXPECT_EQ(ticked(list), c.after);
    }
}

TEST(Defaults, BuiltInSizes) {
    struct Row {
        std::string name, suffix;
        std::optional<AspectRatio> aspect;
        std::optional<std::uint32_t> height;
        bool enabled;
    };
    const Row rows[] = {
        {"Source", "", std::nullopt, std::nullopt, true},
        {"16:9 YouTube", "16x9", AspectRatio{16, 9}, 1080, false},
        {"9:16 Shorts", "9x16", AspectRatio{9, 16}, 1920, false},
        {"1:1 Square", "1x1", AspectRatio{1, 1}, 1080, false},
        {"4:5 Portrait", "4x5", AspectRatio{4, 5}, 1350, false},
    };
    auto list = framing::default_frame_variants();
    // The loop below indexes rows by the length of the list, so a different length has to stop the
    // test here.
    ASSERT_EQ(list.size(), std::size(rows));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(list[i].name, rows[i].name);
        EXPECT_EQ(list[i].suffix, rows[i].suffix);
        EXPECT_EQ(list[i].aspect, rows[i].aspect);
        EXPECT_EQ(list[i].height, rows[i].height);
        EXPECT_EQ(list[i].enabled, rows[i].enabled);
        // Built-in variants start with the default crop and no trimming, so the tables above can
        // add either one alone.
        EXPECT_EQ(list[i].crop, CropBox{});
        EXPECT_FALSE(list[i].trim_bars);
        EXPECT_TRUE(framing::valid_suffix(list[i].suffix));
    }
}

}  // namespace
