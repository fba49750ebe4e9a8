// What several benchmarks share: interface contexts (one that draws nothing
// and ignores repaints, one whose repaint requests wake the frame loop), the
// long test file, and an ffmpeg run by hand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ports/gui_context.hpp"
#include "platform/process.hpp"

namespace bench_support {

class NullContext : public ports::Context {
public:
    void request_repaint() override {}
    void request_repaint_after(std::chrono::nanoseconds) override {}
    std::chrono::nanoseconds predicted_frame_time() const override { return std::chrono::nanoseconds(16'666'667); }
    ports::TextureHandle load_texture(std::string, const ports::Image&) override { return nullptr; }
    void set_fonts(ports::FontDefinitions) override {}
};

// A texture that keeps only its name and size.
class NullTexture : public ports::Texture {
public:
    NullTexture(std::string name, const ports::Image& image) : name_(std::move(name)), w_(image.width), h_(image.height) {}
    const std::string& name() const override { return name_; }
    std::uint32_t width() const override { return w_; }
    std::uint32_t height() const override { return h_; }
    void set(const ports::Image& image) override { w_ = image.width, h_ = image.height; }
    std::uintptr_t id() const override { return 1; }

private:
    std::string name_;
    std::uint32_t w_, h_;
};

// Stands in for the window: a repaint request wakes the frame loop early.
class WakingContext : public ports::Context {
public:
    void request_repaint() override { wake(); }
    void request_repaint_after(std::chrono::nanoseconds) override { wake(); }
    std::chrono::nanoseconds predicted_frame_time() const override { return std::chrono::nanoseconds(16'666'667); }
    ports::TextureHandle load_texture(std::string name, const ports::Image& image) override {
        return std::make_shared<NullTexture>(std::move(name), image);
    }
    void set_fonts(ports::FontDefinitions) override {}

    // Waits for a repaint request, at most one frame.
    void wait_for_frame() {
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, std::chrono::milliseconds(16), [&] { return requested_; });
        requested_ = false;
    }

private:
    void wake() {
        {
            std::lock_guard lock(mutex_);
            requested_ = true;
        }
        woken_.notify_one();
    }
    std::mutex mutex_;
    std::condition_variable woken_;
    bool requested_ = false;
};

// The 10-minute 1080p test file ($TOLVANEK_BENCH_MEDIA, else the one the
// tests generate).
inline std::filesystem::path long_1080_file() {
    if (const char* file = std::getenv("TOLVANEK_BENCH_MEDIA")) return std::filesystem::absolute(file);
    return std::filesystem::absolute(std::filesystem::path(BENCH_SOURCE_DIR) / ".." / "build" / "test-media" /
                                     "long1080.mp4");
}

// One ffmpeg run by hand: spawn, read all it writes, wait; the bytes read.
inline std::size_t bare_grab(const platform::ProcessSpec& spec) {
    auto child = platform::Child::spawn(spec);
    if (!child) return 0;
    auto pipe = child.value().take_stdout();
    std::vector<char> buffer(1 << 20);
    std::size_t total = 0;
    while (true) {
        auto n = pipe.read(buffer.data(), buffer.size());
        if (n <= 0) break;
        total += std::size_t(n);
    }
    (void)child.value().wait();
    return total;
}

}  // namespace bench_support
