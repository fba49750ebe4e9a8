// The left panel: the open file's facts, then the encode settings with
// their choosers, the problems, the clip, the size estimate and the queue
// button. The view carries every text and row the drawing shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/state/video_editor_app.hpp"

namespace app::panels::left {

enum class Family : std::uint8_t { Software, Nvenc, Qsv, Amf };
Family family_of(std::string_view encoder);

// One entry of a chooser's popup.
struct Row {
    std::string label;
    std::optional<std::string> note;  // hover text
    std::size_t index = 0;
    bool enabled = true;
    friend bool operator==(const Row&, const Row&) = default;
};

struct VideoRows {
    std::vector<Row> software;  // "copy" last
    std::vector<Row> hardware;
    bool still_checking = false;
};

// The video encoder popup's rows for the check (none yet: every software
// entry works, GPU ones are still being checked).
VideoRows video_codec_rows(const ToolCheck* check, std::size_t chosen);

// One reason per option; none when it can be chosen.
std::vector<std::optional<std::string>> container_reasons(const VideoEditorApp& app);
std::vector<std::optional<std::string>> audio_codec_reasons(const VideoEditorApp& app);
// Entry labels of a capability chooser: the name, or "{} — {}" with the reason.
std::string capability_label(std::string_view name, const std::optional<std::string>& reason);

// "29.97", "25", "23.976": three decimals, trailing zeros and point dropped.
std::string frame_rate_text(double fps);
// "{:02}:{:02}:{:02}.{:03}" of a time rounded to whole milliseconds, at least 0.
std::string clock_text(double secs);

struct EstimateInputs {
    double in_secs = 0;
    double out_secs = 0;
    std::string_view container;
    bool two_pass = false;  // in effect
    double two_pass_size_mb = 0;
    std::uint64_t bitrate_kbps = 0;
    std::size_t audio_streams = 0;
    std::string_view audio_codec;
    std::string_view video_codec;
    std::uint32_t crf = 0;
    std::size_t jobs = 0;
    double anim_fps = 15;
};
std::string size_estimate_text(const EstimateInputs& in);
EstimateInputs estimate_inputs(const VideoEditorApp& app);

// " Ignoring {}." after the message when any word is present.
std::string ignoring_note(std::string message, std::span<const std::optional<std::string_view>> words);

// Widget values as the state takes them: none when not a finite number.
std::optional<double> anim_fps_value(double typed);        // 1 to 60, two decimals
std::optional<double> two_pass_size_value(double typed);   // 1 to 100000, whole
std::uint32_t whole_in(int typed, std::uint32_t lo, std::uint32_t hi);

enum class Mode : std::uint8_t { Video, AudioOnly, Gif, WebP };

struct View {
    std::optional<std::string> load_error;
    std::vector<std::pair<std::string, std::string>> media_rows;  // empty without a file
    bool has_media = false;
    bool is_hdr = false;
    std::optional<std::string> hdr_label, transfer, primaries;
    bool tonemap = false;
    std::size_t container = 0;
    std::vector<std::optional<std::string>> container_reasons;
    Mode mode = Mode::Video;
    std::string note;  // the audio-only or animation note
    // Animation rows.
    double anim_fps = 15;
    bool anim_loop = true;
    std::uint32_t webp_quality = 75, webp_effort = 4, gif_colors = 256;
    bool webp_lossless = false;
    std::size_t gif_dither = 0, gif_palette = 0;
    // Video rows.
    std::size_t video_codec = 0;
    VideoRows video_rows;
    bool is_copy = false;
    Family family = Family::Software;
    std::uint32_t crf = 18;
    bool show_preset = false;
    std::size_t preset = 0;  // in the family's list
    bool faststart = true;
    bool two_pass_checked = false;
    bool two_pass_in_effect = false;
    double two_pass_size_mb = 500;
    bool several_jobs = false;
    std::size_t audio_codec = 0;
    std::vector<std::optional<std::string>> audio_reasons;
    // Below the rows.
    std::vector<std::string> problem_lines;
    std::optional<std::string> create_folder;  // the folder to create
    bool show_tracks = false;
    std::string clip_line, duration_line, estimate_line;
    bool can_queue = false;
    std::string blocker_text;
    // While a queued batch is open in the editor its buttons replace "Add to
    // queue".
    struct Reopened {
        std::string batch;  // its name
        bool changed = false;
        std::optional<std::string> update_blocker;
    };
    std::optional<Reopened> reopened;
    std::string tool_status;
};

View view(const VideoEditorApp& app);

namespace intent {
struct Tonemap { bool on; };
struct Container { std::size_t index; };
struct VideoCodec { std::size_t index; };
struct Crf { std::uint32_t value; };
struct Preset { std::size_t index; };
struct Faststart { bool on; };
struct TwoPass { bool on; };
struct TwoPassSize { double mb; };
struct AudioCodec { std::size_t index; };
struct AnimFps { double fps; };
struct AnimLoop { bool on; };
struct WebpQuality { std::uint32_t value; };
struct WebpEffort { std::uint32_t value; };
struct WebpLossless { bool on; };
struct GifColors { std::uint32_t value; };
struct GifDither { std::size_t index; };
struct GifPalette { std::size_t index; };
struct CreateFolder {};
struct AddToQueue {};
struct Reopen { ReopenAction action; };
struct ShowPresets {};
struct ShowPaths {};
}  // namespace intent

using Intent = std::variant<intent::Tonemap, intent::Container, intent::VideoCodec, intent::Crf, intent::Preset,
                            intent::Faststart, intent::TwoPass, intent::TwoPassSize, intent::AudioCodec,
                            intent::AnimFps, intent::AnimLoop, intent::WebpQuality, intent::WebpEffort,
                            intent::WebpLossless, intent::GifColors, intent::GifDither, intent::GifPalette,
                            intent::CreateFolder, intent::AddToQueue, intent::Reopen, intent::ShowPresets, intent::ShowPaths>;

struct Effect {
    bool regenerate = false;
    bool dirty = false;
};

// Applies one intent; a value equal to the stored one changes nothing.
Effect apply(VideoEditorApp& app, const Intent& intent);

// The family's lists and texts.
std::span<const std::string_view> preset_names(Family family);
const char* quality_caption(Family family);
const char* quality_tip(Family family);
const char* preset_caption(Family family);
const char* preset_tip(Family family);
std::uint32_t quality_min(Family family);

inline constexpr std::array<std::string_view, 4> gif_dither_labels{"Sierra2 4A (default)", "Floyd-Steinberg",
                                                                   "Bayer (ordered)", "None (smallest)"};
inline constexpr std::array<std::string_view, 3> gif_palette_labels{"Whole clip (default)", "Moving parts",
                                                                    "Per frame (largest)"};

}  // namespace app::panels::left
