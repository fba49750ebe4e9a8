// What the program knows of each container it writes: the muxer, the file
// extensions, the encoders it takes, what it keeps of the source. The
// generator, the command check, the choosers and the size estimate all read
// this one table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ffmpeg {

enum class ContainerKind : std::uint8_t { Video, AudioOnly, Gif, WebP };

struct Container {
    std::string_view name;   // the extension and the chooser's entry: "mkv"
    std::string_view muxer;  // ffmpeg's name: "matroska"
    std::string_view label;  // in messages: "MKV"
    ContainerKind kind = ContainerKind::Video;
    // The encoders of the choosers it takes besides "copy"; none listed: any.
    std::optional<std::span<const std::string_view>> video_encoders;
    std::optional<std::span<const std::string_view>> audio_encoders;
    // ffmpeg writes a display matrix, so a stream copy keeps the rotation.
    bool keeps_rotation = false;
    // An edit list hides what a stream copy holds before its -ss.
    bool hides_lead_in = false;
    // Other extensions ffmpeg writes with the same muxer.
    std::span<const std::string_view> other_extensions;

    bool animation() const { return kind == ContainerKind::Gif || kind == ContainerKind::WebP; }
    bool has_sound() const { return kind == ContainerKind::Video || kind == ContainerKind::AudioOnly; }
};

namespace container_lists {
inline constexpr std::array<std::string_view, 8> mp4_video{"libx264",  "libx265",  "h264_nvenc", "hevc_nvenc",
                                                           "h264_qsv", "hevc_qsv", "h264_amf",   "hevc_amf"};
inline constexpr std::array<std::string_view, 2> mp4_audio{"aac", "libopus"};
inline constexpr std::array<std::string_view, 1> mov_audio{"aac"};
inline constexpr std::array<std::string_view, 1> webm_video{"libvpx-vp9"};
inline constexpr std::array<std::string_view, 1> webm_audio{"libopus"};
inline constexpr std::array<std::string_view, 2> mp4_extensions{"m4v", "m4a"};
inline constexpr std::array<std::string_view, 1> mkv_extensions{"mka"};
}  // namespace container_lists

// In the choosers' order.
inline constexpr std::array<Container, 7> containers{{
    {"mp4", "mp4", "MP4", ContainerKind::Video, container_lists::mp4_video, container_lists::mp4_audio, true, true,
     container_lists::mp4_extensions},
    {"mkv", "matroska", "MKV", ContainerKind::Video, std::nullopt, std::nullopt, false, false,
     container_lists::mkv_extensions},
    {"mov", "mov", "MOV", ContainerKind::Video, container_lists::mp4_video, container_lists::mov_audio, true, true, {}},
    {"webm", "webm", "WebM", ContainerKind::Video, container_lists::webm_video, container_lists::webm_audio, false,
     false, {}},
    {"mp3", "mp3", "MP3", ContainerKind::AudioOnly, std::nullopt, std::nullopt, false, false, {}},
    {"gif", "gif", "GIF", ContainerKind::Gif, std::nullopt, std::nullopt, false, false, {}},
    {"webp", "webp", "WebP", ContainerKind::WebP, std::nullopt, std::nullopt, false, false, {}},
}};

// The container of an exact, lower-case name; none for any other.
const Container* container_named(std::string_view name);
// The container written by a muxer; none for a muxer outside the table.
const Container* container_of_muxer(std::string_view muxer);

// The muxer of a lower-case container extension ("mkv" gives "matroska").
std::optional<std::string_view> muxer_for_container(std::string_view extension);
// The muxer of a lower-case file extension, the other extensions included ("m4a" gives "mp4").
std::optional<std::string_view> muxer_for_extension(std::string_view extension);
// Whether a container hides what a stream copy holds before its -ss (MP4 and
// MOV write an edit list); others show it.
bool container_hides_lead_in(std::string_view extension);
// The muxers of the table, in its order.
std::span<const std::string_view> required_muxers();

}  // namespace ffmpeg
