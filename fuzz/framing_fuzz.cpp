// The frame-size list of the settings file: what reads writes back and reads
// equal, and every variant read answers its questions.
#include "engine/framing/framing.hpp"
#include "support/fuzz_support.hpp"
#include "support/round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = fuzz::as_text(data, size);
    auto writer = [](const std::vector<framing::FrameVariant>& v) { return framing::to_json(v); };
    auto same = [](const auto& a, const auto& b) { return a == b; };
    if (!fuzz::round_trip(bytes, framing::frame_variants_from_json, writer, same)) return 0;

    auto variants = json_reader::read(bytes, framing::frame_variants_from_json).value();
    for (const auto& variant : variants) {
        (void)variant.suffix_problem();
        std::string name = variant.filename("clip.mp4");
        fuzz::require(name.find('/') == std::string::npos && name.find('\\') == std::string::npos,
                      "an output name stays in the output folder", name);
    }
    (void)framing::sole_source_tick(variants);
    framing::tick_source_if_none(variants);
    return 0;
}
