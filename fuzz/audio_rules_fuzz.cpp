// The audio track rules of the settings file: what reads writes back and
// reads equal, and every rule read can be matched against a stream.
#include "engine/audio/settings_json.hpp"
#include "support/fuzz_support.hpp"
#include "support/round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::as_text(data, size);
    auto same = [](const auto& a, const auto& b) { return a == b; };
    if (!fuzz::round_trip(bytes, ffmpeg::read_audio_presets, ffmpeg::audio_presets_json, same)) return 0;

    auto presets = json_reader::read(bytes, ffmpeg::read_audio_presets).value();
    for (const auto& preset : presets) {
        (void)preset.matches("Commentary", 0);
        (void)preset.matches("", 3);
    }
    return 0;
}
