/*
 * Checks how an encoder name decides the GPU interface and the form of the quality arguments. A
 * quality number is held to the encoder's range and written in that encoder's own options, with
 * the preset as a separate piece when it isn't empty.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ffmpeg/encoders.hpp"

namespace {


TEST(GpuApi, ExactEncoderNamesOnly) {
    struct Case {
        const char* encoder;
        std::optional<GpuApi> api;
    } cases[] = {
        {"h264_nvenc", GpuApi::Nvenc}, {"hevc_nvenc", GpuApi::Nvenc}, {"h264_qsv", GpuApi::Qsv},
        {"hevc_qsv", GpuApi::Qsv},     {"h264_amf", GpuApi::Amf},     {"hevc_amf", GpuApi::Amf},
        {"libx264", std::nullopt},     {"copy", std::nullopt},        {"H264_NVENC", std::nullopt},
        {"av1_nvenc", std::nullopt},   {"mjpeg_qsv", std::nullopt},   {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GpuApi::of(c.encoder), c.api) << c.encoder;
}

TEST(VideoQualityArgs, PiecesPerEncoder) {
    // Quality is held, not refused: 70 becomes 51 for libvpx-vp9, and 0 becomes 1 for nvenc and
    // qsv but stays 0 for libx264 and amf. 4000000000 doesn't fit a signed 32-bit number, so it
    // must be held before any such conversion. hevc_amf gets no -qp_b.
    struct Case {
        const char* encoder;
        std::uint32_t quality;
        const char* preset;
        std::vector<std::string> pieces;
    } cases[] = {
        {"libx264", 23, "medium", {"-crf 23", "-preset medium"}},
        {"libx264", 0, "", {"-crf 0"}},
        {"libvpx-vp9", 70, "", {"-crf 51"}},
        {"h264_nvenc", 23, "p4", {"-rc vbr -cq 23 -b:v 0", "-preset p4"}},
        {"hevc_nvenc", 0, "", {"-rc vbr -cq 1 -b:v 0"}},
        {"h264_qsv", 0, "medium", {"-global_quality 1", "-preset medium"}},
        {"hevc_qsv", 70, "", {"-global_quality 51"}},
        {"h264_amf", 23, "balanced", {"-rc cqp -qp_i 23 -qp_p 23 -qp_b 23", "-quality balanced"}},
        {"hevc_amf", 0, "speed", {"-rc cqp -qp_i 0 -qp_p 0", "-quality speed"}},
        {"hevc_amf", 4000000000u, "", {"-rc cqp -qp_i 51 -qp_p 51"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ffmpeg::video_quality_args(c.encoder, c.quality, c.preset), c.pieces) << c.encoder << " " << c.quality;
}

}  // namespace
