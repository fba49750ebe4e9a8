// The preview player: video decoded by ffmpeg into a pipe of small RGBA
// frames, shown on a wall clock by the GUI thread, with the enabled audio
// tracks mixed and metered on the audio output's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "engine/media/frame_index.hpp"
#include "platform/process.hpp"
#include "engine/ports/audio_output.hpp"
#include "engine/ports/gui_context.hpp"
#include "engine/preview/mixer.hpp"

namespace player {

using Clock = std::chrono::steady_clock;

enum class PlayState : std::uint8_t { Idle = 0, Playing = 1, Paused = 2 };

// Shared by the GUI thread and the frame pacer.
struct PacerShared {
    std::mutex mutex;
    std::optional<Clock::time_point> deadline;  // guarded by mutex
    std::atomic<bool> stop{false};
    // Park and unpark: one pending wake-up, like a thread's park token.
    std::condition_variable signal;
    bool woken = false;  // guarded by mutex
};

// The thread "frame pacer": asks the GUI for a repaint when its deadline
// comes. Dropping it stops the thread.
class Pacer {
public:
    // None when the thread cannot be started.
    static std::optional<Pacer> start(ports::ContextHandle context);
    Pacer(Pacer&&) noexcept = default;
    Pacer& operator=(Pacer&&) noexcept;
    ~Pacer();

    // Sets the deadline and wakes the thread.
    void wake_at(Clock::time_point deadline);
    // Clears the deadline without waking the thread.
    void cancel();
    const std::shared_ptr<PacerShared>& shared() const { return shared_; }

private:
    explicit Pacer(std::shared_ptr<PacerShared> shared) : shared_(std::move(shared)) {}
    void release();
    std::shared_ptr<PacerShared> shared_;
};

// The body of the pacer thread.
void pace(std::shared_ptr<PacerShared> shared, ports::ContextHandle context);

// A decoded frame, or null: the end of the stream.
using FrameItem = std::unique_ptr<ports::Image>;
using QueuedCount = std::shared_ptr<std::atomic<std::int64_t>>;

// Hands a frame over and wakes the GUI when it had emptied the channel.
// False when the receiving end is gone.
bool deliver(const channel::Sender<FrameItem>& sender, std::atomic<std::int64_t>& queued, ports::Context& context,
             ports::Image image);

// The body of a decode's reader thread: whole frames of width x height RGBA
// until the pipe ends, then the end marker.
void read_frames(platform::Pipe pipe, channel::Sender<FrameItem> sender, ports::ContextHandle context,
                 QueuedCount queued, std::uint32_t width, std::uint32_t height);

// Kills and waits for the child on a short-lived thread; the caller never waits.
void kill_in_background(platform::Child child);

// The size and filter thread count of the preview decode.
struct DecodeShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t threads = 1;
};
DecodeShape decode_shape(std::uint32_t width, std::uint32_t height, double fps, unsigned processors);

// The video decode command from `position`; `times` are the source's frame
// times where it cannot seek by key frame, else null.
platform::ProcessSpec video_command(const std::filesystem::path& ffmpeg, const std::filesystem::path& media,
                                    double position, std::uint32_t width, std::uint32_t height, double fps,
                                    std::uint64_t threads, const media::FrameTimes* times = nullptr);

// The frame rate the preview runs at: the media's when it is finite and
// above 0, else 25.
double preview_rate(double fps);

// What step_on did.
enum class StepOutcome : std::uint8_t {
    Shown = 0,          // the next decoded frame is shown
    NotReady = 1,       // the decoder has no frame ready yet
    NothingToStep = 2,  // not paused, no live decoder, or the decoder ended (it is then stopped)
};

// The preview player. All operations run on the GUI thread. The application
// reads the public fields and writes position, ffmpeg_path and
// open_audio_output; the rest is the player's working state.
class VideoPlayer {
public:
    VideoPlayer() = default;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;
    ~VideoPlayer();

    // `index`: the source's frame index where it cannot seek by key frame, else null.
    void load(std::uint32_t width, std::uint32_t height, double duration, double fps, double start,
              std::shared_ptr<const media::FrameIndex> index = nullptr);
    void clear();
    void play(const std::filesystem::path& media, const ports::ContextHandle& context, double end_time);
    void pause();
    // stop_playback, forget the frozen levels, Idle.
    void stop();
    void park(double t);
    void stop_playback();
    void set_out_point(double out_time);
    void poll(const ports::ContextHandle& context);
    StepOutcome step_on(const ports::ContextHandle& context);
    void show_still(ports::TextureHandle texture, double t);

    // Audio.
    void set_track_gains(const std::vector<std::pair<std::uint32_t, float>>& gains);
    void set_enabled_audio_streams(const std::vector<std::uint32_t>& streams, const std::filesystem::path& media);
    std::optional<float> track_level(std::uint32_t ordinal) const;

    PlayState state = PlayState::Idle;
    double position = 0.0;
    double duration = 0.0;
    double fps = 25.0;
    double start = 0.0;
    std::optional<double> shown_time;
    ports::TextureHandle shown_texture;
    std::uint32_t preview_width = 0;
    std::uint32_t preview_height = 0;
    // Levels held from where playback last stopped: (stream ordinal, dB).
    std::optional<std::vector<std::pair<std::uint32_t, float>>> frozen_levels;
    std::vector<std::uint32_t> enabled_streams;
    std::optional<std::string> ffmpeg_path;
    // Opens the audio output; none means no sound. Set by the application.
    ports::AudioOpener open_audio_output;
    // Why the last start found no audio device (the opener's sentence);
    // cleared once a device opens.
    std::optional<std::string> audio_failure;
    std::optional<std::int64_t> end_frame;  // the armed end point

private:
    // Tests look at the working state through this friend of theirs.
    friend struct VideoPlayerInside;

    void cancel_pacer();
    void upload_frame(ports::Context& context, const ports::Image& image);
    void play_audio(const std::filesystem::path& media, double t);
    void stop_audio();
    std::vector<float> gains_in_stream_order() const;

    ports::TextureHandle video_texture;
    std::shared_ptr<const media::FrameIndex> index;
    channel::Receiver<FrameItem> frames;  // valid while a decode is live
    QueuedCount queued = std::make_shared<std::atomic<std::int64_t>>(0);
    std::optional<Pacer> pacer;
    std::optional<platform::Child> video_child;

    std::optional<platform::Child> audio_child;
    std::unique_ptr<ports::AudioOutput> output_stream;
    std::optional<ports::Sink> sink;
    std::shared_ptr<TrackMeters> meters;
    std::vector<std::pair<std::uint32_t, float>> track_gains;

    std::optional<Clock::time_point> clock;
    std::uint64_t decode_threads = 1;
    std::int64_t start_frame = 0;
    std::uint64_t received = 0;
    std::uint64_t clock_base = 0;
};

}  // namespace player
