#include "engine/ffmpeg/command.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "base/time_code.hpp"
#include "engine/ffmpeg/encoders.hpp"
#include "engine/ffmpeg/audio_chain.hpp"
#include "engine/ffmpeg/files.hpp"
#include "engine/ffmpeg/filter_text.hpp"
#include "engine/ffmpeg/video_chain.hpp"
#include "engine/media/media.hpp"
#include "base/text.hpp"

namespace ffmpeg {

namespace {

std::string in_quotes(std::string_view value) { return fmt::format("\"{}\"", value); }

std::optional<std::uint32_t> sample_rate_of(const CommandSpec& spec, std::uint64_t stream) {
    return stream < spec.sample_rates.size() ? spec.sample_rates[stream] : std::nullopt;
}

// A layout ffprobe could name; "unknown" says only that it could not.
std::optional<std::string_view> layout_of(const CommandSpec& spec, std::uint64_t stream) {
    if (stream >= spec.channel_layouts.size() || !spec.channel_layouts[stream]) return std::nullopt;
    const std::string& layout = *spec.channel_layouts[stream];
    if (layout.empty() || layout == "unknown") return std::nullopt;
    return layout;
}

// A mix has as many channels as the widest of its tracks (amix alone would
// take the first track's layout): the layout with the most channels. None
// when a track's layout is not known: it may be the widest.
std::optional<std::string_view> mix_layout(const CommandSpec& spec) {
    std::optional<std::string_view> widest;
    unsigned most = 0;
    for (const AudioTrack& track : spec.tracks) {
        const auto layout = layout_of(spec, track.stream);
        const auto channels = layout ? layout_channels(*layout) : std::nullopt;
        if (!channels) return std::nullopt;
        if (*channels > most) {
            most = *channels;
            widest = layout;
        }
    }
    return widest;
}

// A chain that cannot be written (its model path holds a double quote) is left
// out; `command_path_problem` reports it before any command is used.
std::string track_chain(const CommandSpec& spec, const AudioTrack& track, std::optional<std::string_view> layout) {
    auto chain = build_audio_filter_chain(track.settings, spec.denoise_models, sample_rate_of(spec, track.stream), layout);
    return chain ? std::move(chain).value() : std::string();
}

// The chain of one mixed track, ending in the mix's layout when it is known.
std::string mixed_track_chain(const CommandSpec& spec, const AudioTrack& track, std::optional<std::string_view> mix) {
    if (!mix) return track_chain(spec, track, layout_of(spec, track.stream));
    std::string chain = track_chain(spec, track, mix);
    // Levelling already ends in a format with the mix's layout.
    if (track.settings.level_mode == LevelMode::Loudnorm) return chain;
    if (!chain.empty()) chain += ',';
    return chain + fmt::format("aformat=channel_layouts={}", *mix);
}

// Position of the first exported track reading this source stream.
std::optional<std::size_t> track_of(const CommandSpec& spec, std::uint64_t stream) {
    for (std::size_t i = 0; i < spec.tracks.size(); ++i)
        if (spec.tracks[i].stream == stream) return i;
    return std::nullopt;
}

std::string mixing_graph(const CommandSpec& spec) {
    std::optional<std::size_t> target, trigger;
    if (sidechain_active(spec)) {
        target = track_of(spec, spec.sidechain->target);
        trigger = track_of(spec, spec.sidechain->trigger);
    }
    const auto layout = mix_layout(spec);
    std::vector<std::string> segments;
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        const std::uint64_t stream = spec.tracks[i].stream;
        const std::string chain = mixed_track_chain(spec, spec.tracks[i], layout);
        if (i == trigger)
            segments.push_back(chain.empty() ? fmt::format("[0:a:{}]asplit=2[sc][a{}]", stream, i)
                                             : fmt::format("[0:a:{}]{},asplit=2[sc][a{}]", stream, chain, i));
        else if (i == target)
            segments.push_back(fmt::format("[0:a:{}]{}[a{}_pre]", stream, chain.empty() ? "anull" : chain, i));
        else
            segments.push_back(fmt::format("[0:a:{}]{}[a{}]", stream, chain.empty() ? "anull" : chain, i));
    }
    std::string graph = fmt::format("{}", fmt::join(segments, ";"));
    if (target) {
        const Sidechain& s = *spec.sidechain;
        graph += fmt::format(";[a{0}_pre][sc]sidechaincompress=threshold={1}:ratio={2}:attack={3}:release={4}[a{0}]",
                             *target, text::fixed(s.threshold, 4), text::fixed(s.ratio, 2), text::fixed(s.attack, 1),
                             text::fixed(s.release, 1));
    }
    graph += ';';
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) graph += fmt::format("[a{}]", i);
    graph += with_encoder_filter(fmt::format("amix=inputs={}:normalize=0", spec.tracks.size()), spec.audio_codec);
    graph += "[aout]";
    return graph;
}

void add_name(std::vector<std::string>& names, std::string_view name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

}  // namespace

std::vector<std::string> audio_mapping(const CommandSpec& spec) {
    std::vector<std::string> pieces;
    const bool map_video = !spec.mode.is<OutputMode::AudioOnly>();
    if (spec.tracks.size() >= 2) {
        pieces.push_back("-filter_complex " + in_quotes(mixing_graph(spec)));
        if (map_video) pieces.emplace_back("-map 0:V:0");
        pieces.push_back("-map " + in_quotes("[aout]"));
        return pieces;
    }
    if (map_video) pieces.emplace_back("-map 0:V:0");
    if (spec.tracks.empty()) {
        // No ticked track means no audio; without maps ffmpeg would pick one itself.
        pieces.emplace_back("-an");
        return pieces;
    }
    const AudioTrack& track = spec.tracks.front();
    pieces.push_back(fmt::format("-map 0:a:{}", track.stream));
    std::string chain = with_encoder_filter(track_chain(spec, track, layout_of(spec, track.stream)), spec.audio_codec);
    if (!chain.empty()) pieces.push_back("-af " + in_quotes(chain));
    return pieces;
}

namespace {

// libvpx counts every frame as one tick of its time base and budgets a
// bit-rate target over those ticks, but never gives a frame less than 1/32
// of the told rate over the real frame rate: with ticks much shorter than
// frames that floor overshoots. Eight ticks a nominal frame keep frame times
// within a few milliseconds and the told rate about eight times the real one.
std::uint64_t vpx_ticks_per_second(const CommandSpec& spec) {
    constexpr double per_frame = 8.0;
    const double fps = spec.source_fps > 0 ? spec.source_fps : 25.0;
    return std::max<std::uint64_t>(numeric::saturate<std::uint64_t>(std::round(fps * per_frame)), 1);
}

// The -b:v value: for libvpx the target scaled from seconds to its ticks.
std::uint64_t told_kbps(const CommandSpec& spec) {
    const std::uint64_t kbps = *spec.video_kbps;
    if (spec.video_codec != "libvpx-vp9") return kbps;
    const double fps = spec.clip_fps > 0 ? spec.clip_fps : spec.source_fps > 0 ? spec.source_fps : 25.0;
    const double ticks_per_frame = static_cast<double>(vpx_ticks_per_second(spec)) / fps;
    return std::max<std::uint64_t>(numeric::saturate<std::uint64_t>(std::round(static_cast<double>(kbps) * ticks_per_frame)), 1);
}

void push_video_codec(const CommandSpec& spec, std::vector<std::string>& pieces) {
    if (spec.video_codec == "copy") {
        pieces.emplace_back("-c:v copy");
        // The filter counts the packets from the first one copied, the key frame.
        if (spec.copy_packets)
            pieces.push_back("-bsf:v " + in_quotes(fmt::format("noise=drop=gte(n\\,{})", *spec.copy_packets)));
        return;
    }
    pieces.push_back(fmt::format("-c:v {}", spec.video_codec));
    if (spec.pix_fmt) pieces.push_back(fmt::format("-pix_fmt {}", *spec.pix_fmt));
    if (!spec.video_kbps) {
        for (std::string& piece : video_quality_args(spec.video_codec, spec.quality, spec.preset))
            pieces.push_back(std::move(piece));
        return;
    }
    pieces.push_back(fmt::format("-b:v {}k", told_kbps(spec)));
    // x265 spends the target over frames at the rate it is told, so a
    // variable-rate clip with fewer frames than the nominal rate gives would
    // get a share of it.
    if (spec.video_codec == "libx265" && spec.clip_fps > 0) pieces.push_back(fmt::format("-r {}", spec.clip_fps));
    const std::string prefix = passlog_prefix(spec.output);
    if (spec.video_codec == "libx265") {
        pieces.push_back("-x265-params " +
                         in_quotes(fmt::format("pass={}:stats={}", spec.pass, x265_param_value(prefix + ".log"))));
    } else {
        pieces.push_back(fmt::format("-pass {}", spec.pass));
        pieces.push_back("-passlogfile " + in_quotes(prefix));
    }
    if (!spec.preset.empty())
        pieces.push_back(
            fmt::format("{} {}", GpuApi::of(spec.video_codec) == GpuApi::Amf ? "-quality" : "-preset", spec.preset));
}

}  // namespace

bool sidechain_active(const CommandSpec& spec) {
    if (!spec.sidechain || spec.sidechain->target == spec.sidechain->trigger) return false;
    return track_of(spec, spec.sidechain->target) && track_of(spec, spec.sidechain->trigger);
}

namespace {

std::string ms_duration(std::uint64_t ms) { return time_code::format_duration(static_cast<double>(ms) / 1000.0); }

// Where the source is opened and how much is decoded and dropped after it,
// in the whole milliseconds the command writes.
struct Opening {
    std::uint64_t seek_ms = 0;
    std::optional<std::uint64_t> rest_ms;  // none: the input seek is IN itself
    bool drops() const { return rest_ms.value_or(0) > 0; }
};

Opening opening(const CommandSpec& spec) {
    if (!spec.input_seek) return {};
    // Rounded as `format_duration` rounds IN, so that seek and rest add up to it.
    const auto at = numeric::saturate<std::uint64_t>(std::round(std::fmax(spec.start, 0.0) * 1000.0));
    // Rounded down: an earlier seek only decodes a little more.
    auto seek = std::min(numeric::saturate<std::uint64_t>(std::floor(std::fmax(*spec.input_seek, 0.0) * 1000.0)), at);
    // Opened at its very start, a source whose sound is left out has its times
    // counted from the first picture instead of from the container's start.
    // A copy must open there: it drops the packets decoded before its start.
    const bool copy = spec.mode.is<OutputMode::Video>() && spec.video_codec == "copy";
    if (seek == 0 && at > 0 && !copy) seek = 1;
    return {seek, at - seek};
}

// Animations drop the frames before IN at the front of the chain, where the
// frame rate and palette filters cannot see them; the times stay those of a
// seek to IN.
std::string animation_trim(std::uint64_t rest_ms) {
    const std::string seconds = fmt::format("{}.{:03}", rest_ms / 1000, rest_ms % 1000);
    return fmt::format("trim=start={0},setpts=PTS-{0}/TB,", seconds);
}

}  // namespace

std::string generate_command(const CommandSpec& spec) {
    return generate_command(spec, spec.mode.is<OutputMode::AudioOnly>() ? std::string() : build_video_filter_chain(spec));
}

namespace {

bool keeps_sound(const CommandSpec& spec) {
    const bool first_pass = spec.video_kbps && spec.pass == 1;
    return !first_pass && !spec.mode.is<OutputMode::Gif>() && !spec.mode.is<OutputMode::WebP>();
}

}  // namespace

std::string generate_command(const CommandSpec& spec, std::string_view video_chain) {
    return generate_command(spec, video_chain, keeps_sound(spec) ? audio_mapping(spec) : std::vector<std::string>());
}

std::string generate_command(const CommandSpec& spec, std::string_view video_chain,
                             std::span<const std::string> audio_mapping) {
    const Opening open = opening(spec);
    const double length_secs = std::fmax(spec.end - spec.start, 0.0);
    const std::string start = open.rest_ms ? ms_duration(open.seek_ms) : time_code::format_duration(spec.start);
    const std::string length = time_code::format_duration(length_secs);
    const bool first_pass = spec.video_kbps && spec.pass == 1;
    const bool gif = spec.mode.is<OutputMode::Gif>();
    const bool webp = spec.mode.is<OutputMode::WebP>();
    const bool video = spec.mode.is<OutputMode::Video>();
    const bool audio_only = spec.mode.is<OutputMode::AudioOnly>();

    std::vector<std::string> pieces{"ffmpeg", "-y", "-ss " + start};
    if (gif) {
        // Counted from the input seek, so it takes in the frames up to IN too.
        const double decoded = open.rest_ms ? static_cast<double>(*open.rest_ms) / 1000.0 + length_secs : length_secs;
        pieces.push_back("-t " + time_code::format_duration(decoded));
    }
    pieces.push_back("-i " + in_quotes(spec.input));
    // Everything else drops the rest after its filters, frame and sample exact.
    if (open.drops() && !gif && !webp) pieces.push_back("-ss " + ms_duration(*open.rest_ms));
    pieces.push_back("-t " + length);
    if (!audio_only) {
        std::string chain(video_chain);
        if (open.drops() && (gif || webp)) chain.insert(0, animation_trim(*open.rest_ms));
        if (!chain.empty()) pieces.push_back("-vf " + in_quotes(chain));
    }

    if (first_pass && video) {
        pieces.emplace_back("-map 0:V:0");
    } else if (keeps_sound(spec)) {
        pieces.insert(pieces.end(), audio_mapping.begin(), audio_mapping.end());
    }
    if (video && spec.video_codec != "copy") {
        // The source's own frames, each once: at a constant rate MP4 repeats
        // the first frame of an IN between frames and fills the gaps of a
        // variable-rate source, and the two passes must count the same frames.
        pieces.emplace_back(spec.vsync_option ? "-vsync vfr" : "-fps_mode vfr");
        // The source's time base keeps the first frame's offset from IN, so
        // the length option ends the export before OUT and not a frame early.
        // A libvpx bit-rate target takes a coarser one (see below).
        if (!spec.video_kbps || spec.video_codec != "libvpx-vp9") {
            pieces.emplace_back("-enc_time_base:v -1");
        } else {
            pieces.push_back(fmt::format("-enc_time_base:v 1/{}", vpx_ticks_per_second(spec)));
        }
    }

    if (video) {
        push_video_codec(spec, pieces);
        if (first_pass) {
            pieces.emplace_back("-an");
            pieces.emplace_back("-f null NUL");
            return fmt::format("{}", fmt::join(pieces, command_joint));
        }
        if (!spec.tracks.empty()) push_audio_codec(pieces, spec.audio_codec);
        // A copied audio stream otherwise keeps the packets before IN (Matroska shows them).
        if (!spec.tracks.empty() && spec.audio_codec == "copy") pieces.emplace_back("-copypriorss:a 0");
        if (spec.faststart) pieces.emplace_back("-movflags +faststart");
    } else if (audio_only) {
        pieces.emplace_back("-vn");
        if (!spec.tracks.empty()) push_audio_codec(pieces, spec.audio_codec);
    } else {
        pieces.emplace_back("-an");
        pieces.push_back(fmt::format("-c:v {}", gif ? "gif" : "libwebp"));
        bool loop = false;
        if (webp) {
            const auto& w = *spec.mode.get<OutputMode::WebP>();
            pieces.push_back(fmt::format("-lossless {}", w.lossless ? 1 : 0));
            pieces.push_back(fmt::format("-qscale:v {}", std::min<std::uint32_t>(w.quality, 100)));
            pieces.push_back(fmt::format("-compression_level {}", std::min<std::uint32_t>(w.effort, 6)));
            loop = w.loop;
        } else {
            loop = spec.mode.get<OutputMode::Gif>()->loop;
        }
        pieces.push_back(fmt::format("-loop {}", loop ? 0 : (gif ? -1 : 1)));
    }
    pieces.push_back(in_quotes(spec.output));
    return fmt::format("{}", fmt::join(pieces, command_joint));
}

std::vector<std::string> filters_in_use(const CommandSpec& spec) {
    std::vector<std::string> names;
    const bool audio_only = spec.mode.is<OutputMode::AudioOnly>();
    if (!audio_only) {
        const bool animation = spec.mode.is<OutputMode::Gif>() || spec.mode.is<OutputMode::WebP>();
        if (animation && opening(spec).drops())
            for (const char* name : {"trim", "setpts"}) add_name(names, name);
        if (animation) add_name(names, "fps");
        if (spec.mode.is<OutputMode::Gif>())
            for (const char* name : {"split", "palettegen", "paletteuse"}) add_name(names, name);
        if (spec.transform && spec.transform->crop) add_name(names, "crop");
        if (spec.transform && spec.transform->scale) add_name(names, "scale");
        if (spec.tonemap)
            for (const char* name : {"zscale", "tonemap", "format"}) add_name(names, name);
        for (const TextDraw& item : spec.texts)
            add_name(names, std::holds_alternative<TextDraw::Box>(item.item) ? "drawbox" : "drawtext");
    }
    if (!audio_only && !spec.mode.is<OutputMode::Video>()) return names;

    for (const AudioTrack& track : spec.tracks)
        for (const std::string& name : audio_filter_names(track.settings, spec.denoise_models)) add_name(names, name);
    if (spec.tracks.size() >= 2) {
        add_name(names, "anull");
        add_name(names, "amix");
        if (sidechain_active(spec)) {
            add_name(names, "asplit");
            add_name(names, "sidechaincompress");
        }
    }
    if (spec.tracks.size() >= 2 && mix_layout(spec)) add_name(names, "aformat");
    if (spec.audio_codec == "libopus" && !spec.tracks.empty()) add_name(names, "aformat");
    return names;
}

namespace {
constexpr std::string_view cannot = "contains a double quote, which a command line cannot hold";
bool has_quote(std::string_view path) { return path.find('"') != std::string_view::npos; }
}  // namespace

std::optional<std::string> source_path_problem(std::string_view path) {
    if (!has_quote(path)) return std::nullopt;
    return fmt::format("The source path {} {} — rename the file or its folder.", path, cannot);
}

std::optional<std::string> command_path_problem(const CommandSpec& spec) {
    if (auto problem = source_path_problem(spec.input)) return problem;
    if (has_quote(spec.output))
        return fmt::format("The output path {} {} — choose another output folder.", spec.output, cannot);
    for (const TextDraw& item : spec.texts)
        if (const auto* t = std::get_if<TextDraw::Text>(&item.item); t && has_quote(t->font_path))
            return fmt::format("The font file {} {} — choose another font.", t->font_path, cannot);
    for (const AudioTrack& track : spec.tracks) {
        const auto& model = track.settings.denoise_model;
        if (model && *model < spec.denoise_models.size() && has_quote(spec.denoise_models[*model]))
            return fmt::format("The noise-reduction model path {} {} — rename the file or its folder.",
                               spec.denoise_models[*model], cannot);
    }
    return std::nullopt;
}

std::size_t continuation_length(std::string_view text, std::size_t at) {
    if (at >= text.size() || text[at] != '\\') return 0;
    std::size_t j = at + 1;
    // Blanks left at the end of an edited line: a shell would read "\ " as
    // an escaped space, but nobody means one there.
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    const std::size_t breaks = j;
    while (j < text.size() && (text[j] == '\r' || text[j] == '\n')) ++j;
    return j > breaks ? j - at : 0;
}

namespace {

bool ends_in_backslash_and_blanks(std::string_view text) {
    const std::size_t last = text.find_last_not_of(" \t");
    return last != std::string_view::npos && text[last] == '\\';
}

}  // namespace

std::string flatten_command(std::string_view command) {
    std::string out;
    out.reserve(command.size());
    bool quoted = false;
    for (std::size_t i = 0; i < command.size();) {
        const char c = command[i];
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '\\') {
            // Inside quotes the same characters are part of an argument.
            const std::size_t n = continuation_length(command, i);
            // A joint right after a lone backslash stays as written: collapsed,
            // that backslash and the blanks after it would read as a
            // continuation of their own.
            if (n > 0 && command.substr(i + n, 2) == "  " && !ends_in_backslash_and_blanks(out)) {
                out.push_back(' ');
                i += n + 2;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

}  // namespace ffmpeg
