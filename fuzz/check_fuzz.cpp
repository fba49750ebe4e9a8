// The check of a hand-edited command against a fixed source and FFmpeg
// build, in a folder holding the files the seeds name (in.mp4, exists.mp4,
// v1.rnnn, font.ttf…), so that the checks past the files are reached too.
// A check never throws, gives the same answer twice, and answers with one
// line of text.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "base/text.hpp"
#include "engine/media/probe.hpp"
#include "engine/media/tools.hpp"
#include "engine/preflight/check.hpp"
#include "support/fuzz_support.hpp"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Fixed answers instead of a query to the installed FFmpeg, so an input gives the same result on
// every machine. One hardware encoder works and one fails, to offer the check both cases.
ToolCheck build() {
    ToolCheck tools;
    tools.ffmpeg.value = ToolVersion::Known{"5.1.6", 5, 1};
    tools.ffprobe.value = ToolVersion::Known{"5.1.6", 5, 1};
    tools.encoders = NameSet{"libx264", "libx265", "aac", "libopus", "h264_nvenc", "hevc_qsv", "copy", "gif"};
    tools.filters = NameSet{"scale", "volume", "crop", "amix", "aformat", "arnndn", "drawtext", "loudnorm"};
    tools.muxers = NameSet{"mp4", "matroska", "webm", "gif", "null"};
    tools.hardware = std::vector<std::pair<std::string, HwSupport>>{
        {"h264_nvenc", HwSupport{HwSupport::Works{false}}},
        {"hevc_qsv", HwSupport{HwSupport::Fails{"no device"}}},
    };
    return tools;
}

AudioStreamInfo track(std::size_t index, const char* codec, std::uint32_t rate, const char* layout) {
    AudioStreamInfo a;
    a.codec = codec;
    a.sample_rate = rate;
    a.channel_layout = layout;
    a.index = index;
    return a;
}

// The path is relative and matches the in.mp4 written at start-up, once the working directory is
// the temporary folder. The two tracks differ in codec, rate and layout, so picking the wrong one
// can change the answer.
MediaInfo source() {
    MediaInfo info;
    info.path = "in.mp4";
    info.file_name = "in.mp4";
    info.video_codec = "h264";
    info.duration = 10;
    info.fps = 25;
    info.width = 320;
    info.height = 240;
    info.color_transfer = "bt709";
    info.audio_streams = {track(0, "aac", 48000, "stereo"), track(1, "pcm_s8", 8000, "mono")};
    info.audio_codec = "aac";
    return info;
}

// Set once at start-up and kept until the process ends, as each input's context borrows these
// pointers.
const ToolCheck* tools = nullptr;
const MediaInfo* probed = nullptr;
fs::path folder;

// Runs at exit, where an exception would end the process abruptly, hence the error code. It is
// registered after the global path was constructed, so it runs before that path is destroyed.
void remove_folder() {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // made.
    char pattern[] = "/tmp/tolvanek-fuzz-check-XXXXXX";
    if (!::mkdtemp(pattern)) fuzz::broken("a folder for the check's files");
    fs::path dir = pattern;
    folder = dir;
    std::atexit(remove_folder);
    write(dir / "in.mp4", "x");
    write(dir / "exists.mp4", "x");
    write(dir / "font.ttf", "x");
    write(dir / "text.txt", "x");
    write(dir / "v1.rnnn", "rnnoise-nu model file version 1\n");
    write(dir / "v2.rnnn", "rnnoise-nu model file version 2\n");
    fs::create_directory(dir / "folder");
    // Relative names in a fuzzed command resolve against the working directory, so this must come
    // before the first input. The folder's own path is absolute, and the removal at exit still
    // finds it.
    fs::current_path(dir);
    tools = new ToolCheck(build());
    probed = new MediaInfo(source());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes bytes(data, size);
    // The low two bits of the first byte choose what the check knows: 0 nothing, 1 the build, 2
    // the source, 3 both. The letter a is 97, whose low bits are 01, so it gives the build alone.
    // The rest of the input is the command.
    const std::uint8_t which = bytes.byte();
    const preflight::CheckContext context{which & 1 ? tools : nullptr, which & 2 ? probed : nullptr};
    const std::string_view command = bytes.rest();
    preflight::Verdict verdict, again;
    try {
        verdict = preflight::check(command, context);
        again = preflight::check(command, context);
    } catch (...) {
        fuzz::broken("a check never throws");
    }
    // Compares the optionals themselves, so a pass followed by a problem also counts as a
    // difference.
    fuzz::require(verdict.problem == again.problem, "the same command gets the same answer",
                  verdict.problem.value_or("passed") + "\n" + again.problem.value_or("passed"));
    if (!verdict.problem) return 0;
    const std::string& problem = *verdict.problem;
    fuzz::require(!problem.empty(), "a problem is a sentence");
    fuzz::require(problem.find_first_of("\r\n") == std::string::npos, "a problem is one line", problem);
    // Reads as an implication: if decoding leaves the command unchanged, it must leave the problem
    // unchanged too. A command holding a stray 0xFF byte changes when decoded, so its problem may
    // quote that byte.
    fuzz::require(text::decode_lossy(problem) == problem || text::decode_lossy(command) != command,
                  "a problem of a UTF-8 command is UTF-8", problem);
    return 0;
}
