// The saved settings that are not encode choices: tools, models, the
// timeline's look, the frame sizes, the audio track defaults, the text font.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/settings.hpp"
#include "engine/fonts/fonts.hpp"
#include "engine/framing/framing.hpp"

namespace app {

inline constexpr float min_timeline_bar_h = 46.0f;
inline constexpr float max_timeline_bar_h = 138.0f;

struct Preferences {
    std::vector<framing::FrameVariant> frame_variants;
    std::vector<AudioPreset> audio_presets;
    const Typeface* text_font = nullptr;  // for new text boxes; typefaces live for the whole process
    std::string ffmpeg_path;   // empty: found automatically
    std::string ffprobe_path;
    std::vector<std::string> arnndn_model_paths;
    bool show_filmstrip = true;
    bool show_hover_preview = true;
    float timeline_bar_h = min_timeline_bar_h;
};

}  // namespace app
