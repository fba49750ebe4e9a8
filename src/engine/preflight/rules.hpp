// What ffmpeg's containers can store, the codec each encoder produces, and
// which other container could take a refused stream.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preflight {

enum class StreamKind { Video, Audio };

struct EncoderCodec {
    std::string_view encoder;
    std::string_view codec;
};

// Encoders whose name does not tell their codec. The codec column also lists
// the names that let ffmpeg pick an encoder itself.
extern const std::array<EncoderCodec, 33> ENCODER_CODECS;

// Why the output format cannot hold the stream; none when it can or nothing is known against it.
std::optional<std::string> container_refuses(std::string_view format, std::string_view codec, StreamKind kind,
                                             std::optional<std::uint32_t> sample_rate);
// The format's name in messages ("MP4", "MKV", "WebM").
std::string container_name(std::string_view format);
std::string encoder_codec(std::string_view encoder);
// The formats that keep a video's display rotation on a stream copy and take
// its codec, in the order advice names them ("mp4", then "mov").
std::vector<std::string_view> rotation_keeping_formats(std::string_view video_codec);
// ", or switch to mkv", or empty when no candidate takes the stream.
std::string switch_suggestion(std::string_view codec, StreamKind kind, std::optional<std::uint32_t> sample_rate);

}  // namespace preflight
