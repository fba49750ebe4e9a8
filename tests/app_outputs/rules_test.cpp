/*
 * Checks the rules that turn export settings into encoder options: when two-pass encoding applies,
 * how its bit rate and the clip's frame rate are worked out, which pixel format and frame rate
 * option are used, and when a copied stream keeps its picture. Tables of hand-worked rows are run
 * through functions in app, so a new case is usually a new row. The inputs are built in memory and
 * no external tool runs.
 */
#include <limits>

#include <gtest/gtest.h>

#include "app/ops/regenerate.hpp"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Two-pass needs three things at once: the switch on, a software encoder and the Video mode. Each
// false row breaks exactly one of them, so a failing row points at the condition that was lost.
TEST(TwoPass, UsedOnlyForSoftwareVideoEncodes) {
    const struct {
        bool enabled;
        std::string codec;
        OutputMode mode;
        bool expected;
    } cases[] = {
        {true, "libx264", OutputMode::Video{}, true},
        {true, "libvpx-vp9", OutputMode::Video{}, true},
        {false, "libx264", OutputMode::Video{}, false},
        {true, "copy", OutputMode::Video{}, false},
        {true, "h264_nvenc", OutputMode::Video{}, false},
        {true, "hevc_qsv", OutputMode::Video{}, false},
        {true, "h264_amf", OutputMode::Video{}, false},
        {true, "libx264", OutputMode::Gif{}, false},
        {true, "libx264", OutputMode::WebP{}, false},
        {true, "libx264", OutputMode::AudioOnly{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::two_pass_in_effect(c.enabled, c.codec, c.mode), c.expected) << c.codec << " " << c.enabled;
}

// The rate is size_mb x 8000 / seconds, less the audio's share in kbps. The result is unsigned, so
// a share larger than the budget must not wrap: 0.01 MB over 100 s is 0.8 kbps, which is less than
// 192, and the row expects 1.
TEST(TwoPass, BitRateFillsTheTargetAfterTheAudio) {
    const struct {
        double size_mb, in, out;
        std::string audio;
        std::uint64_t kbps;
    } cases[] = {
        {500, 0, 10, "aac", 399808},                 // 500 x 8000 / 10 - 192
        {500, 5, 15, "copy", 399744},                // copied audio counts 256
        {1, 3, 3.0005, "aac", 7999808},              // shorter than 0.001 s counts as 0.001 s
        {1, 3, 3, "aac", 7999808},                   // IN = OUT
        {1, 5, 3, "aac", 7999808},                   // OUT before IN
        {0.01, 0, 100, "aac", 1},                    // below 1 gives 1
        {1e300, 0, 1, "aac", std::numeric_limits<std::uint64_t>::max()},  // saturates
        {nan, 0, 10, "aac", 1},
        {8, 0, 64.0, "libopus", 808},                // 1000 - 192
        {10, 0, 3, "aac", 26474},                    // truncated, not rounded: 26474.67
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::two_pass_kbps(c.size_mb, c.in, c.out, c.audio), c.kbps) << c.size_mb << " MB " << c.in << "-" << c.out;
}

// With the last argument false nothing is subtracted, whatever the audio codec: 500 x 8000 / 10
// stays 400000 for both aac and copy.
TEST(TwoPass, NoAudioShareWithoutAudio) {
    EXPECT_EQ(app::two_pass_kbps(500, 0, 10, "aac", false), 400000u);
    EXPECT_EQ(app::two_pass_kbps(500, 0, 10, "copy", false), 400000u);
}

// The rate is the number of frames with IN <= time < OUT, divided by OUT - IN. The divisor stays
// the full length asked for even past the end of the media: 9 s to 11 s holds only frames 225 to
// 249, giving 25 / 2.
TEST(TwoPass, ClipRateCountsTheFramesFromInToOut) {
    MediaInfo constant;
    constant.fps = 25;
    constant.average_fps = 25;
    constant.duration = 10;
    MediaInfo late = constant;
    late.start_delay = 0.5;  // frame n at 0.5 + n / 25
    // The average differs from fps here (20 against 25), so the rows with null or empty times show
    // that the fallback is the average, not the nominal rate or a count of zero.
    MediaInfo variable = constant;
    variable.variable_rate = true;
    variable.average_fps = 20;
    media::FrameTimes gap;  // 25 fps with nothing from 1 s to 2 s
    for (int n = 0; n < 100; ++n)
        if (n < 25 || n >= 50) gap.frames.push_back(n / 25.0);
    const media::FrameTimes none;
    const struct {
        const char* name;
        const MediaInfo* media;
        const media::FrameTimes* times;
        double in, out, fps;
    } cases[] = {
        {"IN between frames", &constant, nullptr, 0.53, 2.53, 50 / 2.0},  // frames 14 to 63
        {"OUT on a frame", &constant, nullptr, 0.5, 1.0, 12 / 0.5},        // 12 is at 0.48: 13 to 24
        {"past the end", &constant, nullptr, 9.0, 11.0, 25 / 2.0},
        {"a start delay", &late, nullptr, 0.0, 1.0, 13 / 1.0},
        {"counted times", &variable, &gap, 0.5, 2.5, 25 / 2.0},  // 12 before the gap, 13 after
        {"no times yet", &variable, nullptr, 0.5, 2.5, 20},
        {"a scan that failed", &variable, &none, 0.5, 2.5, 20},
        {"no length", &constant, nullptr, 2.0, 2.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(app::clip_fps(*c.media, c.times, c.in, c.out), c.fps) << c.name;
}

ToolCheck check_with_gpu(std::string encoder, HwSupport support) {
    ToolCheck check;
    check.hardware = std::vector<std::pair<std::string, HwSupport>>{{std::move(encoder), std::move(support)}};
    return check;
}

// A hardware encoder gets p010le only if the source is 10-bit, no tone mapping takes place, and
// the tool check holds a Works{true} entry for that same encoder. Anything less, including a null
// check, falls back to nv12. Software encoders and copy give no value at all.
TEST(PixelFormat, TenBitOnlyWhereTheEncoderTakesIt) {
    const ToolCheck ten = check_with_gpu("hevc_nvenc", {HwSupport::Works{true}});
    const ToolCheck eight = check_with_gpu("hevc_nvenc", {HwSupport::Works{false}});
    const ToolCheck fails = check_with_gpu("hevc_nvenc", {HwSupport::Fails{"no device"}});
    const ToolCheck unchecked;
    const struct {
        std::string codec;
        std::optional<std::string> pix_fmt;
        bool tonemap;
        const ToolCheck* tools;
        std::optional<std::string> expected;
    } cases[] = {
        {"hevc_nvenc", "yuv420p10le", false, &ten, "p010le"},
        {"hevc_nvenc", "yuv420p10le", true, &ten, "nv12"},  // tone-mapped to 8 bits
        {"hevc_nvenc", "yuv420p", false, &ten, "nv12"},
        {"hevc_nvenc", std::nullopt, false, &ten, "nv12"},
        {"hevc_nvenc", "yuv420p10le", false, &eight, "nv12"},
        {"hevc_nvenc", "yuv420p10le", false, &fails, "nv12"},
        {"hevc_nvenc", "yuv420p10le", false, &unchecked, "nv12"},
        {"hevc_nvenc", "yuv420p10le", false, nullptr, "nv12"},
        {"h264_qsv", "yuv420p10le", false, &ten, "nv12"},  // another encoder's result
        {"libx265", "yuv420p10le", false, &ten, std::nullopt},
        {"copy", "yuv420p10le", false, &ten, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::hardware_pix_fmt(c.codec, c.pix_fmt, c.tonemap, c.tools), c.expected)
            << c.codec << " " << c.pix_fmt.value_or("?") << " tonemap " << c.tonemap;
}

// Only a parsed version below 5.1 selects the old option, so 5.0.1 does and 5.1.2 does not. A
// version that is unparsed or missing, or a null check, is treated as new.
TEST(FrameRateOption, OldBuildsUseVsync) {
    const struct {
        ToolVersion version;
        bool vsync;
    } cases[] = {
        {{ToolVersion::Known{"5.1.2-3", 5, 1}}, false},
        {{ToolVersion::Known{"6.0", 6, 0}}, false},
        {{ToolVersion::Known{"5.0.1", 5, 0}}, true},
        {{ToolVersion::Known{"n4.4", 4, 4}}, true},
        {{ToolVersion::Unparsed{"git-2023"}}, false},
        {{ToolVersion::Missing{"not found"}}, false},
    };
    for (const auto& c : cases) {
        ToolCheck check;
        check.ffmpeg = c.version;
        EXPECT_EQ(app::uses_vsync_option(&check), c.vsync) << c.version.version_text();
    }
    EXPECT_FALSE(app::uses_vsync_option(nullptr));
}

// The frame may fall short of the source only by the one column or row that rounding down to even
// removes: 321 allows 320, but 318 is too small. A 1x1 source still counts as kept, although 1 is
// odd.
TEST(StreamCopy, KeepsTheSourceFrameUpToAnOddEdge) {
    const struct {
        framing::OutputFrame frame;
        std::uint32_t w, h;
        bool keeps;
    } cases[] = {
        {{320, 240, 0, 0, 320, 240}, 320, 240, true},
        {{320, 240, 0, 0, 320, 240}, 321, 241, true},   // the odd last column and row
        {{318, 240, 0, 0, 318, 240}, 321, 241, false},
        {{320, 240, 0, 0, 160, 120}, 320, 240, false},  // scaled
        {{320, 238, 0, 2, 320, 238}, 320, 240, false},  // moved
        {{1, 1, 0, 0, 1, 1}, 1, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::keeps_source_frame(c.frame, c.w, c.h), c.keeps) << c.frame.crop_w << "x" << c.frame.crop_h;
}

}  // namespace
