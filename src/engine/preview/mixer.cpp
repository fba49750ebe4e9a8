/*
 * Mixes the interleaved 16-bit stereo tracks of one pipe into a single stereo signal and measures
 * each track on the way. fill pulls samples from next, which reads one frame of all tracks,
 * returns the left sample and keeps the right one for the following call. At the end of each block
 * the levels go out and new gains come in under the shared mutex, so a gain change is heard from
 * the next block on.
 */
#include "engine/preview/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace player {

namespace {

std::int16_t to_sample(float sum) {
    float scaled = sum * 32768.0f;
    // Limits come before the cast, since casting a float outside the range is undefined. A sum of
    // 1.0 scales to 32768 and is cut to 32767.
    if (!(scaled > -32768.0f)) return -32768;  // also NaN, which cannot come from finite gains
    if (scaled > 32767.0f) return 32767;
    return static_cast<std::int16_t>(scaled);  // cut toward zero
}

std::int16_t little_endian_at(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

}  // namespace

// The number of gains fixes the track count. The members after gains_ take their sizes from it, so
// it must stay declared first.
MixSource::MixSource(platform::Pipe pipe, std::vector<float> gains, std::shared_ptr<TrackMeters> meters)
    : gains_(std::move(gains)),
      power_(gains_.size(), 0.0f),
      levels_(gains_.size(), silence_db),
      frame_(gains_.size() * 4, 0),
      meters_(std::move(meters)),
      pipe_(std::move(pipe)),
      buffer_(std::max<std::size_t>(gains_.size(), 1) * pipe_buffer_per_track) {}

bool MixSource::read_frame() {
    std::size_t wanted = frame_.size();
    std::size_t got = 0;
    while (got < wanted) {
        // A read may end in the middle of a frame; the loop then refills and carries on where the
        // copy stopped.
        if (buffer_start_ == buffer_end_) {
            std::ptrdiff_t n = pipe_.read(reinterpret_cast<char*>(buffer_.data()), buffer_.size());
            if (n <= 0) return false;
            buffer_start_ = 0;
            buffer_end_ = static_cast<std::size_t>(n);
        }
        std::size_t take = std::min(wanted - got, buffer_end_ - buffer_start_);
        std::memcpy(frame_.data() + got, buffer_.data() + buffer_start_, take);
        buffer_start_ += take;
        got += take;
    }
    return true;
}

void MixSource::end_block() {
    for (std::size_t i = 0; i < power_.size(); ++i) {
        float mean = power_[i] / static_cast<float>(meter_block);
        // A steady 0.5 has a mean power of 0.25 and gives about -6 dB.
        float block_level = mean > 0.0f ? 20.0f * std::log10(std::sqrt(mean)) : silence_db;
        float old = levels_[i];
        // Rises at once, falls slowly: from -10 dB, a block at -40 dB gives about -10.43.
        levels_[i] = block_level > old ? block_level : std::max(old - meter_fall_db, block_level);
        power_[i] = 0.0f;
    }
    block_ = 0;
    if (!meters_) return;
    std::lock_guard lock(meters_->mutex);
    // Both lists keep their length from the start; copy what fits.
    std::copy_n(levels_.begin(), std::min(levels_.size(), meters_->levels.size()), meters_->levels.begin());
    std::copy_n(meters_->gains.begin(), std::min(gains_.size(), meters_->gains.size()), gains_.begin());
}

std::optional<std::int16_t> MixSource::next() {
    if (pending_) return std::exchange(pending_, std::nullopt);
    // Without tracks a frame has no bytes, and reading it would succeed for ever.
    if (ended_ || frame_.empty()) return std::nullopt;
    if (!read_frame()) {
        ended_ = true;
        return std::nullopt;
    }
    float left = 0.0f, right = 0.0f;
    constexpr float scale = 1.0f / 32768.0f;
    for (std::size_t i = 0; i < gains_.size(); ++i) {
        float l = static_cast<float>(little_endian_at(&frame_[4 * i])) * scale * gains_[i];
        float r = static_cast<float>(little_endian_at(&frame_[4 * i + 2])) * scale * gains_[i];
        left += l;
        right += r;
        // Taken after the gain, so the meter shows the track as it is heard.
        power_[i] += (l * l + r * r) * 0.5f;
    }
    if (++block_ == meter_block) end_block();
    pending_ = to_sample(right);
    return to_sample(left);
}

std::size_t MixSource::fill(std::int16_t* samples, std::size_t count) {
    std::size_t written = 0;
    while (written < count) {
        auto sample = next();
        if (!sample) break;
        samples[written++] = *sample;
    }
    return written;
}

}  // namespace player
