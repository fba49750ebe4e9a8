// The playback mixer: the enabled tracks read side by side from one raw
// audio pipe, each with its gain, summed to stereo and metered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/process.hpp"
#include "engine/ports/audio_output.hpp"

namespace player {

// Meters are updated once per block of this many frames; between blocks a
// meter falls by at most meter_fall_db (20 dB a second).
inline constexpr std::size_t meter_block = 1024;
inline constexpr float meter_fall_db = 0.42666668f;

// The level of silence, and of a meter before its first block.
inline constexpr float silence_db = -std::numeric_limits<float>::infinity();

// Pipe bytes buffered per track: a tenth of a second.
inline constexpr std::size_t pipe_buffer_per_track = 19'200;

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
class MixSource final : public ports::SampleSource {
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

}  // namespace player
