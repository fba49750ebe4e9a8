// What several benchmarks share: interface contexts (one that draws nothing
// and ignores repaints, one whose repaint requests wake the frame loop), the
// long test file, an ffmpeg run by hand, and a tool run plainly as from a
// terminal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A tool started the way a shell starts it, with nothing of ours in between:
// posix_spawnp of the program (a bare name is looked up on PATH) with the
// arguments, stdin from the null device,
// and its output and errors read as they come, as a terminal reads them.
// The bytes written on stdout; -1 when it did not start or failed.
struct PlainRun {
    long long stdout_bytes = -1;
    long long stderr_bytes = 0;
    bool ok = false;
};

inline PlainRun run_plainly(const std::string& program, const std::vector<std::string>& args) {
    PlainRun result;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]), close(out[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]), close(err[1]);
    if (spawned != 0) {
        close(out[0]), close(err[0]);
        return result;
    }
    std::vector<char> buffer(1 << 16);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    long long counts[2] = {0, 0};
    int open_ends = 2;
    while (open_ends > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                counts[i] += n;
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_ends;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.stdout_bytes = result.ok ? counts[0] : -1;
    result.stderr_bytes = counts[1];
    return result;
}

}  // namespace bench_support
