/*
 * Finds out, without running ffmpeg, whether the streams an output asks for exist and can be
 * copied, filtered and stored, and returns the first problem as a sentence. stream_problem
 * condenses the options, maps and complex graph into an OutputReading, runs the checks on the
 * output as a whole, then builds a KindReading for video and next for audio and runs the checks
 * for one kind on each. A Feed says where a stream comes from; the default Feed{} stands for an
 * origin that can't be worked out, and the checks against the source's streams draw nothing from
 * it.
 */
#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "engine/ffmpeg/containers.hpp"
#include "engine/preflight/check.hpp"
#include "base/text.hpp"

namespace preflight {
namespace {

constexpr std::string_view opus_layouts[] = {"mono", "stereo", "3.0", "quad", "5.0", "5.1", "6.1", "7.1"};

// A filter missing here is taken as one that may change the channel layout, which silences the
// libopus check. Add a name only if the filter passes the layout through.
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

// ffmpeg's specifier letters are case-sensitive: v and V both mean video, V leaving out attached
// pictures, while "A" is no stream letter.
bool is_stream_letter(std::string_view x) { return x == "V" || x == "a" || x == "s" || x == "v"; }

bool letter_matches(std::string_view x, StreamKind kind) {
    return kind == StreamKind::Video ? (x == "v" || x == "V") : x == "a";
}

std::vector<std::string_view> split_colons(std::string_view s) {
    std::vector<std::string_view> fields;
    // Empty fields are kept: "a:" gives "a" and "", and an empty text gives one empty field. The
    // result therefore has a first element for map_feed to read.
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

// Without a colon find returns npos and substr takes the whole text, so "a:0" and "a" both give
// "a".
std::string_view first_field(std::string_view spec) { return spec.substr(0, spec.find(':')); }



// Judges a graph by its input labels that contain a colon, such as "0:a:1"; others are skipped. If
// they agree on video or audio, that is the kind. A mix like "0:v" and "1:a", another field, or no
// such label gives Mixed, which callers treat as undecided.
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

// The last matching key wins, and positional arguments, which have no key, are passed over.
std::optional<std::string_view> keyed(const GraphFilter& filter, std::initializer_list<std::string_view> keys) {
    std::optional<std::string_view> found;
    for (const auto& [key, value] : filter.args)
        if (key && contains(keys, *key)) found = value;
    return found;
}

// A format the container table doesn't know counts as able to hold sound, so it raises no
// complaint.
bool holds_no_sound(std::string_view format) {
    const ffmpeg::Container* c = ffmpeg::container_of_muxer(format);
    return c && c->animation();
}

std::string nothing_to_write_without_sound(std::string_view format) {
    const ffmpeg::Container* c = ffmpeg::container_of_muxer(format);
    return fmt::format("A {} holds no sound, and the command drops the video (-vn), so there is nothing to write",
                       c ? c->label : format);
}

// Tracks count from 0, so three of them read "only tracks #0-#2". Zero is handled first, which
// keeps count - 1 from wrapping.
std::string track_count_text(std::size_t count) {
    if (count == 0) return "no audio";
    if (count == 1) return "only track #0";
    return fmt::format("only tracks #0-#{}", count - 1);
}

}  // namespace

// The last -lavfi or -filter_complex decides, and if it has no value the graph is empty. The
// static vector gives that case something to refer to. Callers keep a span over the result while
// later checks ask the cache for other filter texts, so a cached entry has to stay in place when
// another is added.
const std::vector<GraphFilter>& complex_graph(const Invocation& invocation, GraphCache& graphs) {
    static const std::vector<GraphFilter> none;
    const Opt* last = nullptr;
    for (const auto& o : invocation.globals)
        if (o.name == "lavfi" || o.name == "filter_complex") last = &o;
    if (!last || !last->value) return none;
    return graphs.filters(*last->value);
}

// The last matching option wins, whether general or specific: "-c copy -c:a aac" gives aac for
// audio and copy for video, but "-c:a aac -c copy" gives copy for both. A track number is ignored,
// so "-c:a:1" counts for audio as a whole. The result is a view into the output's options.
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

// None means the map isn't counted as a feed of this kind; Feed{} means it can't be resolved. With
// the source as input 0 and audio wanted, "0" and "0:a" give All, "0:a:1" gives Track 1, "0:v"
// gives none and "1:a" gives Feed{}.
std::optional<Feed> map_feed(std::string_view text, StreamKind kind, std::optional<std::size_t> source_position,
                             GraphKind graph) {
    // The mark for an optional map has to go first, or it would spoil the bracket test and the
    // track number.
    if (text.ends_with('?')) text.remove_suffix(1);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        // A label doesn't show its own kind, so the graph's kind stands in for it; an undecided
        // graph leaves the feed undecided too.
        if (graph == GraphKind::Mixed) return Feed{};
        GraphKind wanted = kind == StreamKind::Video ? GraphKind::Video : GraphKind::Audio;
        if (graph != wanted) return std::nullopt;
        Feed label = Feed::of(Feed::Type::Label);
        label.label = std::string(text.substr(1, text.size() - 2));
        return label;
    }
    auto colon = text.find(':');
    auto input = read_unsigned(text.substr(0, colon));
    // Only the source's streams are known here. Another input, an unreadable number, or a command
    // that doesn't read the source leaves the feed undecided.
    if (!input || !source_position || *input != *source_position) return Feed{};
    if (colon == std::string_view::npos) return Feed::of(Feed::Type::All);
    auto fields = split_colons(text.substr(colon + 1));
    std::string_view x = fields[0];
    // An absolute stream index may be of either kind. "0:12" stops here and "0:1" falls through to
    // the same Feed{} below.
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

// The order of the input is kept, because a position in the result is compared with the track
// number of a map.
std::vector<SourceStream> source_streams(const std::vector<AudioStreamInfo>& streams) {
    std::vector<SourceStream> out;
    out.reserve(streams.size());
    for (const auto& s : streams)
        out.push_back({fmt::format("track #{} ({})", s.index, s.codec), s.codec, s.sample_rate, s.channel_layout});
    return out;
}

namespace {

// What every stream rule reads of one output.
struct OutputReading {
    // Held by reference, and the maps are views into its options, so a reading must not outlive
    // the invocation.
    const File& output;
    std::optional<std::size_t> source_position{};  // the source's input, when the command reads it
    const MediaInfo* fed_source = nullptr;       // the source, when the command reads it
    std::span<const GraphFilter> graph{};
    GraphKind kind_of_graph = GraphKind::Mixed;
    std::vector<std::string_view> maps{};
    std::optional<std::string_view> format{};  // none for the null output
    bool drops_video = false, drops_audio = false;
};

OutputReading read_output(const Invocation& invocation, const File& output, const MediaInfo* source, GraphCache& graphs) {
    OutputReading r{output};
    // A source that isn't among the command's inputs says nothing about this output. fed_source
    // then stays null, and the checks that need the source's properties find nothing to report.
    r.source_position = source ? invocation.source_input(source->path) : std::optional<std::size_t>();
    r.fed_source = r.source_position ? source : nullptr;
    const auto& graph = complex_graph(invocation, graphs);
    r.graph = graph;
    r.kind_of_graph = graph_kind(graph);
    for (const auto& o : output.options)
        if (o.name == "map" && o.value) r.maps.push_back(*o.value);
    r.format = output.muxer();
    // The null muxer stores nothing, so clearing the format switches the container checks off for
    // it.
    if (r.format == "null") r.format.reset();
    r.drops_video = has_option(output, "vn");
    r.drops_audio = has_option(output, "an");
    return r;
}

std::optional<std::string> nothing_to_write(const OutputReading& r) {
    // Speaks only where ffmpeg's default stream selection applies; a map or a complex graph can
    // supply streams that the source lacks.
    if (!r.fed_source || !r.maps.empty() || !r.graph.empty()) return std::nullopt;
    std::size_t audio_count = r.fed_source->audio_streams.size();
    // Tested first, since a source without audio would otherwise get the next message, which
    // leaves out -an.
    if (r.drops_video && r.drops_audio)
        return "The command drops both the video and the audio (-vn -an), so there is nothing to write";
    if (r.drops_video && audio_count == 0)
        return "The source has no audio, and the command drops the video (-vn), so there is nothing to write";
    if (r.drops_video && r.format && holds_no_sound(*r.format)) return nothing_to_write_without_sound(*r.format);
    return std::nullopt;
}

// A map or graph input naming an audio track the source lacks.
std::optional<std::string> audio_track_problem(const OutputReading& r) {
    if (!r.fed_source) return std::nullopt;
    std::size_t count = r.fed_source->audio_streams.size();
    std::vector<std::string_view> texts;
    // ffmpeg ignores an optional map that matches nothing, so a missing track is no error there.
    for (auto m : r.maps)
        if (!m.ends_with('?')) texts.push_back(m);
    for (const auto& filter : r.graph)
        for (const auto& label : filter.inputs) texts.push_back(label);
    for (auto t : texts) {
        // Passing Mixed turns a bracketed label into the undecided Feed{}, so just direct
        // references to the source can trigger a message. Graph inputs such as "0:a:1" resolve
        // like maps.
        auto feed = map_feed(t, StreamKind::Audio, r.source_position, GraphKind::Mixed);
        if (!feed) continue;
        // With two tracks, "0:a:1" is the last valid reference; "0:a:2" is reported with "only
        // tracks #0-#1".
        if (feed->type == Feed::Type::Track && feed->track >= count)
            return fmt::format("The command uses audio track #{}, but the source has {}", feed->track,
                               track_count_text(count));
        // The colon separates "0:a", which demands audio, from a bare "0", which takes the whole
        // input and works for a silent source.
        if (feed->type == Feed::Type::All && count == 0 && t.find(':') != std::string_view::npos)
            return std::string("The command maps the source's audio, but it has none");
    }
    return std::nullopt;
}

// One kind of stream of the output: what feeds it, how it is encoded, and
// which source streams reach it.
struct KindReading {
    StreamKind kind;
    const char* letter;  // "v" or "a"
    std::vector<Feed> feeds{};
    std::optional<std::string_view> encoder{};
    bool copy = false;
    std::optional<std::string_view> simple{};  // -vf or -af
    // Empty when the command doesn't read the source. The two lists below hold positions in this
    // vector.
    std::vector<SourceStream> streams{};
    std::vector<std::size_t> explicit_streams{};  // named by a map
    std::vector<std::size_t> candidates{};        // ffmpeg's own pick among them, without maps

    bool audio() const { return kind == StreamKind::Audio; }
    bool reaches_source() const { return !explicit_streams.empty() || !candidates.empty(); }
};

// None when the output writes nothing of this kind.
std::optional<KindReading> read_kind(const OutputReading& r, StreamKind kind) {
    KindReading k{kind, kind == StreamKind::Audio ? "a" : "v"};
    if (k.audio() ? r.drops_audio : r.drops_video) return std::nullopt;
    // The branches follow ffmpeg's precedence: maps replace the default selection, so if none
    // feeds this kind the output has no such stream. An unmapped complex graph gives an undecided
    // feed, and only without either does the default pick apply.
    if (!r.maps.empty()) {
        for (auto m : r.maps)
            if (auto feed = map_feed(m, kind, r.source_position, r.kind_of_graph)) k.feeds.push_back(*feed);
        if (k.feeds.empty()) return std::nullopt;
    } else if (!r.graph.empty()) {
        k.feeds.push_back(Feed{});
    } else if (k.audio() && r.format && holds_no_sound(*r.format)) {
        return std::nullopt;
    } else {
        k.feeds.push_back(Feed::of(Feed::Type::Default));
    }
    k.encoder = kind_encoder(r.output, kind);
    // Without a codec option the encoder is empty, which equals no string, so this stays false.
    k.copy = k.encoder == "copy";
    k.simple = r.output.simple_filter(k.audio());

    // Video gets a single entry, so "0:v:0" finds it while "0:v:1" matches no stream in the loop
    // below.
    if (r.fed_source) {
        if (k.audio())
            k.streams = source_streams(r.fed_source->audio_streams);
        else
            k.streams.push_back({fmt::format("{} video", r.fed_source->video_codec), r.fed_source->video_codec,
                                 std::nullopt, std::nullopt});
    }
    auto has_feed = [&](Feed::Type type) {
        return std::any_of(k.feeds.begin(), k.feeds.end(), [&](const Feed& f) { return f.type == type; });
    };
    // For three audio tracks, "0:a:1" gives explicit_streams {1}, "0:a" gives {0, 1, 2}, and no
    // map gives candidates {0, 1, 2}. Undecided and label feeds add to neither list. A Default
    // feed stands alone, so the two lists are not filled together.
    const bool all = has_feed(Feed::Type::All), by_default = has_feed(Feed::Type::Default);
    for (std::size_t i = 0; i < k.streams.size(); ++i) {
        bool is_explicit = all || std::any_of(k.feeds.begin(), k.feeds.end(), [&](const Feed& f) {
                               return f.type == Feed::Type::Track && f.track == i;
                           });
        if (is_explicit)
            k.explicit_streams.push_back(i);
        else if (by_default)
            k.candidates.push_back(i);
    }
    return k;
}

// A copied stream cannot be filtered.
std::optional<std::string> copy_filter_problem(const KindReading& k) {
    if (!k.copy) return std::nullopt;
    if (k.simple)
        return fmt::format("-c:{} copy can't be combined with {}: ffmpeg can't filter a stream it copies", k.letter,
                           k.audio() ? "-af" : "-vf");
    // map_feed makes a Label only when the graph's kind is known, so a label from a Mixed graph
    // draws no message.
    for (const auto& f : k.feeds)
        if (f.type == Feed::Type::Label)
            return fmt::format("-c:{} copy can't take [{}] from -filter_complex: a filtered stream has to be encoded",
                               k.letter, f.label);
    return std::nullopt;
}

// The container against the encoder's codec, or against the copied source
// streams: every named one, or the default pick when all of it is refused.
std::optional<std::string> container_problem(const OutputReading& r, const KindReading& k) {
    // Without a named encoder ffmpeg chooses one itself, and there is no codec to hold against the
    // container.
    if (!r.format || !k.encoder) return std::nullopt;
    // The rate after encoding isn't worked out here, so none is passed, and MP4's lower limit for
    // MP3 is tested on copies alone.
    if (!k.copy) {
        std::string codec = encoder_codec(*k.encoder);
        if (auto reason = container_refuses(*r.format, codec, k.kind, std::nullopt))
            return fmt::format("{} can't hold {} {} from {}: {}", container_name(*r.format), codec,
                               k.audio() ? "audio" : "video", *k.encoder, *reason);
        return std::nullopt;
    }
    auto refuses = [&](std::size_t i) {
        return container_refuses(*r.format, k.streams[i].codec, k.kind, k.streams[i].sample_rate);
    };
    auto copy_message = [&](std::size_t i, const std::string& reason) {
        const SourceStream& s = k.streams[i];
        return fmt::format("The source's {} can't be stream-copied into {}: {} — re-encode it{}", s.label,
                           container_name(*r.format), reason, switch_suggestion(s.codec, k.kind, s.sample_rate));
    };
    // Mapped streams all get written, so one refusal is enough. Without maps ffmpeg picks one
    // track and the choice isn't known here, so a problem is reported only if every candidate is
    // refused: aac next to gsm passes for MP4, gsm alone does not.
    if (!k.explicit_streams.empty()) {
        for (auto i : k.explicit_streams)
            if (auto reason = refuses(i)) return copy_message(i, *reason);
    } else if (!k.candidates.empty()) {
        auto first = refuses(k.candidates[0]);
        bool every_refused = first.has_value();
        for (std::size_t n = 1; every_refused && n < k.candidates.size(); ++n)
            every_refused = refuses(k.candidates[n]).has_value();
        if (every_refused) return copy_message(k.candidates[0], *first);
    }
    return std::nullopt;
}

// ffmpeg writes no rotation into Matroska: a copy keeps the coded picture as stored.
std::optional<std::string> rotation_problem(const OutputReading& r, const KindReading& k) {
    if (k.audio() || !k.copy || !r.fed_source || r.fed_source->rotation == 0) return std::nullopt;
    const ffmpeg::Container* c = r.format ? ffmpeg::container_of_muxer(*r.format) : nullptr;
    if (!c || c->kind != ffmpeg::ContainerKind::Video || c->keeps_rotation) return std::nullopt;
    // Video from another input or out of a complex graph says nothing about the source's rotation,
    // so it ends here.
    if (!k.reaches_source()) return std::nullopt;
    const std::uint32_t turn = r.fed_source->rotation;
    // Only containers that take the codec are worth naming.
    std::vector<std::string> keepers;
    for (std::string_view format : rotation_keeping_formats(r.fed_source->video_codec))
        keepers.push_back(container_name(format));
    std::string advice = "re-encode the video";
    // With MP4 and MOV as the keepers, h264 gets "MP4 or MOV, which keep", while prores, refused
    // by MP4, gets "MOV, which keeps". For vp8 both refuse, and re-encoding is the only advice
    // left.
    if (keepers.size() == 1) advice += fmt::format(", or write {}, which keeps the rotation", keepers[0]);
    if (keepers.size() > 1) advice += fmt::format(", or write {}, which keep the rotation", fmt::join(keepers, " or "));
    return fmt::format("The source's video is turned {}° for display, and {} keeps no rotation: a stream copy would "
                       "play {} — {}",
                       turn, container_name(*r.format), turn == 180 ? "upside down" : "sideways", advice);
}

// libopus opens only some layouts; a track of another layout needs converting.
std::optional<std::string> opus_layout_problem(const OutputReading& r, const KindReading& k, GraphCache& graphs) {
    if (!k.audio() || k.encoder != "libopus") return std::nullopt;
    // Behind a label or an undecided feed the source's layout no longer tells what reaches
    // libopus, so one such feed ends the check.
    bool plain_feeds = std::all_of(k.feeds.begin(), k.feeds.end(), [](const Feed& f) {
        return f.type == Feed::Type::Track || f.type == Feed::Type::All || f.type == Feed::Type::Default;
    });
    bool keeps_layout = true;
    if (k.simple)
        for (const auto& f : graphs.filters(*k.simple))
            if (!contains(layout_keeping_filters, f.name)) keeps_layout = false;
    // An -ac option converts the channels, as an unlisted filter might, so the source's layout
    // proves nothing in either case.
    if (!plain_feeds || !keeps_layout || has_option(r.output, "ac")) return std::nullopt;
    // Names have to match exactly: "5.1" passes and "5.1(side)" is refused. A missing or "unknown"
    // layout is not held against the track.
    auto refused = [&](std::size_t i) {
        const auto& layout = k.streams[i].channel_layout;
        return layout && !contains(opus_layouts, *layout) && *layout != "unknown";
    };
    std::optional<std::size_t> reported;
    for (auto i : k.explicit_streams)
        if (refused(i)) {
            reported = i;
            break;
        }
    // The emptiness test matters because all_of is true for an empty list, and candidates[0] would
    // then read past the end. As with containers, one acceptable candidate is enough to stay
    // silent.
    if (!reported && !k.candidates.empty() && std::all_of(k.candidates.begin(), k.candidates.end(), refused))
        reported = k.candidates[0];
    if (!reported) return std::nullopt;
    const SourceStream& s = k.streams[*reported];
    std::vector<std::string> names(std::begin(opus_layouts), std::end(opus_layouts));
    return fmt::format(
        "libopus can't open the {} layout of {} — it takes only {}, and nothing in the command converts it "
        "(aformat=channel_layouts=… does)",
        *s.channel_layout, s.label, fmt::join(names, ", "));
}

// zscale converting the transfer of a source that does not say its own.
std::optional<std::string> transfer_problem(const OutputReading& r, const KindReading& k, GraphCache& graphs) {
    if (k.audio() || k.copy || !r.fed_source || !k.simple || !untagged_transfer(r.fed_source->color_transfer))
        return std::nullopt;
    // Filters are read in order until one settles the matter. "zscale=t=linear" is reported,
    // "zscale=tin=smpte2084:t=linear" ends the search because the input is described, and a zscale
    // that only resizes is passed over. A setparams or colorspace ahead of it may supply the
    // missing tag, so it ends the search too.
    for (const auto& f : graphs.filters(*k.simple)) {
        if (f.name == "setparams" || f.name == "colorspace") break;
        if (f.name != "zscale") continue;
        if (keyed(f, {"tin", "min", "pin", "matrixin", "transferin", "primariesin"})) break;
        if (keyed(f, {"transfer", "t"}))
            return std::string(
                "zscale can't convert this source's transfer: the file doesn't say what it is (\"no path between "
                "colorspaces\") — tonemapping needs a tagged HDR source");
    }
    return std::nullopt;
}

}  // namespace

// The order decides which message appears when several apply: whole-output problems, then video,
// then audio. Without a source, the checks that read the command alone, such as an encoder's codec
// against the container, still run.
std::optional<std::string> stream_problem(const Invocation& invocation, const File& output, const MediaInfo* source,
                                          GraphCache& graphs) {
    const OutputReading r = read_output(invocation, output, source, graphs);
    if (auto p = nothing_to_write(r)) return p;
    if (auto p = audio_track_problem(r)) return p;
    for (StreamKind kind : {StreamKind::Video, StreamKind::Audio}) {
        auto k = read_kind(r, kind);
        if (!k) continue;
        if (auto p = copy_filter_problem(*k)) return p;
        if (auto p = container_problem(r, *k)) return p;
        if (auto p = rotation_problem(r, *k)) return p;
        if (auto p = opus_layout_problem(r, *k, graphs)) return p;
        if (auto p = transfer_problem(r, *k, graphs)) return p;
    }
    return std::nullopt;
}

}  // namespace preflight
