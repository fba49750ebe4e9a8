// The source probe: ffprobe's JSON document read into records, and the
// facts of the source file condensed from them into `MediaInfo`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace media {

// ---- ffprobe's output, as printed ----

struct ProbeDisposition {
    std::uint8_t attached_pic = 0;  // non-zero: cover art, not a real video stream
};

struct ProbeStreamTags {
    std::optional<std::string> language;
    std::optional<std::string> title;
    std::optional<std::string> language_upper;  // "LANGUAGE"
    std::optional<std::string> title_upper;     // "TITLE"
    std::optional<std::string> rotate;
};

struct ProbeStream {
    std::optional<std::string> codec_type;
    std::optional<std::string> codec_name;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::string> r_frame_rate;
    std::optional<std::string> avg_frame_rate;
    std::optional<std::string> start_time;
    std::optional<std::string> color_transfer;
    std::optional<std::string> color_primaries;
    std::optional<std::string> pix_fmt;
    std::optional<std::string> channel_layout;
    std::optional<std::string> sample_rate;
    std::optional<ProbeStreamTags> tags;
    ProbeDisposition disposition;
    std::vector<nlohmann::json> side_data_list;
};

struct ProbeFormat {
    std::optional<std::string> duration;
    std::optional<std::string> bit_rate;
    std::optional<std::string> start_time;
    std::optional<std::string> format_name;  // "mpegts", "mov,mp4,m4a,3gp,3g2,mj2"
};

struct ProbeOutput {
    std::vector<ProbeStream> streams;
    ProbeFormat format;

    // The whole standard output of ffprobe; the reader's message on failure.
    static Result<ProbeOutput, std::string> read(std::string_view json);
};

// A rate text: "30000/1001", "25", "0/0"; 0 when missing, unreadable, NaN,
// infinite or negative.
double parse_rate(const std::optional<std::string>& text);

}  // namespace media

// One audio stream of the source.
struct AudioStreamInfo {
    std::string codec;
    std::optional<std::string> language;
    std::optional<std::string> title;
    std::optional<std::string> channel_layout;
    std::optional<std::uint32_t> sample_rate;
    std::size_t index = 0;  // ordinal among the audio streams

    // "Track 0 · Commentary · eng · stereo · aac"
    std::string label() const;
};

// What the program knows of the open source file. Built only by `probe`.
struct MediaInfo {
    std::filesystem::path path;
    std::string file_name;
    std::string video_codec;
    std::vector<AudioStreamInfo> audio_streams;
    std::optional<std::string> audio_codec;
    std::optional<std::string> hdr_label;
    std::optional<std::string> color_transfer;
    std::optional<std::string> color_primaries;
    std::optional<std::string> pix_fmt;
    double duration = 0;
    double fps = 0;
    double average_fps = 0;  // frames over the stream's length; 0 when unknown
    double start_delay = 0;
    // The container's start time in its own clock; every time above and -ss count from it.
    double container_start = 0;
    std::string format_name;  // as ffprobe names the demuxer
    // False where ffmpeg cannot seek by key frame: exact pictures then need the frame index.
    bool seeks_by_key_frame = true;
    // The average frame rate differs from the nominal one: frames are not on one grid.
    bool variable_rate = false;
    std::uint64_t bitrate_kbps = 0;
    std::uint32_t width = 0;   // as displayed, after rotation
    std::uint32_t height = 0;
    // How far the player turns the coded picture for display, in whole
    // degrees from 0 to 359 (0: not turned).
    std::uint32_t rotation = 0;
    bool is_hdr = false;

    // Runs ffprobe (the configured program, else the one found) on the file;
    // a ready-to-show sentence when the file cannot be used.
    static Result<MediaInfo, std::string> probe(const std::filesystem::path& path,
                                                const std::optional<std::string>& ffprobe_path);
    // The facts of a document ffprobe printed for `path`.
    static Result<MediaInfo, std::string> from_probe(const std::filesystem::path& path, const media::ProbeOutput& output);

    MediaInfo clone() const { return *this; }
    // Exact seeks (no key-frame seek) or frame steps (a variable rate) need the frame index.
    bool needs_frame_index() const { return !seeks_by_key_frame || variable_rate; }
    bool high_bit_depth() const;
};
