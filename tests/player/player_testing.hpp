// Helpers of the player tests: the pictures the player shows, pipes
// filled by the test, and an audio output that pulls on its own thread.
#pragma once


#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "engine/ports/audio_output.hpp"
#include "engine/preview/mixer.hpp"
#include "engine/preview/player.hpp"
#include "frame_number.hpp"
#include "test_support.hpp"

namespace player {

// The player's working state, which the tests watch.
struct VideoPlayerInside {
    explicit VideoPlayerInside(VideoPlayer& p)
        : video_texture(p.video_texture),
          frames(p.frames),
          queued(p.queued),
          pacer(p.pacer),
          video_child(p.video_child),
          audio_child(p.audio_child),
          clock(p.clock),
          received(p.received),
          clock_base(p.clock_base) {}
    ports::TextureHandle& video_texture;
    channel::Receiver<FrameItem>& frames;
    QueuedCount& queued;
    std::optional<Pacer>& pacer;
    std::optional<platform::Child>& video_child;
    std::optional<platform::Child>& audio_child;
    std::optional<Clock::time_point>& clock;
    std::uint64_t& received;
    std::uint64_t& clock_base;
};

}  // namespace player

namespace player_testing {

inline player::VideoPlayerInside inside(player::VideoPlayer& p) { return player::VideoPlayerInside(p); }

using testing_support::frame_number;

inline const ports::Image& shown_image(const ports::TextureHandle& texture) {
    return dynamic_cast<testing_support::FakeTexture&>(*texture).image();
}

using testing_support::pipe_with;

// Frames of n tracks: for each frame, (left, right) per track.
inline std::string audio_frames(const std::vector<std::vector<std::int16_t>>& frames) {
    std::string bytes;
    for (const auto& frame : frames)
        for (std::int16_t sample : frame) {
            auto u = static_cast<std::uint16_t>(sample);
            bytes.push_back(char(u & 0xff));
            bytes.push_back(char(u >> 8));
        }
    return bytes;
}

inline std::string repeated_frames(std::size_t count, const std::vector<std::int16_t>& frame) {
    return audio_frames(std::vector<std::vector<std::int16_t>>(count, frame));
}

// Everything an output pulled, shared with the test after the output is gone.
struct Capture {
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    std::size_t size() {
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

// Pulls 1024 frames about every 10 ms on its own thread, like a device
// running at twice the real rate.
class ThreadOutput final : public ports::AudioOutput {
public:
    explicit ThreadOutput(std::shared_ptr<Capture> capture) : capture_(std::move(capture)) {
        thread_ = std::thread([this] {
            std::vector<std::int16_t> block(2048);
            while (!stop_.load()) {
                render(block.data(), block.size());
                {
                    std::lock_guard lock(capture_->mutex);
                    capture_->samples.insert(capture_->samples.end(), block.begin(), block.end());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~ThreadOutput() override {
        stop_.store(true);
        thread_.join();
    }

private:
    std::shared_ptr<Capture> capture_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

inline ports::AudioOpener thread_output(std::shared_ptr<Capture> capture) {
    return [capture]() -> Result<std::unique_ptr<ports::AudioOutput>, std::string> {
        return std::unique_ptr<ports::AudioOutput>(std::make_unique<ThreadOutput>(capture));
    };
}

}  // namespace player_testing
