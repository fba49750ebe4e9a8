#include <algorithm>

#include <fmt/format.h>

#include "engine/preflight/check.hpp"
#include "base/text.hpp"

namespace preflight {
namespace {

constexpr std::string_view opus_layouts[] = {"mono", "stereo", "3.0", "quad", "5.0", "5.1", "6.1", "7.1"};

constexpr std::string_view layout_keeping_filters[] = {
    "volume",   "arnndn",    "adelay",   "treble",   "afftdn",    "anlmdn",    "bass",       "agate",
    "anull",    "afade",     "atrim",    "lowpass",  "asetpts",   "deesser",   "compand",    "highpass",
    "alimiter", "loudnorm",  "lowshelf", "equalizer", "highshelf", "dynaudnorm", "speechnorm", "acompressor",
};

template <class Range>
bool contains(const Range& names, std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Digits with an optional leading "+", no overflow.
std::optional<std::uint64_t> read_unsigned(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    return text::parse_unsigned(s);
}

bool is_stream_letter(std::string_view x) { return x == "V" || x == "a" || x == "s" || x == "v"; }

bool letter_matches(std::string_view x, StreamKind kind) {
    return kind == StreamKind::Video ? (x == "v" || x == "V") : x == "a";
}

std::vector<std::string_view> split_colons(std::string_view s) {
    std::vector<std::string_view> fields;
    while (true) {
        auto colon = s.find(':');
        fields.push_back(s.substr(0, colon));
        if (colon == std::string_view::npos) break;
        s.remove_prefix(colon + 1);
    }
    return fields;
}

bool has_option(const File& file, std::string_view name) {
    return std::any_of(file.options.begin(), file.options.end(), [&](const Opt& o) { return o.name == name; });
}

std::string_view first_field(std::string_view spec) { return spec.substr(0, spec.find(':')); }



GraphKind graph_kind(const std::vector<GraphFilter>& graph) {
    std::optional<GraphKind> kind;
    for (const auto& filter : graph) {
        for (const auto& label : filter.inputs) {
            auto colon = label.find(':');
            if (colon == std::string::npos) continue;
            std::string_view field = first_field(std::string_view(label).substr(colon + 1));
            GraphKind this_kind;
            if (field == "v" || field == "V")
                this_kind = GraphKind::Video;
            else if (field == "a")
                this_kind = GraphKind::Audio;
            else
                return GraphKind::Mixed;
            if (kind && *kind != this_kind) return GraphKind::Mixed;
            kind = this_kind;
        }
    }
    return kind.value_or(GraphKind::Mixed);
}

bool untagged_transfer(const std::optional<std::string>& transfer) {
    return !transfer || transfer->empty() || *transfer == "unknown" || *transfer == "reserved" ||
           *transfer == "unspecified";
}

std::optional<std::string_view> keyed(const GraphFilter& filter, std::initializer_list<std::string_view> keys) {
    std::optional<std::string_view> found;
    for (const auto& [key, value] : filter.args)
        if (key && contains(keys, *key)) found = value;
    return found;
}

std::string nothing_to_write_without_sound(std::string_view format) {
    return fmt::format(
        "{} holds no sound, and the command drops the video (-vn), so there is nothing to write",
        format == "gif" ? "A GIF" : "A WebP");
}

std::string track_count_text(std::size_t count) {
    if (count == 0) return "no audio";
    if (count == 1) return "only track #0";
    return fmt::format("only tracks #0-#{}", count - 1);
}

}  // namespace

std::vector<GraphFilter> complex_graph(const Invocation& invocation) {
    const Opt* last = nullptr;
    for (const auto& o : invocation.globals)
        if (o.name == "lavfi" || o.name == "filter_complex") last = &o;
    if (!last || !last->value) return {};
    return parse_graph(*last->value);
}

std::optional<std::string_view> kind_encoder(const File& output, StreamKind kind) {
    std::optional<std::string_view> found;
    for (const auto& o : output.options) {
        if (!o.value) continue;
        bool match;
        if (kind == StreamKind::Video) {
            std::string_view f = first_field(o.spec);
            match = o.name == "vcodec" || ((o.name == "codec" || o.name == "c") && (o.spec.empty() || f == "v" || f == "V"));
        } else {
            match = o.name == "acodec" || ((o.name == "codec" || o.name == "c") && (o.spec.empty() || first_field(o.spec) == "a"));
        }
        if (match) found = o.value;
    }
    return found;
}

std::optional<Feed> map_feed(std::string_view text, StreamKind kind, std::optional<std::size_t> source_position,
                             GraphKind graph) {
    if (text.ends_with('?')) text.remove_suffix(1);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        if (graph == GraphKind::Mixed) return Feed{};
        GraphKind wanted = kind == StreamKind::Video ? GraphKind::Video : GraphKind::Audio;
        if (graph != wanted) return std::nullopt;
        Feed label = Feed::of(Feed::Type::Label);
        label.label = std::string(text.substr(1, text.size() - 2));
        return label;
    }
    auto colon = text.find(':');
    auto input = read_unsigned(text.substr(0, colon));
    if (!input || !source_position || *input != *source_position) return Feed{};
    if (colon == std::string_view::npos) return Feed::of(Feed::Type::All);
    auto fields = split_colons(text.substr(colon + 1));
    std::string_view x = fields[0];
    if (x.size() != 1) return Feed{};
    bool matches = letter_matches(x, kind);
    if (fields.size() == 1) {
        if (matches) return Feed::of(Feed::Type::All);
        if (is_stream_letter(x)) return std::nullopt;
        return Feed{};
    }
    if (fields.size() == 2) {
        if (matches) {
            auto n = read_unsigned(fields[1]);
            if (!n) return Feed{};
            return Feed::of(Feed::Type::Track, *n);
        }
        if (is_stream_letter(x)) return std::nullopt;
        return Feed{};
    }
    if (is_stream_letter(x)) return std::nullopt;
    return Feed{};
}

std::vector<SourceStream> source_streams(const std::vector<AudioStreamInfo>& streams) {
    std::vector<SourceStream> out;
    out.reserve(streams.size());
    for (const auto& s : streams)
        out.push_back({fmt::format("track #{} ({})", s.index, s.codec), s.codec, s.sample_rate, s.channel_layout});
    return out;
}

std::optional<std::string> stream_problem(const Invocation& invocation, const File& output, const MediaInfo* source) {
    // Preparation.
    std::optional<std::size_t> source_position =
        source ? invocation.source_input(source->path) : std::optional<std::size_t>();
    const MediaInfo* fed_source = source_position ? source : nullptr;
    const auto graph = complex_graph(invocation);
    const GraphKind kind_of_graph = graph_kind(graph);
    std::vector<std::string_view> maps;
    for (const auto& o : output.options)
        if (o.name == "map" && o.value) maps.push_back(*o.value);
    std::optional<std::string_view> format = output.muxer();
    if (format == "null") format.reset();
    const bool drops_video = has_option(output, "vn"), drops_audio = has_option(output, "an");

    // Nothing to write.
    if (fed_source && maps.empty() && graph.empty()) {
        std::size_t audio_count = fed_source->audio_streams.size();
        if (drops_video && drops_audio)
            return "The command drops both the video and the audio (-vn -an), so there is nothing to write";
        if (drops_video && audio_count == 0)
            return "The source has no audio, and the command drops the video (-vn), so there is nothing to write";
        if (drops_video && (format == "gif" || format == "webp")) return nothing_to_write_without_sound(*format);
    }

    // Audio track numbers.
    if (fed_source) {
        std::size_t count = fed_source->audio_streams.size();
        std::vector<std::string_view> texts;
        for (auto m : maps)
            if (!m.ends_with('?')) texts.push_back(m);
        for (const auto& filter : graph)
            for (const auto& label : filter.inputs) texts.push_back(label);
        for (auto t : texts) {
            auto feed = map_feed(t, StreamKind::Audio, source_position, GraphKind::Mixed);
            if (!feed) continue;
            if (feed->type == Feed::Type::Track && feed->track >= count)
                return fmt::format("The command uses audio track #{}, but the source has {}", feed->track,
                                   track_count_text(count));
            if (feed->type == Feed::Type::All && count == 0 && t.find(':') != std::string_view::npos)
                return std::string("The command maps the source's audio, but it has none");
        }
    }

    for (StreamKind kind : {StreamKind::Video, StreamKind::Audio}) {
        const bool audio = kind == StreamKind::Audio;
        const char* letter = audio ? "a" : "v";
        if (audio ? drops_audio : drops_video) continue;

        std::vector<Feed> feeds;
        if (!maps.empty()) {
            for (auto m : maps)
                if (auto feed = map_feed(m, kind, source_position, kind_of_graph)) feeds.push_back(*feed);
            if (feeds.empty()) continue;
        } else if (!graph.empty()) {
            feeds.push_back(Feed{});
        } else if (audio && (format == "gif" || format == "webp")) {
            continue;
        } else {
            feeds.push_back(Feed::of(Feed::Type::Default));
        }
        auto has_feed = [&](Feed::Type type) {
            return std::any_of(feeds.begin(), feeds.end(), [&](const Feed& f) { return f.type == type; });
        };

        std::optional<std::string_view> encoder = kind_encoder(output, kind);
        const bool copy = encoder == "copy";
        auto simple = output.simple_filter(audio);
        if (copy) {
            if (simple)
                return fmt::format("-c:{} copy can't be combined with {}: ffmpeg can't filter a stream it copies", letter,
                                   audio ? "-af" : "-vf");
            for (const auto& f : feeds)
                if (f.type == Feed::Type::Label)
                    return fmt::format(
                        "-c:{} copy can't take [{}] from -filter_complex: a filtered stream has to be encoded", letter,
                        f.label);
        }

        std::vector<SourceStream> streams;
        if (fed_source) {
            if (audio)
                streams = source_streams(fed_source->audio_streams);
            else
                streams.push_back({fmt::format("{} video", fed_source->video_codec), fed_source->video_codec,
                                   std::nullopt, std::nullopt});
        }
        std::vector<const SourceStream*> explicit_streams, candidates;
        const bool all = has_feed(Feed::Type::All), by_default = has_feed(Feed::Type::Default);
        for (std::size_t i = 0; i < streams.size(); ++i) {
            bool is_explicit = all || std::any_of(feeds.begin(), feeds.end(), [&](const Feed& f) {
                                   return f.type == Feed::Type::Track && f.track == i;
                               });
            if (is_explicit)
                explicit_streams.push_back(&streams[i]);
            else if (by_default)
                candidates.push_back(&streams[i]);
        }

        if (format && encoder) {
            if (!copy) {
                std::string codec = encoder_codec(*encoder);
                if (auto reason = container_refuses(*format, codec, kind, std::nullopt))
                    return fmt::format("{} can't hold {} {} from {}: {}", container_name(*format), codec,
                                       audio ? "audio" : "video", *encoder, *reason);
            } else {
                auto copy_message = [&](const SourceStream& s, const std::string& reason) {
                    return fmt::format("The source's {} can't be stream-copied into {}: {} — re-encode it{}", s.label,
                                       container_name(*format), reason, switch_suggestion(s.codec, kind, s.sample_rate));
                };
                if (!explicit_streams.empty()) {
                    for (const auto* s : explicit_streams)
                        if (auto reason = container_refuses(*format, s->codec, kind, s->sample_rate))
                            return copy_message(*s, *reason);
                } else if (!candidates.empty()) {
                    auto first = container_refuses(*format, candidates[0]->codec, kind, candidates[0]->sample_rate);
                    bool every_refused = first.has_value();
                    for (std::size_t i = 1; every_refused && i < candidates.size(); ++i)
                        every_refused = container_refuses(*format, candidates[i]->codec, kind, candidates[i]->sample_rate)
                                            .has_value();
                    if (every_refused) return copy_message(*candidates[0], *first);
                }
            }
        }

        if (!audio && copy && fed_source && fed_source->rotation != 0 && (format == "matroska" || format == "webm") &&
            (!explicit_streams.empty() || !candidates.empty())) {
            // ffmpeg writes no rotation into Matroska: a copy keeps the coded picture as stored.
            return fmt::format(
                "The source's video is turned {}° for display, and {} keeps no rotation: a stream copy would play {} — "
                "re-encode the video, or write MP4 or MOV, which keep the rotation",
                fed_source->rotation, container_name(*format), fed_source->rotation == 180 ? "upside down" : "sideways");
        }

        if (audio && encoder == "libopus") {
            bool plain_feeds = std::all_of(feeds.begin(), feeds.end(), [](const Feed& f) {
                return f.type == Feed::Type::Track || f.type == Feed::Type::All || f.type == Feed::Type::Default;
            });
            bool keeps_layout = true;
            if (simple)
                for (const auto& f : parse_graph(*simple))
                    if (!contains(layout_keeping_filters, f.name)) keeps_layout = false;
            if (plain_feeds && keeps_layout && !has_option(output, "ac")) {
                auto refused = [](const SourceStream* s) {
                    return s->channel_layout && !contains(opus_layouts, *s->channel_layout) &&
                           *s->channel_layout != "unknown";
                };
                const SourceStream* reported = nullptr;
                for (const auto* s : explicit_streams)
                    if (refused(s)) {
                        reported = s;
                        break;
                    }
                if (!reported && !candidates.empty() && std::all_of(candidates.begin(), candidates.end(), refused))
                    reported = candidates[0];
                if (reported) {
                    std::vector<std::string> names(std::begin(opus_layouts), std::end(opus_layouts));
                    return fmt::format(
                        "libopus can't open the {} layout of {} — it takes only {}, and nothing in the command "
                        "converts it (aformat=channel_layouts=… does)",
                        *reported->channel_layout, reported->label, fmt::join(names, ", "));
                }
            }
        }

        if (!audio && !copy && fed_source && simple && untagged_transfer(fed_source->color_transfer)) {
            for (const auto& f : parse_graph(*simple)) {
                if (f.name == "setparams" || f.name == "colorspace") break;
                if (f.name != "zscale") continue;
                if (keyed(f, {"tin", "min", "pin", "matrixin", "transferin", "primariesin"})) break;
                if (keyed(f, {"transfer", "t"}))
                    return std::string(
                        "zscale can't convert this source's transfer: the file doesn't say what it is (\"no path "
                        "between colorspaces\") — tonemapping needs a tagged HDR source");
            }
        }
    }
    return std::nullopt;
}

}  // namespace preflight
