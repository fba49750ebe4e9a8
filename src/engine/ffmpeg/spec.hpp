// Everything the command generator reads for one output job and pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/audio/settings.hpp"
#include "engine/ffmpeg/draw.hpp"
#include "engine/framing/framing.hpp"

// The kind of output.
struct OutputMode {
    // The .gif container.
    struct Gif {
        std::uint32_t max_colors = 256;
        std::string dither = "sierra2_4a";  // "sierra2_4a", "floyd_steinberg", "bayer" or "none"
        std::string stats_mode = "full";    // "full", "diff" or "single"
        double fps = 15.0;
        bool loop = true;
        bool operator==(const Gif&) const = default;
    };
    // The .webp container.
    struct WebP {
        bool lossless = false;
        std::uint32_t quality = 75;  // 0 to 100
        std::uint32_t effort = 4;    // 0 to 6
        double fps = 15.0;
        bool loop = true;
        bool operator==(const WebP&) const = default;
    };
    // mp4, mkv, mov and webm.
    struct Video {
        bool operator==(const Video&) const = default;
    };
    // mp3.
    struct AudioOnly {
        bool operator==(const AudioOnly&) const = default;
    };

    std::variant<Gif, WebP, Video, AudioOnly> kind = Video{};

    OutputMode() = default;
    OutputMode(Gif gif) : kind(std::move(gif)) {}
    OutputMode(WebP webp) : kind(std::move(webp)) {}
    OutputMode(Video video) : kind(video) {}
    OutputMode(AudioOnly audio) : kind(audio) {}
    OutputMode(const OutputMode&) = default;
    OutputMode(OutputMode&&) noexcept = default;
    // Out of line: g++ 12 inlining the variant's assignment warns of an
    // uninitialised string in an alternative that is not held.
    OutputMode& operator=(const OutputMode& other);
    OutputMode& operator=(OutputMode&& other) noexcept;

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(kind);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&kind);
    }
    bool operator==(const OutputMode&) const = default;
};

struct CommandSpec {
    // Target video bit rate of a two-pass encode in kbit/s; none for constant quality.
    std::optional<std::uint64_t> video_kbps;
    // The source frames from IN to OUT over the length, and the source's
    // nominal rate: encoders that budget a bit-rate target by frames, not by
    // time, are told them. 0: not known.
    double clip_fps = 0.0;
    double source_fps = 0.0;
    // Crop and scale of the frame; none when the source frame is kept.
    std::optional<framing::FrameTransform> transform;
    OutputMode mode;
    std::string input;   // the source path; empty when it is not valid UTF-8
    std::string output;  // the output path
    std::string preset;  // empty: no preset argument
    std::string video_codec = "libx264";  // or "copy"
    std::string audio_codec = "aac";      // or "copy"
    std::vector<AudioTrack> tracks;       // exported tracks, in export order; none: no audio
    // The source's audio sample rates by audio ordinal (none or missing: unknown);
    // levelled tracks are brought back to their own rate.
    std::vector<std::optional<std::uint32_t>> sample_rates;
    // The source's audio channel layouts by audio ordinal, as ffprobe names
    // them (none, missing or "unknown": not known). A levelled track keeps its
    // own; a mix takes the one with the most channels.
    std::vector<std::optional<std::string>> channel_layouts;
    std::vector<std::string> denoise_models;  // indexed by TrackSettings::denoise_model
    std::vector<ffmpeg::TextDraw> texts;      // in drawing order
    double start = 0.0;  // IN, seconds
    // Where the source is opened (-ss before -i), for sources that cannot
    // seek by key frame: the rest up to `start` is decoded and dropped. None:
    // the input seek is `start` itself. A stream copy starts at the first key
    // frame whose decoding time is at or after `start`.
    std::optional<double> input_seek;
    double end = 0.0;    // OUT, seconds
    std::optional<Sidechain> sidechain;
    // Forced on hardware encoders: "nv12" or "p010le".
    std::optional<std::string> pix_fmt;
    std::uint32_t quality = 23;  // constant quality on the 0 to 51 scale
    bool tonemap = false;        // HDR to SDR
    bool faststart = false;      // MP4/MOV index at the front
    std::uint8_t pass = 2;       // 1: first pass of two; 2: second pass or single pass
    // A video copy shows every packet it keeps: it keeps only this many
    // (in decode order, from its key frame on), so that it ends before OUT;
    // 0 when the range holds no frame. None: it keeps them all.
    std::optional<std::uint64_t> copy_packets;
    // The installed ffmpeg predates 5.1, where the frame-rate mode option is
    // "-vsync" rather than "-fps_mode".
    bool vsync_option = false;
};
