/*
 * Picks a track's starting settings by looking up the stream's title and taking the first preset
 * that matches the title and ordinal.
 */
#include "app/ops/audio_defaults.hpp"

namespace app::ops {

TrackSettings preset_settings_for(const VideoEditorApp& app, std::uint64_t ordinal) {
    std::string_view title;
    for (const AudioStreamInfo& stream : app.audio.audio_streams) {
        if (stream.index == ordinal) {
            if (stream.title) title = *stream.title;
            break;
        }
    }
    for (const AudioPreset& preset : app.prefs.audio_presets) {
        if (!preset.matches(title, ordinal)) continue;
        TrackSettings settings = preset.settings;
        // With two models, index 2 is dropped. Only the copy is changed, so the saved preset keeps
        // its choice.
        if (settings.denoise_model && *settings.denoise_model >= app.prefs.arnndn_model_paths.size())
            settings.denoise_model.reset();
        return settings;
    }
    return TrackSettings{};
}

}  // namespace app::ops
