// Playback audio: the mixer of the enabled tracks, the pausable sink and the
// output stream it plays on. The device itself sits behind AudioOutput, so
// that the engine never sees the audio library; the toolkit layer opens the
// real one.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "base/result.hpp"

namespace player {

// The output format: signed 16-bit stereo at 48 kHz, never changed.
inline constexpr std::uint32_t output_rate = 48'000;
inline constexpr std::uint32_t output_channels = 2;

// Meters are updated once per block of this many frames; between blocks a
// meter falls by at most meter_fall_db (20 dB a second).
inline constexpr std::size_t meter_block = 1024;
inline constexpr float meter_fall_db = 0.42666668f;

// Pipe bytes buffered per track: a tenth of a second.
inline constexpr std::size_t pipe_buffer_per_track = 19'200;

// Interleaved stereo samples pulled on the output's thread.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Writes up to `count` samples (left, right, left, ...); fewer means the
    // source has ended.
    virtual std::size_t fill(std::int16_t* samples, std::size_t count) = 0;
};

// Gains and levels, one entry per enabled track in mix order, exchanged
// between the GUI thread and the mixer under one mutex.
struct TrackMeters {
    std::mutex mutex;
    std::vector<float> levels;  // dB; minus infinity for silence and before the first block
    std::vector<float> gains;   // linear, as the GUI last set them
};

// Reads the raw audio pipe of n tracks (s16le stereo frames side by side),
// applies each track's gain, sums them to one stereo signal and folds each
// track's power into its meter. Runs on the output's thread: it allocates
// nothing and takes the meters' mutex once per block.
class MixSource final : public SampleSource {
public:
    MixSource(platform::Pipe pipe, std::vector<float> gains, std::shared_ptr<TrackMeters> meters);

    // One sample, left then right; none once the pipe has ended or broken.
    std::optional<std::int16_t> next();
    std::size_t fill(std::int16_t* samples, std::size_t count) override;

    std::size_t tracks() const { return gains_.size(); }

private:
    bool read_frame();
    void end_block();

    std::vector<float> gains_;
    std::vector<float> power_;
    std::vector<float> levels_;
    std::vector<std::uint8_t> frame_;
    std::shared_ptr<TrackMeters> meters_;
    platform::Pipe pipe_;
    std::vector<std::uint8_t> buffer_;
    std::size_t buffer_start_ = 0;
    std::size_t buffer_end_ = 0;
    std::size_t block_ = 0;
    std::optional<std::int16_t> pending_;
    bool ended_ = false;
};

// The part of a sink that the output's thread sees.
struct SinkState {
    std::atomic<bool> paused{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> ended{false};
    std::unique_ptr<SampleSource> source;  // used on the output's thread only

    // Output thread: writes all `count` samples; silence while paused,
    // after the source has ended, and once stopped.
    void render(std::int16_t* samples, std::size_t count);
};

// A pausable sink playing one source. Pausing and dropping never wait for the
// output's thread: they only set flags. A dropped sink's source is released
// by whichever thread lets go of it last, usually the output's.
class Sink {
public:
    explicit Sink(std::shared_ptr<SinkState> state) : state_(std::move(state)) {}
    Sink(Sink&&) noexcept = default;
    Sink& operator=(Sink&& other) noexcept;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink();

    void pause();
    void play();
    bool paused() const;

private:
    std::shared_ptr<SinkState> state_;
};

// An open output stream on a device. An implementation opens its device when
// it is made, pulls from render() on the device's own thread, and closes the
// device when it is destroyed. The stream must outlive no sink that is still
// read; the player drops its sink first.
class AudioOutput {
public:
    AudioOutput();
    virtual ~AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // GUI thread: a new sink on this stream, playing `source`.
    Sink add_sink(std::unique_ptr<SampleSource> source, bool paused);

    // Output thread: fills all `count` interleaved stereo samples with the
    // mix of the live sinks (silence when there is none). Holds the list's
    // lock only to copy it, never while a source reads.
    void render(std::int16_t* samples, std::size_t count);

    static constexpr std::size_t max_sinks = 8;

private:
    struct List {
        std::mutex mutex;
        std::vector<std::shared_ptr<SinkState>> sinks;
    };
    std::shared_ptr<List> list_;
    std::array<std::int16_t, 2048> scratch_{};  // output thread only
};

// Opens an output stream on the default device; the error is a sentence.
using AudioOpener = std::function<Result<std::unique_ptr<AudioOutput>, std::string>()>;

// The playback audio command for the enabled streams (ordinals, in mix
// order) from time t of a source lasting `duration` seconds.
platform::ProcessSpec audio_command(const std::filesystem::path& ffmpeg, const std::string& media_path,
                                    const std::vector<std::uint32_t>& streams, double t, double duration);

}  // namespace player
