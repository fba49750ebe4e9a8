// Exports of sources that cannot seek by key frame, run by the real ffmpeg:
// the output holds exactly the source frames from IN up to OUT, read back by
// their numbers after decoding it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/ffmpeg/command.hpp"
#include "engine/media/frame_index.hpp"
#include "engine/media/media.hpp"
#include "engine/media/probe.hpp"
#include "engine/preflight/check.hpp"
#include "engine/preflight/tokenize.hpp"
#include "base/text.hpp"
#include "frame_number.hpp"
#include "platform/path.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "parallel.hpp"
#include "test_support.hpp"

namespace {

using testing_support::media;
using testing_support::real_tool;
using testing_support::TempDir;

constexpr std::chrono::seconds hang_guard{300};
constexpr std::uint32_t width = 160, height = 90;

media::ToolOutput run(const std::string& tool, std::vector<std::string> args) {
    return testing_support::run_tool(tool, std::move(args), hang_guard);
}

struct Source {
    std::string file;
    MediaInfo info;
    media::FrameTimes times;      // as the index scans them
    // ffmpeg's own decode: picture i starts at decoded[i]; the key pictures.
    std::vector<double> decoded;
    std::vector<int> keys;
};

const Source& source(const std::string& file) {
    static std::map<std::string, Source> sources;
    auto [at, fresh] = sources.try_emplace(file);
    if (fresh) {
        const auto path = media(file);
        auto info = MediaInfo::probe(path, platform::path_to_utf8(real_tool("ffprobe")));
        EXPECT_TRUE(info) << file;
        at->second.file = file;
        if (info) at->second.info = std::move(info).value();
        auto index = media::FrameIndex::scan(real_tool("ffprobe"), path, at->second.info.container_start);
        std::atomic<bool> never{false};
        const media::FrameTimes* times = index->wait(never, hang_guard);
        EXPECT_TRUE(times && !times->keys.empty()) << file;
        if (times) at->second.times = *times;
        auto frames = run("ffprobe", {"-v", "error", "-select_streams", "V:0", "-show_entries",
                                      "frame=key_frame,best_effort_timestamp_time", "-of", "csv=p=0", path.string()});
        for (std::string_view line : text::split_lines(frames.stdout_bytes)) {
            line = text::trim(line);
            const std::size_t comma = line.find(',');
            if (comma == std::string_view::npos) continue;
            const std::string_view time = line.substr(comma + 1);
            const auto t = text::parse_decimal(time.substr(0, time.find(',')));
            if (!t) continue;
            if (line.substr(0, comma) == "1") at->second.keys.push_back(static_cast<int>(at->second.decoded.size()));
            at->second.decoded.push_back(*t - at->second.info.container_start);
        }
        // The program stream's last picture does not decode.
        EXPECT_GE(at->second.decoded.size(), 249u) << file;
    }
    return at->second;
}

enum class Output { Encode, TwoPass, Copy, Gif, Mp3, Mix };

struct Case {
    std::string name;
    const Source* src = nullptr;
    Output output = Output::Encode;
    double in = 0, out = 0;
    bool index_ready = true;  // else the whole start is decoded
    CommandSpec spec;
};

// Where IN falls: 0, between two frames of the first group, 1 ms before the
// fourth key frame (on it, as written) and on the frame before that key frame.
enum class Place { Start, InsideFirstGroup, OnKey, BeforeKey };

// The last key picture that starts at or before t.
int key_at_or_before(const Source& src, double t) {
    int key = src.keys.empty() ? 0 : src.keys.front();
    for (int k : src.keys)
        if (src.decoded[k] <= t) key = k;
    return key;
}

double in_point(const Source& src, Place place) {
    // The fourth key frame; a file with one has its frame 100 instead.
    const int key = src.keys.size() > 3 ? src.keys[3] : 100;
    switch (place) {
        case Place::Start: return 0.0;
        case Place::InsideFirstGroup: return src.decoded[5] + 0.013;
        case Place::OnKey: return src.decoded[key] - 0.001;
        case Place::BeforeKey: return src.decoded[key - 1] - 0.001;
    }
    return 0.0;
}

std::vector<int> expected_frames(const Source& src, double in, double out) {
    std::vector<int> numbers;
    for (std::size_t i = 0; i < src.decoded.size(); ++i)
        if (src.decoded[i] >= in && src.decoded[i] < out) numbers.push_back(static_cast<int>(i));
    return numbers;
}

Case make_case(const Source& src, Output output, Place place, const std::filesystem::path& folder) {
    static const char* outputs[] = {"encode", "twopass", "copy", "gif", "mp3", "mix"};
    static const char* places[] = {"start", "inside", "onkey", "beforekey"};
    Case c;
    c.src = &src;
    c.output = output;
    c.name = fmt::format("{}_{}_{}", src.file, outputs[static_cast<int>(output)], places[static_cast<int>(place)]);
    c.in = in_point(src, place);
    c.out = c.in + 0.8;
    CommandSpec& s = c.spec;
    s.input = media(src.file).string();
    s.start = c.in;
    s.end = c.out;
    s.quality = 18;
    s.preset = "ultrafast";
    if (!src.info.audio_streams.empty()) s.tracks = {AudioTrack{TrackSettings{}, 0}};
    const char* extension = "mp4";
    switch (output) {
        case Output::Encode: break;
        case Output::TwoPass: s.video_kbps = 400; break;
        case Output::Copy:
            s.video_codec = "copy";
            s.audio_codec = "copy";
            break;
        case Output::Gif:
            // The source's own rate, so that every frame is kept once.
            s.mode = OutputMode::Gif{.max_colors = 256, .dither = "none", .stats_mode = "full", .fps = 25, .loop = true};
            s.tracks.clear();
            extension = "gif";
            break;
        case Output::Mix:
            // The one sound track twice, through a mixing graph.
            s.tracks = {AudioTrack{TrackSettings{}, 0}, AudioTrack{TrackSettings{}, 0}};
            s.sidechain.reset();
            break;
        case Output::Mp3:
            s.mode = OutputMode::AudioOnly{};
            s.audio_codec = "libmp3lame";
            extension = "mp3";
            break;
    }
    s.output = (folder / (c.name + "." + extension)).string();
    return c;
}

void seek_from_index(Case& c) {
    const media::FrameTimes* times = c.index_ready ? &c.src->times : nullptr;
    if (c.output == Output::Copy) c.spec.start = media::copy_start(times, c.in);
    c.spec.input_seek = times ? media::seek_point(times, c.spec.start).input : 0.0;
}

std::vector<std::string> commands_of(const CommandSpec& spec) {
    if (!spec.video_kbps) return {ffmpeg::generate_command(spec)};
    CommandSpec first = spec;
    first.pass = 1;
    return {ffmpeg::generate_command(first), ffmpeg::generate_command(spec)};
}

struct Decoded {
    std::vector<int> frames;
    std::string errors;
};

Decoded decode(const std::string& file) {
    auto out = run("ffmpeg", {"-v", "error", "-i", file, "-map", "0:V:0", "-vf", "scale=160:90", "-fps_mode",
                              "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    Decoded d;
    d.errors = out.stderr_bytes;
    const std::size_t size = std::size_t(width) * height;
    for (std::size_t at = 0; at + size <= out.stdout_bytes.size(); at += size) {
        std::vector<std::uint8_t> pixels(out.stdout_bytes.begin() + at, out.stdout_bytes.begin() + at + size);
        d.frames.push_back(testing_support::frame_number(pixels, width, height, 1));
    }
    return d;
}

struct StreamFacts {
    double start = 0, duration = 0;
};

std::map<std::string, StreamFacts> streams_of(const std::string& file) {
    auto out = run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,start_time,duration", "-of", "json", file});
    std::map<std::string, StreamFacts> facts;
    if (out.status != 0) return facts;
    const auto doc = nlohmann::json::parse(out.stdout_bytes);
    for (const auto& s : doc.at("streams"))
        facts[s.value("codec_type", "")] = {std::stod(s.value("start_time", "0")), std::stod(s.value("duration", "0"))};
    return facts;
}

std::string show(const std::vector<int>& v) {
    if (v.empty()) return "none";
    return fmt::format("{} frames, {}", v.size(), fmt::join(v, " "));
}

std::string run_case(const Case& c) {
    const std::string where = fmt::format("{} (IN {:.3f}, OUT {:.3f})", c.name, c.in, c.out);
    preflight::CheckContext context;
    context.source = &c.src->info;
    for (const std::string& command : commands_of(c.spec)) {
        const auto verdict = preflight::check(command, context);
        if (!verdict.passed()) return fmt::format("{}: the check refuses: {}\n{}\n", where, *verdict.problem, command);
        std::vector<std::string> args = runner::tokenize(command);
        args.erase(args.begin());
        auto out = run("ffmpeg", args);
        if (out.status != 0) return fmt::format("{}: ffmpeg failed\n{}\n{}\n", where, command, out.stderr_bytes);
    }
    const std::string command = ffmpeg::generate_command(c.spec);
    std::string failures;
    const auto fail = [&](const std::string& what) { failures += fmt::format("{}: {}\n{}\n", where, what, command); };
    const auto streams = streams_of(c.spec.output);
    const double length = c.out - c.in;

    if (c.output == Output::Mp3) {
        const auto audio = streams.find("audio");
        if (audio == streams.end()) return fail("no sound"), failures;
        // An MP3 frame is 26 ms; the encoder's priming adds about one.
        if (std::fabs(audio->second.duration - length) > 0.06) fail(fmt::format("lasts {} s", audio->second.duration));
        return failures;
    }

    const Decoded got = decode(c.spec.output);
    if (c.output == Output::Copy) {
        // From the key frame at or before IN, cleanly, through every frame before OUT.
        const int key = key_at_or_before(*c.src, c.in);
        std::vector<int> wanted;
        for (int n = key; n < static_cast<int>(c.src->decoded.size()) && c.src->decoded[n] < c.out; ++n)
            wanted.push_back(n);
        std::vector<int> head(got.frames.begin(), got.frames.begin() + std::min(got.frames.size(), wanted.size()));
        // The end is cut in decoding order: the last frames before OUT may be missing.
        const std::size_t tail = 3;
        if (got.frames.empty() || got.frames.front() != key || head.size() + tail < wanted.size() ||
            !std::equal(head.begin(), head.end() - std::min(head.size(), tail), wanted.begin()))
            fail(fmt::format("copied {}; wanted {}", show(got.frames), show(wanted)));
        // Decoder errors; the raw output's complaints of repeated copied times are not.
        for (std::string_view line : text::split_lines(got.errors))
            if (line.find("to muxer") == std::string_view::npos) fail("decoding the copy reports: " + std::string(line));
    } else if (c.output == Output::Gif) {
        auto wanted = expected_frames(*c.src, c.in, c.out);
        // Opened at its very start, a picture-only export counts from its first picture.
        if (c.in == 0.0) wanted = expected_frames(*c.src, c.src->decoded[0], c.src->decoded[0] + length);
        // Resampled to the animation's own rate, where the first frame's offset
        // from IN may round a frame away at the end.
        const bool runs_on = !got.frames.empty() && !wanted.empty() && got.frames.front() == wanted.front() &&
                             got.frames.size() + 1 >= wanted.size() && got.frames.size() <= wanted.size() &&
                             std::equal(got.frames.begin(), got.frames.end(), wanted.begin());
        if (!runs_on) fail(fmt::format("holds {}; wanted {}", show(got.frames), show(wanted)));
    } else {
        const auto wanted = expected_frames(*c.src, c.in, c.out);
        if (got.frames != wanted) fail(fmt::format("holds {}; wanted {}", show(got.frames), show(wanted)));
    }
    // Sound in step with the picture: both start where the export starts.
    if ((c.output == Output::Encode || c.output == Output::Mix) && !c.spec.tracks.empty()) {
        const auto video = streams.find("video"), audio = streams.find("audio");
        if (video == streams.end() || audio == streams.end()) return fail("a stream is missing"), failures;
        const auto wanted = expected_frames(*c.src, c.in, c.out);
        const double offset = wanted.empty() ? 0.0 : c.src->decoded[wanted[0]] - c.in;
        if (std::fabs(video->second.start - offset) > 0.002 || std::fabs(audio->second.start) > 0.002)
            fail(fmt::format("video starts at {}, sound at {}; the first frame is {} s after IN", video->second.start,
                             audio->second.start, offset));
        if (std::fabs(audio->second.duration - length) > 0.03) fail(fmt::format("the sound lasts {} s", audio->second.duration));
    }
    return failures;
}

const char* const unindexed_sources[] = {"fnum_one_key.ts", "fnum_g12.ts", "fnum_offset.ts", "fnum_g12.mpg"};

TEST(ExactStart, EveryOutputOfAnUnindexedSourceHoldsTheFramesFromInToOut) {
    TempDir folder;
    std::vector<Case> cases;
    for (const char* file : unindexed_sources) {
        const Source& src = source(file);
        ASSERT_FALSE(src.info.seeks_by_key_frame) << file;
        for (Place place : {Place::Start, Place::InsideFirstGroup, Place::OnKey, Place::BeforeKey}) {
            std::vector<Output> outputs{Output::Encode, Output::Gif};
            // The program stream's key packets carry only their decoding
            // times, which the index takes: a key frame up to the reordering
            // delay after IN looks as if it were before it.
            const bool key_times_early = src.info.format_name == "mpeg";
            if (!key_times_early || place == Place::Start || place == Place::InsideFirstGroup)
                outputs.push_back(Output::Copy);
            if (!src.info.audio_streams.empty()) outputs.insert(outputs.end(), {Output::Mp3, Output::Mix});
            for (Output output : outputs) {
                cases.push_back(make_case(src, output, place, folder.path()));
                seek_from_index(cases.back());
            }
        }
        // While the scan runs the source is decoded from its start.
        Case pending = make_case(src, Output::Encode, Place::BeforeKey, folder.path());
        pending.name += "_pending";
        pending.spec.output = (folder.path() / (pending.name + ".mp4")).string();
        pending.index_ready = false;
        seek_from_index(pending);
        cases.push_back(std::move(pending));
    }
    // Both passes of a bit-rate target count the same frames.
    cases.push_back(make_case(source("fnum_g12.ts"), Output::TwoPass, Place::BeforeKey, folder.path()));
    seek_from_index(cases.back());
    for (const std::string& failure : testing_support::run_parallel(cases, run_case, 6)) EXPECT_EQ(failure, "");
}

}  // namespace
