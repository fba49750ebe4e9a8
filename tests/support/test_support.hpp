// Helpers shared by the tests: generated media, the helper programs, a
// temporary folder, and a fake interface context.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "toolkit/context.hpp"

namespace testing_support {

// A file of the generated test media.
std::filesystem::path media(const std::string& name);
// A helper program built beside the tests (fake_tool, …).
std::filesystem::path tool(const std::string& name);
// The real ffmpeg or ffprobe on PATH.
std::filesystem::path real_tool(const std::string& name);

// A fresh folder under the system temporary folder, removed when dropped.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);  // value null unsets
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_old_;
};

// Counts repaint requests; the predicted frame time is 1/60 s.
class FakeContext : public toolkit::Context {
public:
    void request_repaint() override { ++repaints; }
    void request_repaint_after(std::chrono::nanoseconds delay) override {
        ++delayed_repaints;
        last_delay_ns = delay.count();
    }
    std::chrono::nanoseconds predicted_frame_time() const override { return std::chrono::nanoseconds(16'666'667); }

    std::atomic<int> repaints{0};
    std::atomic<int> delayed_repaints{0};
    std::atomic<long long> last_delay_ns{0};
};

}  // namespace testing_support
