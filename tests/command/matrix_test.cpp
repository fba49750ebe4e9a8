// Generated export commands run by the real ffmpeg on a small source with
// three audio tracks: every container with the main options. Each output is
// probed for its frame size, length and audio streams, and every command
// reads back into what it was built from.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/time_code.hpp"
#include "engine/ffmpeg/command.hpp"
#include "engine/ffmpeg/files.hpp"
#include "engine/ffmpeg/video_chain.hpp"
#include "engine/media/media.hpp"
#include "platform/process.hpp"
#include "engine/preflight/invocation.hpp"
#include "engine/preflight/tokenize.hpp"
#include "engine/runner/queue.hpp"
#include "base/text.hpp"
#include "../runner/run_support.hpp"
#include "command_testing.hpp"
#include "parallel.hpp"
#include "test_support.hpp"

namespace {

using testing_support::media;
using testing_support::real_tool;
using testing_support::TempDir;

// Turns tables of containers, options, source rates and audio settings into cells, each holding a
// command spec and the facts its output must show. The container and rate cells run through the
// queue runner and are then probed; the audio cells run ffmpeg directly and have only their sound
// stream checked. Workers run in parallel and return their complaints as text, where an empty
// string means success, and the tests compare that text. The container cells are also used without
// running ffmpeg, to parse each generated command and compare it with its spec.
constexpr std::chrono::seconds hang_guard{300};
constexpr double source_fps = 25.0;
constexpr const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Every character of filter syntax the overlay text must carry through.
constexpr const char* awkward_text = "it's 5:30, a;b [c] \\d 100%";

// The order matters: make_cell uses the value as an index into its list of names, so a new option
// needs its name at the same position.
enum class Option { Copy, Quality, TwoPass, CropScale, Text, OneTrack, TwoTracks, Sidechain, NoTrack };

struct Container {
    std::string extension;
    OutputMode mode;
    std::string video_codec;
    std::string audio_codec;
    // It differs from the encoder's name for Opus and MP3: libopus is reported as opus, libmp3lame
    // as mp3. Left empty for the animations, which carry no sound.
    std::string audio_name;  // the codec ffprobe reports
};

// The spec is what gets run; the fields after it are what the output is held to. make_cell changes
// both together, so an option that alters the picture or the sound must update the expectation
// too.
struct Cell {
    std::string name;
    Container container;
    Option option;
    CommandSpec spec;
    // Expected output.
    std::uint32_t width = 320;
    std::uint32_t height = 180;
    // For GIF and WebP this becomes the animation's own rate. It gives the expected frame count of
    // a GIF and the one-frame tolerance on lengths.
    double fps = source_fps;
    // Stream copy starts at the key frame before IN and cuts by decoding
    // order: its frame count is only bounded below.
    bool copied = false;
    std::vector<std::string> video_filters;  // names, in order
    // One track is mapped directly, such as "0:a:2"; two tracks give "[aout]", the output label of
    // the mixing graph.
    std::vector<std::string> audio_maps;     // "-map" values after the video map
    std::size_t audio_streams = 0;
};

// The rectangle is width, height, x and y: a 180x180 square starting at column 70, which ends at
// column 250 of the 320 and takes the full height. It is then scaled to 120x120, the size
// make_cell expects.
framing::FrameTransform crop_and_scale() {
    return {framing::PixelRect{180, 180, 70, 0}, framing::PixelSize{120, 120}};
}

// The box has to stay the first and the sole item that is not text: check_read_back finds the
// drawtext filter of item i at position i - 1.
std::vector<ffmpeg::TextDraw> overlay_items() {
    ffmpeg::TextDraw::Text right;
    right.text = awkward_text;
    right.font_path = font;
    right.x = 10.5f;
    right.w = 300.0f;
    right.y = 40.0f;
    right.size = 18;
    right.border = 2;
    right.align = ffmpeg::TextAlign::Right;
    right.rgb = {255, 8, 0};
    // A copy, so font, position, width, size and colour carry over, and just the fields set below
    // differ.
    ffmpeg::TextDraw::Text centred = right;
    centred.text = "second line";
    centred.y = 64.0f;
    centred.border = 0;
    centred.align = ffmpeg::TextAlign::Centre;
    return {{ffmpeg::TextDraw::Box{4, 12, 312, 64}}, {right}, {centred}};
}

// Asks for a volume change as well as loudnorm, so the read-back can expect both filters on this
// track and neither on a plain one.
TrackSettings levelled() {
    TrackSettings s;
    s.level_mode = LevelMode::Loudnorm;
    s.volume = 0.8f;
    return s;
}

// Starts from a spec that suits the container, lets the option change spec and expectations, and
// derives the audio expectations last, from the tracks that remain. Moving that last step up would
// record tracks that an option or an animation later removes.
Cell make_cell(const Container& c, Option option, const std::filesystem::path& folder) {
    Cell cell;
    cell.container = c;
    cell.option = option;
    static const char* names[] = {"copy", "quality", "twopass", "cropscale", "text", "onetrack", "twotracks",
                                  "sidechain", "notrack"};
    // Also the output's file name, so it has to be unique within a folder: cells run in parallel
    // and would otherwise write over each other.
    cell.name = fmt::format("{}_{}", c.extension, names[static_cast<int>(option)]);
    CommandSpec& s = cell.spec;
    s.mode = c.mode;
    s.input = media("layouts_25.mkv").string();
    s.output = (folder / (cell.name + "." + c.extension)).string();
    s.video_codec = c.video_codec;
    s.audio_codec = c.audio_codec;
    // Indexed by the audio stream's ordinal in the source, not by its position in the track list:
    // stream 2 is 48000 Hz and 5.1(side).
    s.sample_rates = {48000, 44100, 48000, 48000};
    s.channel_layouts = {"mono", "stereo", "5.1(side)", "7.1"};
    // An IN point between frames: 0.53 s is frame 13.25.
    s.start = 0.53;
    s.end = 2.53;
    s.source_fps = source_fps;
    s.clip_fps = 50 / 2.0;  // frames 14 to 63
    s.quality = 30;
    if (c.video_codec == "libx264" || c.video_codec == "libx265") s.preset = "veryfast";
    s.tracks = {AudioTrack{TrackSettings{}, 0}};

    const bool video = c.mode.is<OutputMode::Video>();
    if (const auto* gif = c.mode.get<OutputMode::Gif>()) cell.fps = gif->fps;
    if (const auto* webp = c.mode.get<OutputMode::WebP>()) cell.fps = webp->fps;
    if (c.mode.is<OutputMode::Gif>()) cell.video_filters = {"fps", "split", "palettegen", "paletteuse"};
    if (c.mode.is<OutputMode::WebP>()) cell.video_filters = {"fps"};
    // Inserts after the first expected filter, or into an empty list. For GIF, crop and scale give
    // fps, crop, scale, split, palettegen, paletteuse; for MP4 the result is just crop, scale.
    const auto add_filters = [&](std::vector<std::string> names) {
        // For GIF they come after fps, before the palette graph.
        auto at = cell.video_filters.empty() ? cell.video_filters.end() : cell.video_filters.begin() + 1;
        cell.video_filters.insert(at, names.begin(), names.end());
    };

    switch (option) {
        case Option::Copy:
            s.video_codec = "copy";
            s.audio_codec = "copy";
            cell.copied = true;
            break;
        case Option::Quality: break;
        // A bit rate is what makes commands_of produce two commands. The read-back compares
        // against this 300, so the two must change together.
        case Option::TwoPass: s.video_kbps = 300; break;
        case Option::CropScale:
            s.transform = crop_and_scale();
            cell.width = cell.height = 120;
            add_filters({"crop", "scale"});
            break;
        case Option::Text:
            s.texts = overlay_items();
            add_filters({"drawbox", "drawtext", "drawtext"});
            break;
        // Stream 2 is the 5.1(side) track, so the read-back can tell whether the layout is still
        // named after levelling.
        case Option::OneTrack: s.tracks = {AudioTrack{levelled(), 2}}; break;
        // A mono track beside a stereo one, so the mix has to widen the first before joining them.
        case Option::TwoTracks: s.tracks = {AudioTrack{TrackSettings{}, 0}, AudioTrack{levelled(), 1}}; break;
        case Option::Sidechain:
            // The target is first in the list and the trigger second, while the sidechain names
            // them by stream number. In the graph the target therefore becomes a0, although it is
            // stream 1.
            s.tracks = {AudioTrack{TrackSettings{}, 1}, AudioTrack{TrackSettings{}, 0}};
            s.sidechain = Sidechain{.target = 1, .trigger = 0, .threshold = 0.05f, .ratio = 6.0f};
            break;
        case Option::NoTrack: s.tracks.clear(); break;
    }
    // Animations have no sound. The tracks go before the maps and the stream count are worked out,
    // so both come out empty for them.
    if (!video && !c.mode.is<OutputMode::AudioOnly>()) s.tracks.clear();
    if (s.tracks.size() == 1) cell.audio_maps = {fmt::format("0:a:{}", s.tracks[0].stream)};
    if (s.tracks.size() >= 2) cell.audio_maps = {"[aout]"};
    cell.audio_streams = s.tracks.empty() ? 0 : 1;
    return cell;
}

// Gives 44 cells: nine each for MP4, MKV and MOV, eight for WebM, three for each animation and
// three for MP3.
std::vector<Cell> matrix(const std::filesystem::path& folder) {
    const std::vector<Container> containers = {
        {"mp4", OutputMode::Video{}, "libx264", "aac", "aac"},
        {"mkv", OutputMode::Video{}, "libx265", "libopus", "opus"},
        {"mov", OutputMode::Video{}, "libx264", "aac", "aac"},
        {"webm", OutputMode::Video{}, "libvpx-vp9", "libopus", "opus"},
        {"gif", OutputMode::Gif{.max_colors = 64, .dither = "bayer", .stats_mode = "diff", .fps = 10, .loop = true},
         "gif", "", ""},
        {"webp", OutputMode::WebP{.lossless = false, .quality = 60, .effort = 2, .fps = 12.5, .loop = false}, "libwebp",
         "", ""},
        {"mp3", OutputMode::AudioOnly{}, "", "libmp3lame", "mp3"},
    };
    std::vector<Cell> cells;
    for (const Container& c : containers) {
        std::vector<Option> options;
        if (c.mode.is<OutputMode::Video>()) {
            options = {Option::Quality, Option::TwoPass,   Option::CropScale, Option::Text,
                       Option::OneTrack, Option::TwoTracks, Option::Sidechain, Option::NoTrack};
            // WebM cannot hold the source's H.264 and AAC.
            if (c.extension != "webm") options.push_back(Option::Copy);
        } else if (c.mode.is<OutputMode::AudioOnly>()) {
            // Sound is the whole output here, so the options are the ones that vary the tracks.
            options = {Option::OneTrack, Option::TwoTracks, Option::Sidechain};
        } else {
            // The remaining options concern sound, a bit-rate target or stream copy, which the
            // animation cells leave out.
            options = {Option::Quality, Option::CropScale, Option::Text};
        }
        for (Option o : options) cells.push_back(make_cell(c, o, folder));
    }
    return cells;
}

// The commands of a cell: the first pass before the second for two-pass.
std::vector<std::string> commands_of(const Cell& cell) {
    // Just the first pass is marked, on a copy of the spec. The cell's own spec, with a bit rate
    // and no pass set, yields the second pass, so the order of the returned commands is the order
    // they must run in.
    if (!cell.spec.video_kbps) return {ffmpeg::generate_command(cell.spec)};
    CommandSpec first = cell.spec;
    first.pass = 1;
    return {ffmpeg::generate_command(first), ffmpeg::generate_command(cell.spec)};
}

media::ToolOutput run(const std::string& tool, std::vector<std::string> args) {
    return testing_support::run_tool(tool, std::move(args), hang_guard);
}

// The end of ffmpeg's report, where its reason stands.
std::string tail(const std::string& stderr_text) {
    // Counted in bytes: a report of 1000 bytes loses its first 200 and gets the ellipsis in front.
    constexpr std::size_t keep = 800;
    return stderr_text.size() <= keep ? stderr_text : "…" + stderr_text.substr(stderr_text.size() - keep);
}

// Frame count, canvas size, loop count and length of an animated WebP, read
// from its chunks (ffmpeg 5.1 cannot decode animated WebP).
struct WebPFacts {
    std::size_t frames = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t loops = 0;
    std::uint32_t duration_ms = 0;
};

// Reads a little-endian number from its highest byte down. The bytes 3F 01 00 give 0x13F, which is
// 319. The cast keeps bytes from 0x80 up from being sign-extended into the result. The caller must
// make sure that the bytes lie inside the string.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Walks the chunks after the 12-byte RIFF header. A wrong header or a chunk that claims more bytes
// than are left gives nullopt; a still WebP is accepted and simply reports no frames.
std::optional<WebPFacts> read_webp(const std::string& b) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WEBP") != 0) return std::nullopt;
    WebPFacts facts;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string fourcc = b.substr(at, 4);
        const std::size_t size = le(b, at + 4, 4);
        const std::size_t data = at + 8;
        // Has to come before the fields are read: together with the minimum sizes tested below, it
        // keeps le inside the string.
        if (data + size > b.size()) return std::nullopt;
        if (fourcc == "VP8X" && size >= 10) {
            // The canvas sides are stored less one in 24 bits each, after four bytes of flags and
            // reserved space. A stored 319 means 320 pixels.
            facts.width = le(b, data + 4, 3) + 1;
            facts.height = le(b, data + 7, 3) + 1;
        } else if (fourcc == "ANIM" && size >= 6) {
            // The loop count follows a four-byte background colour; zero would mean looping
            // without end.
            facts.loops = le(b, data + 4, 2);
        } else if (fourcc == "ANMF" && size >= 16) {
            ++facts.frames;
            // The frame's position and size take the first twelve bytes, three for each value, and
            // its duration in milliseconds comes next.
            facts.duration_ms += le(b, data + 12, 3);
        }
        // Chunks are padded to an even length that their size field leaves out: a chunk of 5 bytes
        // is followed by the next one 6 bytes on.
        at = data + size + (size & 1);
    }
    return facts;
}

// The number of source video frames that start in [start, end): what an
// export from IN to OUT must hold, frame for frame.
std::size_t source_frames_between(const std::string& source, double start, double end) {
    // Cells on several threads ask about the same source. The lock is held while ffprobe runs, so
    // a second caller waits for the cached times instead of decoding the file again.
    static std::mutex mutex;
    static std::map<std::string, std::vector<double>> cache;
    std::lock_guard lock(mutex);
    auto [at, fresh] = cache.try_emplace(source);
    if (fresh) {
        auto out = run("ffprobe", {"-v", "error", "-select_streams", "V:0", "-show_entries", "frame=pts_time", "-of",
                                   "csv=p=0", source});
        for (std::string_view line : text::split_lines(out.stdout_bytes))
            if (auto t = text::parse_decimal(text::trim(line))) at->second.push_back(*t);
    }
    // The small margin absorbs the rounding of printed times, moving both ends the same way: a
    // frame at IN counts and one at OUT does not. At 25 fps, 0.53 to 2.53 holds frames 14 (0.56 s)
    // to 63 (2.52 s), which makes 50.
    return static_cast<std::size_t>(std::count_if(at->second.begin(), at->second.end(),
                                                   [&](double t) { return t >= start - 1e-6 && t < end - 1e-6; }));
}

// Runs a cell's commands and checks the output file.
std::string run_and_probe(const Cell& cell) {
    // Collects as many complaints as it can and returns early just where the rest could not be
    // examined, for example after a failed run. It works on a cell's own files, so cells can run
    // side by side.
    std::string failures;
    const auto fail = [&](std::string what) { failures += fmt::format("{}: {}\n", cell.name, what); };

    // Through the queue runner, as the application runs them: the pass log
    // goes with the last pass.
    const std::vector<std::string> commands = commands_of(cell);
    std::vector<runner::Job> jobs;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const bool last = i + 1 == commands.size();
        jobs.push_back({commands[i], last && cell.spec.video_kbps ? std::optional(ffmpeg::passlog_prefix(cell.spec.output))
                                                                   : std::nullopt,
                        i});
    }
    auto handle = runner::start(std::move(jobs), real_tool("ffmpeg").string(), {});
    std::string log, outcomes;
    // Draining waits for the run to end, so the output is complete before it is opened. Log lines
    // are kept for the failure message, and each finished job adds its outcome in order.
    for (const auto& event : run_support::drain(handle, hang_guard)) {
        if (const auto* line = std::get_if<runner::RunEvent::Log>(&event.value)) log += line->line + "\n";
        if (const auto* f = std::get_if<runner::RunEvent::Finished>(&event.value))
            outcomes += run_support::outcome_text(f->outcome) + ";";
    }
    // Comparing the whole text also catches a job that did not report: a two-pass run stopping
    // after its first pass gives one outcome instead of "ok;ok;".
    if (outcomes != (commands.size() == 2 ? "ok;ok;" : "ok;")) {
        fail(fmt::format("{}\n{}\n{}", outcomes, commands.back(), tail(log)));
        return failures;
    }
    if (cell.spec.video_kbps) {
        // The encoders add their own endings to the prefix, such as ".log" for x265, so leftovers
        // are looked for by the start of their names.
        const std::filesystem::path prefix = ffmpeg::passlog_prefix(cell.spec.output);
        for (const auto& entry : std::filesystem::directory_iterator(prefix.parent_path()))
            if (entry.path().filename().string().starts_with(prefix.filename().string()))
                fail("pass log left: " + entry.path().filename().string());
    }

    const double length = cell.spec.end - cell.spec.start;
    // Allows one output frame either way: 40 ms at 25 fps, 80 ms for the 12.5 fps WebP.
    const auto near_length = [&](double seconds) { return std::fabs(seconds - length) <= 1.0 / cell.fps + 1e-6; };

    if (cell.container.extension == "webp") {
        auto facts = read_webp(testing_support::read_file(cell.spec.output));
        if (!facts) return fail("not a WebP file"), failures;
        if (facts->width != cell.width || facts->height != cell.height)
            fail(fmt::format("canvas {}x{}", facts->width, facts->height));
        // Two seconds at 12.5 fps are 25 frames, and 24 to 26 pass. The durations stored in the
        // frames are checked separately, since a right count could still play at the wrong speed.
        if (!near_length(facts->frames / cell.fps)) fail(fmt::format("{} frames", facts->frames));
        if (!near_length(facts->duration_ms / 1000.0)) fail(fmt::format("{} ms", facts->duration_ms));
        // The WebP in the table does not loop, which is stored as a count of one play.
        if (facts->loops != 1) fail(fmt::format("loop count {}", facts->loops));
        return failures;
    }

    if (const auto* gif = cell.container.mode.get<OutputMode::Gif>()) {
        // A looping GIF carries the application extension that asks for it.
        const bool loops = testing_support::read_file(cell.spec.output).find("NETSCAPE2.0") != std::string::npos;
        if (loops != gif->loop) fail(fmt::format("loops: {}", loops));
    }

    // Counting packets avoids decoding the output; a video packet is taken as one frame below.
    auto probe = run("ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                                 "stream=codec_type,codec_name,width,height,nb_read_packets:format=duration", "-of",
                                 "json", cell.spec.output});
    if (probe.status != 0) return fail("ffprobe failed: " + probe.stderr_bytes), failures;
    const auto doc = nlohmann::json::parse(probe.stdout_bytes);
    std::vector<std::string> audio_codecs;
    std::size_t video_streams = 0;
    for (const auto& stream : doc.at("streams")) {
        const std::string type = stream.value("codec_type", "");
        if (type == "audio") audio_codecs.push_back(stream.value("codec_name", ""));
        if (type != "video") continue;
        ++video_streams;
        const auto w = stream.value("width", 0u), h = stream.value("height", 0u);
        if (w != cell.width || h != cell.height) fail(fmt::format("frame size {}x{}", w, h));
        const std::size_t frames = std::stoul(stream.value("nb_read_packets", "0"));
        // Video containers keep the source's frames, so these are counted in the source. A GIF is
        // resampled to its own rate: 2 s at 10 fps is 20 frames.
        const std::size_t expected = cell.container.mode.is<OutputMode::Video>()
                                         ? source_frames_between(cell.spec.input, cell.spec.start, cell.spec.end)
                                         : static_cast<std::size_t>(std::lround(length * cell.fps));
        // A copy also carries the frames between the key frame and IN, so it may hold more than
        // expected but not fewer.
        if (cell.copied ? frames < expected : frames != expected)
            fail(fmt::format("{} video frames, {} expected", frames, expected));
    }
    const bool audio_only = cell.container.mode.is<OutputMode::AudioOnly>();
    if (video_streams != (audio_only ? 0u : 1u)) fail(fmt::format("{} video streams", video_streams));
    const double duration = std::stod(doc.at("format").value("duration", "0"));
    // The cell of an audio-only output keeps the source's 25 fps, so its length may be off by 40
    // ms.
    if (audio_only && !near_length(duration)) fail(fmt::format("duration {}", duration));
    if (cell.copied) {
        // Copied audio must start at IN, not at the key frame before it.
        auto audio = run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "packet=pts_time,duration_time",
                                     "-of", "csv=p=0", cell.spec.output});
        // The starting values give way to the first packet read. With no packets the span is
        // hugely negative and passes here; the missing stream is then caught by the stream count
        // below.
        double first = 1e9, last = 0;
        for (std::string_view line : text::split_lines(audio.stdout_bytes)) {
            const auto comma = line.find(',');
            const auto pts = text::parse_decimal(line.substr(0, comma));
            const auto dur = comma == std::string_view::npos ? std::nullopt : text::parse_decimal(line.substr(comma + 1));
            if (!pts) continue;
            first = std::fmin(first, *pts);
            // Measures from the earliest start to the latest end, so the last packet's own
            // duration counts and the order of the packets does not matter.
            last = std::fmax(last, *pts + dur.value_or(0.0));
        }
        if (last - first > length + 0.05) fail(fmt::format("copied audio lasts {} s", last - first));
    }
    if (audio_codecs.size() != cell.audio_streams) fail(fmt::format("{} audio streams", audio_codecs.size()));
    // Copied sound keeps the source's AAC whatever the container's usual encoder is: the MKV copy
    // is AAC, while its encoded cells are Opus.
    const std::string expected_audio = cell.option == Option::Copy ? "aac" : cell.container.audio_name;
    for (const std::string& codec : audio_codecs)
        if (codec != expected_audio) fail("audio codec " + codec);
    return failures;
}

// The folder has to outlive the parallel run, because the workers write their outputs there.
// Comparing with an empty string prints the collected text on failure.
TEST(CommandMatrix, EveryContainerAndOptionEncodesWhatWasAsked) {
    TempDir folder;
    const auto cells = matrix(folder.path());
    for (const std::string& failure : testing_support::run_parallel(cells, run_and_probe)) EXPECT_EQ(failure, "");
}

// ---- Frame rates and bit-rate targets ----

struct RateSource {
    const char* file;
    const char* label;
    // Checked against the file itself before the exports run.
    bool variable;
    // Passed on as the source's rate. The rate over the exported span is counted separately,
    // because the two can differ when frames are unevenly spaced.
    double fps;  // nominal
};
const RateSource rate_sources[] = {{"rate_25.mp4", "25fps", false, 25},
                                   {"rate_5994.mp4", "5994fps", false, 60000.0 / 1001},
                                   {"rate_variable.mp4", "variable", true, 50}};

// Three sources in four containers, each in one pass and in two: 24 cells. They reuse make_cell
// and then replace what belongs to its own source file.
std::vector<Cell> rate_cells(const std::filesystem::path& folder) {
    const std::vector<Container> containers = {
        {"mp4", OutputMode::Video{}, "libx264", "aac", "aac"},
        {"mkv", OutputMode::Video{}, "libx265", "libopus", "opus"},
        {"mov", OutputMode::Video{}, "libx264", "aac", "aac"},
        {"webm", OutputMode::Video{}, "libvpx-vp9", "libopus", "opus"},
    };
    std::vector<Cell> cells;
    for (const RateSource& source : rate_sources) {
        for (const Container& c : containers) {
            for (Option option : {Option::Quality, Option::TwoPass}) {
                Cell cell = make_cell(c, option, folder);
                // The label makes the name unique across sources. It must be set before the output
                // path is rebuilt from it, or the three sources would write to the same files.
                cell.name = fmt::format("{}_{}", source.label, cell.name);
                CommandSpec& s = cell.spec;
                s.input = media(source.file).string();
                s.output = (folder / (cell.name + "." + c.extension)).string();
                // Replaces the four-stream lists of the default source, since these files are
                // described as having one mono track.
                s.sample_rates = {48000};
                s.channel_layouts = {"mono"};
                // From an IN between frames. The sizes two-pass lands on are
                // tested with the editor's own bit rates elsewhere.
                s.start = 0.53;
                s.end = 2.53;
                s.source_fps = source.fps;
                // Counted over the exported span instead of taken from the nominal rate: 50 frames
                // in 2 s give 25. For the variable source this is the average that the two-pass
                // commands are built with.
                s.clip_fps = static_cast<double>(source_frames_between(s.input, s.start, s.end)) / (s.end - s.start);
                if (option == Option::TwoPass) s.video_kbps = 400;
                cells.push_back(std::move(cell));
            }
        }
    }
    return cells;
}

// Frame durations that differ by more than rounding: a variable rate.
bool has_variable_rate(const std::string& file) {
    // Compares the shortest and the longest gap between frame times, sorted so that the order they
    // are printed in plays no part.
    auto out = run("ffprobe", {"-v", "error", "-select_streams", "V:0", "-show_entries", "frame=pts_time", "-of",
                               "csv=p=0", file});
    std::vector<double> times;
    for (std::string_view line : text::split_lines(out.stdout_bytes))
        if (auto t = text::parse_decimal(text::trim(line))) times.push_back(*t);
    std::sort(times.begin(), times.end());
    double shortest = 1e9, longest = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        shortest = std::fmin(shortest, times[i] - times[i - 1]);
        longest = std::fmax(longest, times[i] - times[i - 1]);
    }
    // At least two gaps are needed for a comparison. Times rounded to milliseconds may alternate
    // between 16 and 17 ms, a ratio of about 1.06, and still count as constant; 20 and 40 ms count
    // as variable.
    return times.size() > 2 && longest > shortest * 1.5;
}

TEST(CommandMatrix, EverySourceRateKeepsItsFramesFromInToOutInOneAndTwoPasses) {
    // Tests the source files first: a "variable" file that was really constant would let the
    // exports pass without trying the hard case.
    for (const RateSource& source : rate_sources)
        EXPECT_EQ(has_variable_rate(media(source.file).string()), source.variable) << source.file;
    TempDir folder;
    const auto cells = rate_cells(folder.path());
    for (const std::string& failure : testing_support::run_parallel(cells, run_and_probe)) EXPECT_EQ(failure, "");
}

// ---- Every audio stage and level mode on every layout ----

struct AudioCell {
    std::string name;
    CommandSpec spec;
    unsigned channels = 0;        // expected in the output
    // Zero means that the rate is not checked.
    std::uint32_t sample_rate = 0;
};

// The encoder's limits decide the expectation: the output has the source's channels up to
// max_channels, so 5.1 becomes two channels in MP3 and stays six in AAC.
struct AudioTarget {
    std::string extension;
    OutputMode mode;
    std::string codec;
    unsigned max_channels;  // what the encoder can write
    bool resamples_to_48k;  // libopus encodes at 48 kHz whatever it gets
};

const AudioTarget audio_targets[] = {
    {"mp4", OutputMode::Video{}, "aac", 8, false},
    {"mkv", OutputMode::Video{}, "libopus", 8, true},
    {"mp3", OutputMode::AudioOnly{}, "libmp3lame", 2, false},
};

struct SourceTrack {
    const char* layout;
    unsigned channels;
    std::uint32_t rate;
};
// The audio streams of layouts_25.mkv, by ordinal.
const SourceTrack source_tracks[] = {{"mono", 1, 48000}, {"stereo", 2, 44100}, {"5.1(side)", 6, 48000}, {"7.1", 8, 48000}};

// Gives each stage a value so that it takes part in the chain, and leaves just the level mode to
// vary. With the mode off, the other stages are still tried without levelling behind them.
TrackSettings every_stage(LevelMode mode) {
    TrackSettings s;
    s.volume = 0.8f;
    s.gate_db = -40.0f;
    s.vocal_clarity = 0.5f;
    s.limiter_db = -1.0f;
    s.level_mode = mode;
    return s;
}

CommandSpec audio_spec(const AudioTarget& target, const std::string& name, const std::filesystem::path& folder) {
    CommandSpec s;
    s.mode = target.mode;
    s.input = media("layouts_25.mkv").string();
    s.output = (folder / (name + "." + target.extension)).string();
    s.video_codec = "libx264";
    s.preset = "ultrafast";
    s.audio_codec = target.codec;
    // Fills both lists in stream order, because a track's stream number is used to look up its
    // rate and layout.
    for (const SourceTrack& t : source_tracks) {
        s.sample_rates.push_back(t.rate);
        s.channel_layouts.push_back(t.layout);
    }
    // Opened with a seek before the input, as every generated command is.
    s.start = 0.53;
    s.end = 1.53;
    return s;
}

// For each of three encoders: five settings on four source tracks, plus three mixes, 69 cells in
// total. The names carry encoder, setting and channel count, which keeps the output files apart.
std::vector<AudioCell> audio_cells(const std::filesystem::path& folder) {
    const std::pair<const char*, TrackSettings> settings[] = {
        {"loudnorm", command_testing::track_settings(1.0f, LevelMode::Loudnorm)},
        {"loudnorm_every_stage", every_stage(LevelMode::Loudnorm)},
        {"autolevel_every_stage", every_stage(LevelMode::AutoLevel)},
        {"speechnorm_every_stage", every_stage(LevelMode::SpeechNorm)},
        {"every_stage_unlevelled", every_stage(LevelMode::Off)},
    };
    std::vector<AudioCell> cells;
    for (const AudioTarget& target : audio_targets) {
        for (const auto& [label, track_settings] : settings) {
            for (std::uint64_t stream = 0; stream < std::size(source_tracks); ++stream) {
                AudioCell cell;
                const SourceTrack& source = source_tracks[stream];
                cell.name = fmt::format("{}_{}_{}", target.codec, label, source.channels);
                cell.spec = audio_spec(target, cell.name, folder);
                cell.spec.tracks = {AudioTrack{track_settings, stream}};
                cell.channels = std::min(source.channels, target.max_channels);
                // The stereo track at 44100 Hz stays at that rate in AAC and MP3 but comes out at
                // 48000 Hz from libopus.
                cell.sample_rate = target.resamples_to_48k ? 48000 : source.rate;
                cells.push_back(std::move(cell));
            }
        }
        // Mixes, the narrower track first and last; the levelled one is mono.
        const std::pair<std::uint64_t, std::uint64_t> mixes[] = {{0, 1}, {1, 0}, {0, 3}};
        for (const auto& [first, second] : mixes) {
            AudioCell cell;
            cell.name = fmt::format("{}_mix_{}_{}", target.codec, source_tracks[first].channels,
                                    source_tracks[second].channels);
            cell.spec = audio_spec(target, cell.name, folder);
            TrackSettings levelled = command_testing::track_settings(1.0f, LevelMode::Loudnorm);
            TrackSettings plain;
            // Stream 0 is the mono one, so testing for 0 puts loudnorm on it whether it comes
            // first or last.
            cell.spec.tracks = {AudioTrack{first == 0 ? levelled : plain, first},
                                AudioTrack{second == 0 ? levelled : plain, second}};
            // The mix takes the wider of the two layouts, up to what the encoder can write: mono
            // with 7.1 gives eight channels in AAC and two in MP3.
            cell.channels = std::min(std::max(source_tracks[first].channels, source_tracks[second].channels),
                                     target.max_channels);
            // A mix is written at the rate ffmpeg settles on for amix: the first input's.
            cell.sample_rate = target.resamples_to_48k ? 48000 : 0;
            cells.push_back(std::move(cell));
        }
    }
    return cells;
}

// A single command with no pass log, so it skips the queue runner. The sound is judged by channels
// and rate; the picture is not examined.
std::string run_audio_cell(const AudioCell& cell) {
    const std::string command = ffmpeg::generate_command(cell.spec);
    std::vector<std::string> args = runner::tokenize(command);
    args.erase(args.begin());
    auto out = run("ffmpeg", args);
    if (out.status != 0)
        return fmt::format("{}: ffmpeg failed ({}):\n{}\n{}\n", cell.name, out.status, command, tail(out.stderr_bytes));
    auto probe = run("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries",
                                 "stream=channels,sample_rate:format=duration", "-of", "json", cell.spec.output});
    if (probe.status != 0) return cell.name + ": ffprobe failed: " + probe.stderr_bytes + "\n";
    const auto doc = nlohmann::json::parse(probe.stdout_bytes);
    std::string failures;
    const auto& streams = doc.at("streams");
    // Returns here because the lines below read the first stream.
    if (streams.size() != 1) return fmt::format("{}: {} audio streams\n", cell.name, streams.size());
    const unsigned channels = streams[0].value("channels", 0u);
    const auto rate = text::parse_unsigned(streams[0].value("sample_rate", ""));
    if (channels != cell.channels) failures += fmt::format("{}: {} channels, {} expected\n", cell.name, channels, cell.channels);
    // A rate that cannot be read is an empty optional, which differs from the expected number and
    // is reported as 0 Hz.
    if (cell.sample_rate != 0 && rate != cell.sample_rate)
        failures += fmt::format("{}: {} Hz, {} expected\n", cell.name, rate.value_or(0), cell.sample_rate);
    return failures;
}

TEST(CommandMatrix, EveryLevelModeAndStageRunsAfterASeekOnEveryLayoutAndCodec) {
    TempDir folder;
    for (const std::string& failure : testing_support::run_parallel(audio_cells(folder.path()), run_audio_cell)) EXPECT_EQ(failure, "");
}

// ---- Reading the commands back ----

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search goes on after the inserted text. This matters where the replacement contains what
    // is searched for, as when two spaces become a longer run of white space: starting again at
    // the same place would not end.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The ways a user may rewrite a command without changing it.
std::vector<std::string> same_command_forms(const std::string& command) {
    // Forms that must split into the same arguments as the generated command: on one line, with
    // other line endings or indents, and with extra white space.
    const std::string flat = ffmpeg::flatten_command(command);
    return {
        flat,
        replace_all(command, ffmpeg::command_joint, " \\\r\n    "),  // CRLF continuations, deeper indent
        replace_all(command, ffmpeg::command_joint, "\t\\\r\n\r\n "),  // blank continuation lines
        "  " + replace_all(flat, "  ", "   \t ") + " \r\n",           // extra white space around arguments
    };
}

std::vector<std::string_view> values_of(const preflight::File& file, std::string_view name, std::string_view spec) {
    std::vector<std::string_view> values;
    for (const auto& opt : file.options)
        if (opt.name == name && opt.spec == spec) values.push_back(opt.value.value_or("<none>"));
    return values;
}

std::vector<std::string> names_of(const std::vector<preflight::GraphFilter>& filters) {
    std::vector<std::string> names;
    for (const auto& f : filters) names.push_back(f.name);
    return names;
}

const preflight::GraphFilter* find_filter(const std::vector<preflight::GraphFilter>& filters, std::string_view name,
                                          std::size_t nth = 0) {
    // Counts down only on a matching name, because the right side of && is skipped otherwise. With
    // nth 1 the second filter of that name is returned. The pointer refers into the caller's
    // vector.
    for (const auto& f : filters)
        if (f.name == name && nth-- == 0) return &f;
    return nullptr;
}

std::optional<std::string> arg(const preflight::GraphFilter* f, std::string_view key) {
    // A missing filter gives an empty result, so the comparison at the caller fails with a message
    // instead of dereferencing null.
    if (!f) return std::nullopt;
    for (const auto& [k, v] : f->args)
        if (k == key) return v;
    return std::nullopt;
}

using Labels = std::vector<std::string>;
using Views = std::vector<std::string_view>;

// Parses the command and compares it part by part with the cell's spec: the globals, the input,
// the output's maps and codecs, the rate control and both graphs. The first pass differs
// throughout, having no sound and a null output. A failed ASSERT leaves this function, and the
// test goes on with the next command.
void check_read_back(const Cell& cell, const std::string& command, bool first_pass) {
    SCOPED_TRACE(cell.name + (first_pass ? " pass 1" : "") + "\n" + command);
    const CommandSpec& s = cell.spec;
    const std::vector<std::string> args = runner::tokenize(command);
    for (const std::string& form : same_command_forms(command)) EXPECT_EQ(runner::tokenize(form), args) << form;
    ASSERT_FALSE(args.empty());
    const auto inv = preflight::Invocation::parse(args);
    const bool gif = s.mode.is<OutputMode::Gif>(), webp = s.mode.is<OutputMode::WebP>();
    const bool audio_only = s.mode.is<OutputMode::AudioOnly>(), video = s.mode.is<OutputMode::Video>();
    // These cells set no separate input seek, so the whole of IN is expected before the input:
    // 0.53 reads back as 00:00:00.530.
    const std::string start = time_code::format_duration(s.start), length = time_code::format_duration(s.end - s.start);

    EXPECT_EQ(inv.program, "ffmpeg");
    Views globals;
    for (const auto& g : inv.globals) globals.push_back(g.name);
    // The first pass has no sound, so a cell with two tracks gets its mixing graph in the final
    // command alone.
    const bool mixed = s.tracks.size() >= 2 && !first_pass;
    EXPECT_EQ(globals, (mixed ? Views{"y", "filter_complex"} : Views{"y"}));

    ASSERT_EQ(inv.inputs.size(), 1u);
    const auto& in = inv.inputs[0];
    EXPECT_EQ(in.path, s.input);
    EXPECT_EQ(values_of(in, "ss", ""), Views{start});
    // palettegen puts out its palette once its input ends, so for GIF the length has to limit the
    // input too, not just the output.
    EXPECT_EQ(values_of(in, "t", ""), (gif ? Views{length} : Views{}));
    EXPECT_EQ(in.options.size(), gif ? 2u : 1u);

    ASSERT_EQ(inv.outputs.size(), 1u);
    const auto& out = inv.outputs[0];
    EXPECT_EQ(out.path, first_pass ? "NUL" : s.output);
    EXPECT_EQ(out.muxer(), first_pass ? std::optional<std::string_view>("null")
                                      : ffmpeg::muxer_for_container(cell.container.extension));
    EXPECT_EQ(values_of(out, "t", ""), Views{length});

    // Streams.
    Views maps;
    // The picture is mapped before the sound, and the order is part of the comparison.
    if (video) maps.push_back("0:V:0");
    if (!first_pass)
        for (const std::string& m : cell.audio_maps) maps.push_back(m);
    EXPECT_EQ(values_of(out, "map", ""), maps);
    // The argument picks the kind of stream: true asks whether sound is switched off, false
    // whether the picture is.
    EXPECT_EQ(out.disables(true), gif || webp || first_pass || s.tracks.empty());
    EXPECT_EQ(out.disables(false), audio_only);
    const bool audio = !s.tracks.empty() && !first_pass && !gif && !webp;
    EXPECT_EQ(values_of(out, "c", "a"), (audio ? Views{s.audio_codec} : Views{}));
    const std::string_view codec = gif ? "gif" : webp ? "libwebp" : std::string_view(s.video_codec);
    EXPECT_EQ(values_of(out, "c", "v"), (audio_only ? Views{} : Views{codec}));
    const bool encoded = video && s.video_codec != "copy";
    EXPECT_EQ(values_of(out, "fps_mode", ""), (encoded ? Views{"vfr"} : Views{}));

    // Rate control.
    if (s.video_kbps && s.video_codec == "libvpx-vp9") {
        // libvpx counts one tick a frame: the told rate over the ticks of
        // the clip's frames is the target over its length.
        const auto base = out.last("enc_time_base");
        const auto rates = values_of(out, "b", "v");
        ASSERT_EQ(rates.size(), 1u);
        const std::optional<std::string_view> rate = rates[0];
        ASSERT_TRUE(base && base->starts_with("1/") && rate->ends_with("k")) << base.value_or("") << *rate;
        const double ticks = text::parse_decimal(base->substr(2)).value_or(0);
        const double told = text::parse_decimal(rate->substr(0, rate->size() - 1)).value_or(0);
        // For example, with 25 frames a second and a time base of 1/200, a told rate of 2400k
        // comes to 2400 * 25 / 200 = 300.
        EXPECT_NEAR(told * s.clip_fps / ticks, 300.0, 1.0);
        // Several ticks a frame, and at most about 16, where libvpx's floor
        // on a frame's share would overshoot the target.
        EXPECT_GE(ticks / s.source_fps, 4.0);
        EXPECT_LE(ticks / s.source_fps, 16.0);
    } else if (s.video_kbps) {
        EXPECT_EQ(values_of(out, "b", "v"), Views{"300k"});
    }
    if (s.video_kbps) {
        const std::string prefix = ffmpeg::passlog_prefix(s.output);
        const std::string pass = first_pass ? "1" : "2";
        // x265 takes its pass and log file inside its own parameter string, while the other
        // encoders use ffmpeg's general options.
        if (s.video_codec == "libx265") {
            EXPECT_EQ(out.last("x265-params"), fmt::format("pass={}:stats={}.log", pass, prefix));
            // x265 spends the target over frames at the rate it is told: the clip's own.
            EXPECT_NEAR(text::parse_decimal(out.last("r").value_or("")).value_or(0), s.clip_fps, 1e-9);
        } else {
            EXPECT_EQ(out.last("pass"), pass);
            EXPECT_EQ(out.last("passlogfile"), prefix);
        }
    } else if (video && s.video_codec != "copy") {
        EXPECT_EQ(out.last("crf"), "30");
    }

    // The video graph.
    const auto vf = out.simple_filter(false);
    // A plain encode or a copy must have no filter option at all, not an empty one.
    EXPECT_EQ(vf.has_value(), !cell.video_filters.empty());
    const auto filters = preflight::parse_graph(vf.value_or(""));
    EXPECT_EQ(names_of(filters), cell.video_filters);
    if (s.transform) {
        const auto* crop = find_filter(filters, "crop");
        ASSERT_NE(crop, nullptr);
        std::vector<std::string> crop_args;
        for (const auto& [k, v] : crop->args) crop_args.push_back(v);
        // Only the values are compared, in the order width, height, x, y.
        EXPECT_EQ(crop_args, (std::vector<std::string>{"180", "180", "70", "0"}));
        EXPECT_EQ(arg(find_filter(filters, "scale"), "flags"), "lanczos");
    }
    for (std::size_t i = 0; i < s.texts.size(); ++i) {
        const auto* t = std::get_if<ffmpeg::TextDraw::Text>(&s.texts[i].item);
        if (!t) continue;
        // Item 0 is the box, so item 1 is the first drawtext and item 2 the second.
        const auto* drawn = find_filter(filters, "drawtext", i - 1);
        // Compared after parsing, so quotes, colons, commas and brackets have to survive both the
        // escaping and the way back. Without expansion, the per cent sign is drawn as written.
        EXPECT_EQ(arg(drawn, "text"), t->text);
        EXPECT_EQ(arg(drawn, "fontfile"), t->font_path);
        EXPECT_EQ(arg(drawn, "expansion"), "none");
    }
    if (gif) {
        EXPECT_EQ(arg(find_filter(filters, "paletteuse"), "dither"), "bayer");
    }

    // The audio graph.
    const auto af = out.simple_filter(true);
    if (mixed) {
        // Relies on the order checked above, where filter_complex is the second global option.
        const auto graph = preflight::parse_graph(inv.globals[1].value.value_or(""));
        Labels mix_inputs;
        for (std::size_t i = 0; i < s.tracks.size(); ++i) mix_inputs.push_back(fmt::format("a{}", i));
        const auto* amix = find_filter(graph, "amix");
        ASSERT_NE(amix, nullptr);
        EXPECT_EQ(amix->inputs, mix_inputs);
        EXPECT_EQ(arg(amix, "inputs"), std::to_string(s.tracks.size()));
        // With normalisation off, amix adds the tracks at their own levels instead of scaling them
        // down by their number.
        EXPECT_EQ(arg(amix, "normalize"), "0");
        // The mono track is brought to the stereo layout of the other.
        const auto* widen = find_filter(graph, "aformat");
        ASSERT_NE(widen, nullptr);
        EXPECT_EQ(arg(widen, "channel_layouts"), "stereo");
        if (cell.option == Option::Sidechain) {
            const auto* duck = find_filter(graph, "sidechaincompress");
            ASSERT_NE(duck, nullptr);
            // The order of the labels carries the meaning: the first input is the sound to be
            // compressed, the second the one that controls it.
            EXPECT_EQ(duck->inputs, (Labels{"a0_pre", "sc"}));
            EXPECT_EQ(arg(duck, "threshold"), "0.0500");
            EXPECT_EQ(arg(duck, "ratio"), "6.00");
            // The trigger is needed twice, in the mix and as the control signal, and a label can
            // be consumed just once in a graph.
            const auto* split = find_filter(graph, "asplit");
            ASSERT_NE(split, nullptr);
            // The second aformat in the graph is the one that reads the trigger's stream.
            const auto* trigger = find_filter(graph, "aformat", 1);
            ASSERT_NE(trigger, nullptr);
            EXPECT_EQ(trigger->inputs, (Labels{"0:a:0"}));
        } else {
            const auto* volume = find_filter(graph, "volume");
            // The first volume filter reads stream 1, the levelled track, which shows that the
            // plain track before it did not get one.
            ASSERT_NE(volume, nullptr);
            EXPECT_EQ(volume->inputs, (Labels{"0:a:1"}));
            EXPECT_TRUE(find_filter(graph, "loudnorm"));
            EXPECT_EQ(widen->inputs, (Labels{"0:a:0"}));
        }
        EXPECT_FALSE(af);
    } else if (audio && cell.option == Option::OneTrack) {
        ASSERT_TRUE(af);
        const auto graph = preflight::parse_graph(*af);
        // loudnorm may put out a much higher rate than it takes in, so an aformat behind it sets
        // the rate and layout again. Opus gets a second aformat; the checks below look at the
        // first.
        std::vector<std::string> expected{"volume", "loudnorm", "aformat"};
        if (s.audio_codec == "libopus") expected.push_back("aformat");
        EXPECT_EQ(names_of(graph), expected);
        EXPECT_EQ(arg(find_filter(graph, "aformat"), "sample_rates"), "48000");
        EXPECT_EQ(arg(find_filter(graph, "aformat"), "channel_layouts"), "5.1(side)");
    } else {
        // With no mix and no levelling, a sound filter is expected for Opus alone; other encoders
        // take the track as it is.
        EXPECT_EQ(af.has_value(), audio && s.audio_codec == "libopus");
    }
}

TEST(CommandMatrix, EveryCommandReadsBackIntoWhatItWasBuiltFrom) {
    // Nothing is run or written here, so the folder need not exist. The space in its name makes
    // the paths depend on correct quoting.
    const auto cells = matrix("/tmp/out folder");
    for (const Cell& cell : cells) {
        const auto commands = commands_of(cell);
        for (std::size_t i = 0; i < commands.size(); ++i)
            check_read_back(cell, commands[i], commands.size() == 2 && i == 0);
    }
}

}  // namespace
