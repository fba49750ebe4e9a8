// The audio output port: the pausable sinks the player plays through and the
// stream that pulls them. The toolkit implements a real device behind it, so
// the engine never sees the audio library.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ports {

// The output format: signed 16-bit stereo at 48 kHz, never changed.
inline constexpr std::uint32_t output_rate = 48'000;
inline constexpr std::uint32_t output_channels = 2;

// Interleaved stereo samples pulled on the output's thread.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Writes up to `count` samples (left, right, left, ...); fewer means the
    // source has ended.
    virtual std::size_t fill(std::int16_t* samples, std::size_t count) = 0;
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

}  // namespace ports
