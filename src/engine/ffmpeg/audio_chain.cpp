/*
 * Turns one track's settings into ffmpeg audio filter text. track_filters alone decides which
 * filters apply and in what order; the chain text, the list of filter names and the test for
 * filtered audio all derive from it, so they agree. The chain builder joins its result with
 * commas, and the encoder's layout filter is appended afterwards as a separate step. The functions
 * keep no state between calls.
 */
#include "engine/ffmpeg/audio_chain.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/ffmpeg/filter_text.hpp"
#include "engine/ffmpeg/spec.hpp"
#include "base/text.hpp"

namespace ffmpeg {

namespace {

constexpr std::uint32_t fallback_sample_rate = 48000;

// NaN clamps to the lower bound, so no filter text ever reads "nan".
float clamp_to(float value, float lo, float hi) { return std::fmin(std::fmax(value, lo), hi); }

// Amplitude changes tenfold per 20 dB: 0 dB gives 1, -20 dB gives 0.1 and -6 dB about 0.501.
float amplitude_of_db(float db) { return std::pow(10.0f, db / 20.0f); }

// The name stays apart from the options so that audio_filter_names can list it without parsing
// filter text.
struct Filter {
    std::string name;
    std::string options;  // without the name and "="; empty for none
};

// The filters of one track. `model_path` receives the chosen model path.
std::vector<Filter> track_filters(const TrackSettings& s, const std::vector<std::string>& models,
                                  std::optional<std::uint32_t> sample_rate, std::optional<std::string_view> layout,
                                  std::string* model_path) {
    // The order of the steps below is the order in which the sound is processed: the gate, for
    // example, measures the signal after gain and noise reduction.
    std::vector<Filter> out;
    // A gain within about 0.001 of 1 counts as unchanged, so 1.0005 adds no filter. NaN and
    // infinity are skipped as well.
    if (std::isfinite(s.volume) && std::fabs(s.volume - 1.0f) > 0.001f)
        out.push_back({"volume", fmt::format("{:.3f}", s.volume)});

    // An index past the end of the list, or one that names an empty path, turns noise reduction
    // off without an error. The bound has to be tested before the list is indexed.
    if (s.denoise_model && *s.denoise_model < models.size() && !models[*s.denoise_model].empty()) {
        const std::string& path = models[*s.denoise_model];
        // Hands out the path as listed, before filter_path and filter_value are applied, so the
        // caller checks and reports the name the user knows.
        if (model_path) *model_path = path;
        out.push_back({"arnndn", fmt::format("m={}:mix={:.2f}", filter_value(filter_path(path)),
                                             clamp_to(s.denoise_mix, 0.0f, 1.0f))});
    }

    if (s.gate_db) {
        // A gate of -40 dB becomes 0.010000; anything above 0 dB is held at 1.
        float threshold = clamp_to(amplitude_of_db(*s.gate_db), 0.0f, 1.0f);
        out.push_back({"agate", fmt::format("threshold={:.6f}:ratio={}:attack={}:release={}:range={}", threshold,
                                            text::shortest(4.0f), text::shortest(10.0f), text::shortest(250.0f),
                                            text::shortest(0.06f))});
    }

    if (s.vocal_clarity) {
        // The strength scales only the two equalizer gains: 0.5 gives -3.0 and 2.0. The high-pass
        // is the same at any strength, and a strength of 0 still adds all three filters; only an
        // absent value leaves them out.
        float c = clamp_to(*s.vocal_clarity, 0.0f, 1.0f);
        out.push_back({"highpass", "f=80:poles=2"});
        out.push_back({"equalizer", fmt::format("f=330:width_type=o:width=1.5:g={:.1f}", -6.0f * c)});
        out.push_back({"equalizer", fmt::format("f=3500:width_type=o:width=1.5:g={:.1f}", 4.0f * c)});
    }

    if (s.limiter_db) {
        // The lower bound is the smallest limit alimiter accepts, about -24 dB, so a ceiling of
        // -30 dB (0.0316) is written as 0.06250.
        float limit = clamp_to(amplitude_of_db(*s.limiter_db), 0.0625f, 1.0f);
        // alimiter lifts its output back to full scale unless auto-level is off.
        out.push_back({"alimiter", fmt::format("limit={:.5f}:level=0", limit)});
    }

    // Levelling has to stay last: mixed_track_chain adds no layout filter after Loudnorm because
    // it counts on the chain ending in the aformat written here.
    switch (s.level_mode) {
        case LevelMode::Off: break;
        case LevelMode::Loudnorm: {
            // loudnorm resamples to 192 kHz; bring the track back to its own rate.
            std::uint32_t rate = sample_rate && *sample_rate > 0 ? *sample_rate : fallback_sample_rate;
            out.push_back({"loudnorm", ""});
            if (layout)
                out.push_back({"aformat", fmt::format("sample_rates={}:channel_layouts={}", rate, *layout)});
            else
                out.push_back({"aformat", fmt::format("sample_rates={}", rate)});
            break;
        }
        case LevelMode::AutoLevel: out.push_back({"dynaudnorm", "f=500:g=31"}); break;
        case LevelMode::SpeechNorm: out.push_back({"speechnorm", "e=3.0:r=0.0001:l=1"}); break;
    }
    return out;
}

}  // namespace

Result<std::string, std::string> build_audio_filter_chain(const TrackSettings& settings,
                                                          const std::vector<std::string>& models,
                                                          std::optional<std::uint32_t> sample_rate,
                                                          std::optional<std::string_view> layout) {
    std::string model_path;
    std::vector<Filter> filters = track_filters(settings, models, sample_rate, layout, &model_path);
    // model_path stays empty unless the denoise filter was added, so a quote in the path of an
    // unused model does not fail the chain.
    if (model_path.find('"') != std::string::npos)
        return Err(fmt::format("The noise-reduction model path {} contains a double quote, which a command line "
                               "cannot hold — rename the file or its folder.",
                               model_path));
    std::string chain;
    for (const Filter& f : filters) {
        if (!chain.empty()) chain += ',';
        chain += f.name;
        // A filter without options is written as its bare name. Half gain with Loudnorm at 44100
        // Hz and no layout reads "volume=0.500,loudnorm,aformat=sample_rates=44100".
        if (!f.options.empty()) {
            chain += '=';
            chain += f.options;
        }
    }
    return chain;
}

// The rate and layout can be left out because they change only option text, not which filters
// appear. Vocal clarity adds equalizer twice, but it is listed once.
std::vector<std::string> audio_filter_names(const TrackSettings& settings, const std::vector<std::string>& models) {
    std::vector<std::string> names;
    for (Filter& f : track_filters(settings, models, std::nullopt, std::nullopt, nullptr))
        if (std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(std::move(f.name));
    return names;
}

// Table names match exactly; otherwise a count from 1 to 64 followed by "c" is accepted, so "0c",
// "65c" and a lone "c" give none. One unknown layout makes mix_layout give up on a layout for the
// whole mix.
std::optional<unsigned> layout_channels(std::string_view layout) {
    struct Named {
        std::string_view name;
        unsigned channels;
    };
    static constexpr Named named[] = {
        {"mono", 1},          {"stereo", 2},         {"2.1", 3},          {"3.0", 3},         {"3.0(back)", 3},
        {"4.0", 4},           {"quad", 4},           {"quad(side)", 4},   {"3.1", 4},         {"5.0", 5},
        {"5.0(side)", 5},     {"4.1", 5},            {"5.1", 6},          {"5.1(side)", 6},   {"6.0", 6},
        {"6.0(front)", 6},    {"hexagonal", 6},      {"6.1", 7},          {"6.1(back)", 7},   {"6.1(front)", 7},
        {"7.0", 7},           {"7.0(front)", 7},     {"7.1", 8},          {"7.1(wide)", 8},   {"7.1(wide-side)", 8},
        {"7.1(top)", 8},      {"octagonal", 8},      {"downmix", 2},      {"hexadecagonal", 16}, {"22.2", 24},
    };
    for (const Named& n : named)
        if (n.name == layout) return n.channels;
    // "6c": that many channels in the default order.
    if (layout.size() >= 2 && layout.back() == 'c')
        if (auto count = text::parse_unsigned(layout.substr(0, layout.size() - 1)); count && *count > 0 && *count <= 64)
            return static_cast<unsigned>(*count);
    return std::nullopt;
}

std::string with_encoder_filter(std::string chain, std::string_view audio_codec) {
    if (audio_codec != "libopus") return chain;
    // Without this case the text would start with a comma. It also means an Opus track with no
    // processing still gets a filter.
    if (chain.empty()) return std::string(opus_layout_filter);
    chain += ',';
    chain += opus_layout_filter;
    return chain;
}

bool audio_is_filtered(const CommandSpec& spec) {
    // The test for no tracks also guards the front() call below.
    if (spec.mode.is<OutputMode::Gif>() || spec.mode.is<OutputMode::WebP>() || spec.tracks.empty()) return false;
    if (spec.tracks.size() >= 2) return true;
    return !track_filters(spec.tracks.front().settings, spec.denoise_models, std::nullopt, std::nullopt, nullptr).empty();
}

void push_audio_codec(std::vector<std::string>& args, std::string_view audio_codec) {
    // Option and value form one piece, since generate_command puts its line joint between pieces.
    args.push_back(fmt::format("-c:a {}", audio_codec));
    // A copied stream is not encoded, so a bit rate would have nothing to act on.
    if (audio_codec != "copy") args.push_back(fmt::format("-b:a {}k", 192));
}

}  // namespace ffmpeg
