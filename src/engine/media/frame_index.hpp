// The video frames of a source as its packets list them: their times and
// which are key frames, read by ffprobe without decoding. Sources that
// ffmpeg cannot seek by key frame (MPEG-TS, MPEG-PS, raw streams) need it for
// every exact picture; a variable-rate source needs it to step frame by frame.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/ports/gui_context.hpp"
#include "platform/process.hpp"

namespace media {

// Whether a seek before -i lands on the key frame before the time. Formats
// without a key-frame index land on whatever packet is near it, and the
// decoder then drops everything up to the next key frame.
bool seeks_by_key_frame(std::string_view format_name);
// A raw elementary stream: no container, so no seek before -i at all.
bool is_raw_stream(std::string_view format_name);

// Times in seconds from the container's start, the frame of reference of -ss.
struct FrameTimes {
    std::vector<double> frames;  // every video frame, ascending
    std::vector<double> keys;    // the key frames, ascending
    double origin = 0;           // the container's start in its own clock
    // A raw stream, which ffmpeg cannot seek in and whose made-up clock may
    // not start at 0: its decodes start at its first frame, time 0, and no
    // key frames are kept.
    bool raw = false;
    std::vector<double> decode_order;  // every packet's time, in decode order

    // The last key frame at or before t; none before the first one.
    std::optional<double> key_at_or_before(double t) const;
    // The first frame that starts after t; none past the last one.
    std::optional<double> frame_after(double t) const;
    // The last frame that starts before t; none before the first one.
    std::optional<double> frame_before(double t) const;
};

// What a stream copy of the range [in, out) writes. It starts at a key
// frame and shows every packet it keeps, so it must stop before the first
// packet (in decode order) that shows at or after `out`, and keep none when
// the range holds no frame. MP4 and MOV hide what comes before -ss (an edit
// list), so there the copy seeks to IN; other containers show it, so the copy
// seeks where it lands on the key frame of the range's first frame.
struct CopyRange {
    std::optional<double> first_frame;  // the first frame of the range; none: it holds none
    std::optional<double> start;        // the key frame the copy starts at; none: none known
    double seek = 0.0;                  // the -ss, to the millisecond
    // How many packets, from the key frame's on in decode order, the copy
    // keeps; none: all of them.
    std::optional<std::size_t> packets;
    // What the copy writes before the range's first frame is shown.
    bool lead_in_shown = true;
};
// ffmpeg seeks 3/23 s before -ss in formats that do not seek by presentation
// time when the video has B-frames.
CopyRange copy_range(const FrameTimes& times, double in, double out, bool seeks_to_presentation_time,
                     bool hides_lead_in);

// Whether ffmpeg seeks this format by presentation time (MP4 and MOV).
bool seeks_to_presentation_time(std::string_view format_name);

// ffprobe's "-of csv=p=0" lines of packet=pts_time,dts_time,flags. A packet
// without a presentation time takes its decode time; one with neither is
// skipped. A key frame without one (most of them in MPEG-PS) is placed at its
// decode time plus the largest reorder delay seen, so that a seek never
// counts on it before it is shown.
FrameTimes read_frame_times(std::string_view csv, double container_start);

platform::ProcessSpec frame_scan_command(const std::filesystem::path& ffprobe, const std::filesystem::path& media);

// One scan of one file, run on a thread of its own and shared by the GUI
// thread and the preview workers. Dropping the last owner stops the scan.
class FrameIndex {
public:
    struct State;

    // Starts the scan. The times of a raw stream (see `is_raw_stream`) know no key frame;
    // `wake`, when given, gets a repaint request once the scan ends.
    static std::shared_ptr<FrameIndex> scan(const std::filesystem::path& ffprobe, const std::filesystem::path& media,
                                            double container_start, bool raw_stream = false,
                                            ports::ContextHandle wake = nullptr);
    // An index already known, for tests.
    static std::shared_ptr<FrameIndex> known(FrameTimes times);

    explicit FrameIndex(std::shared_ptr<State> state);
    ~FrameIndex();
    FrameIndex(const FrameIndex&) = delete;
    FrameIndex& operator=(const FrameIndex&) = delete;

    // None while the scan runs; the times once it has ended (empty when the scan failed).
    const FrameTimes* ready() const;
    // Blocks until the scan has ended, `cancel` is set or the limit has passed.
    const FrameTimes* wait(const std::atomic<bool>& cancel, std::chrono::milliseconds limit) const;
    // The same, but never none: until the scan has ended, times that know no
    // key frame, so that a decode starts from the beginning.
    const FrameTimes& wait_or_none(const std::atomic<bool>& cancel, std::chrono::milliseconds limit) const;

private:
    std::shared_ptr<State> state_;
};

// How far before a key frame the input seek goes, so that the packet it
// lands on is at or before that key frame.
inline constexpr double key_frame_margin = 0.5;

// How a decode that must start at frame time t opens the source: seek to
// `input` before -i, then decode and drop the `skip` seconds that follow.
struct SeekPoint {
    double input = 0.0;
    double skip = 0.0;
    bool operator==(const SeekPoint&) const = default;
};

// Without times (a source that seeks by key frame) the input seek is t
// itself. With them, the input seek goes to the margin before the key frame
// at or before t; with no key frame known, to the start.
SeekPoint seek_point(const FrameTimes* times, double t);

// The largest margin a stream copy keeps before its key frame: more than any
// decoder's reordering delay, so that the key frame's decoding time is after it.
inline constexpr double copy_margin = 0.25;

// Where a stream copy that must hold time t starts: a copy drops packets
// decoded before its start and then waits for a key frame, so it starts
// between the key frame before the one at or before t and that one, close to
// the latter; 0 within the first group. Without times, or before the first
// key frame, t itself.
double copy_start(const FrameTimes* times, double t);

}  // namespace media
