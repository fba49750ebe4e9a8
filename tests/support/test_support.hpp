// Helpers shared by the tests: generated media, the helper programs, a
// temporary folder, and a fake interface context.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/media/media.hpp"
#include "engine/ports/gui_context.hpp"
#include "platform/path.hpp"
#include "platform/process.hpp"

namespace testing_support {

// A file of the generated test media.
std::filesystem::path media(const std::string& name);
// A helper program built beside the tests (fake_tool, …).
std::filesystem::path tool(const std::string& name);
// The real ffmpeg or ffprobe on PATH.
std::filesystem::path real_tool(const std::string& name);
// Runs the real ffmpeg or ffprobe with `args`; the guard only stops a hang.
// A tool that did not run to its end fails the test, and gives status -1
// with the reason as its standard error.
media::ToolOutput run_tool(const std::string& name, std::vector<std::string> args,
                           std::chrono::seconds hang_guard = std::chrono::seconds(120));

// A fresh folder under the system temporary folder, removed when dropped.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The name is UTF-8 (Windows would read a plain string in its ANSI code page).
    std::filesystem::path operator/(const std::string& name) const { return path_ / platform::path_from_utf8(name); }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A pipe whose write end a thread of its own fills with `bytes`, then closes;
// the read end.
platform::Pipe pipe_with(std::string bytes);

// Whether the process with this id still runs (POSIX: a zombie counts as
// running), and a forceful end for it; for processes a test left behind.
bool process_running(long long pid);
void kill_process(long long pid);

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);  // value null unsets
    ScopedEnv(const char* name, const std::filesystem::path& value);  // the path as UTF-8
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_old_;
};

// A texture that keeps its pixels for inspection.
class FakeTexture : public ports::Texture {
public:
    FakeTexture(std::string name, const ports::Image& image) : name_(std::move(name)) { set(image); }
    const std::string& name() const override { return name_; }
    std::uint32_t width() const override { return image_.width; }
    std::uint32_t height() const override { return image_.height; }
    void set(const ports::Image& image) override {
        image_ = image;
        ++uploads;
    }
    std::uintptr_t id() const override { return reinterpret_cast<std::uintptr_t>(this); }
    const ports::Image& image() const { return image_; }
    int uploads = 0;

private:
    std::string name_;
    ports::Image image_;
};

// Counts repaint requests; the predicted frame time is 1/60 s. Keeps track of
// the textures it made and the last font definitions.
class FakeContext : public ports::Context {
public:
    ports::TextureHandle load_texture(std::string name, const ports::Image& image) override {
        auto texture = std::make_shared<FakeTexture>(std::move(name), image);
        std::lock_guard lock(mutex_);
        textures_.push_back(texture);
        return texture;
    }
    void set_fonts(ports::FontDefinitions definitions) override {
        std::lock_guard lock(mutex_);
        fonts_ = std::move(definitions);
    }
    // Textures made so far that still have a handle.
    std::vector<std::shared_ptr<FakeTexture>> live_textures() const {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<FakeTexture>> live;
        for (const auto& weak : textures_)
            if (auto texture = weak.lock()) live.push_back(texture);
        return live;
    }
    std::size_t textures_made() const {
        std::lock_guard lock(mutex_);
        return textures_.size();
    }
    std::optional<ports::FontDefinitions> fonts() const {
        std::lock_guard lock(mutex_);
        return fonts_;
    }

    void request_repaint() override { ++repaints; }
    void request_repaint_after(std::chrono::nanoseconds delay) override {
        ++delayed_repaints;
        last_delay_ns = delay.count();
    }
    std::chrono::nanoseconds predicted_frame_time() const override { return std::chrono::nanoseconds(16'666'667); }

    std::atomic<int> repaints{0};
    std::atomic<int> delayed_repaints{0};
    std::atomic<long long> last_delay_ns{0};

private:
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<FakeTexture>> textures_;
    std::optional<ports::FontDefinitions> fonts_;
};

}  // namespace testing_support
