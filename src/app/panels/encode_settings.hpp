// The encode settings of the left panel: the container chooser, then the
// audio-only note, the animation rows or the video rows (codec, quality,
// preset, fast start, two-pass, audio codec), then the problems that keep
// these settings from being encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/panels/animation_settings.hpp"
#include "app/panels/codec_choosers.hpp"
#include "app/state/change.hpp"
#include "app/state/video_editor_app.hpp"
#include "engine/ffmpeg/spec.hpp"

namespace toolkit {
class Frame;
}

namespace app::panels::encode_settings {

using codec_choosers::Family;

// " Ignoring {}." after the message when any word is present.
std::string ignoring_note(std::string message, std::span<const std::optional<std::string_view>> words);
// The two-pass size as the state takes it: 1 to 100000, whole; none when not a finite number.
std::optional<double> two_pass_size_value(double typed);

// The family's lists and texts.
std::span<const std::string_view> preset_names(Family family);
const char* quality_caption(Family family);
const char* quality_tip(Family family);
const char* preset_caption(Family family);
const char* preset_tip(Family family);
std::uint32_t quality_min(Family family);

struct View {
    codec_choosers::View choosers;
    OutputMode mode;
    std::string note;  // the audio-only or animation note
    animation_settings::View animation;
    // Video rows.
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
    // Below the rows.
    std::vector<std::string> problem_lines;
    std::optional<std::string> create_folder;  // the folder to create
};

namespace intent {
struct Crf { std::uint32_t value; };
struct Preset { std::size_t index; };
struct Faststart { bool on; };
struct TwoPass { bool on; };
struct TwoPassSize { double mb; };
struct CreateFolder {};
}  // namespace intent

using Intent = std::variant<intent::Crf, intent::Preset, intent::Faststart, intent::TwoPass, intent::TwoPassSize,
                            intent::CreateFolder, codec_choosers::Intent, animation_settings::Intent>;

View view(const VideoEditorApp& app);
// Applies one intent, the choosers' and the animation rows' through their
// own apply; a value equal to the stored one changes nothing.
Change apply(VideoEditorApp& app, const Intent& intent);
std::vector<Intent> draw(const View& view, toolkit::Frame& frame);

}  // namespace app::panels::encode_settings
