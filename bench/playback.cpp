// Real-time playback of a 1080p30 H.264 clip with one audio track, through
// the player as the GUI drives it: a loop that sleeps until the earliest
// repaint request, polls the player and uploads the shown frame. Reports the
// frames dropped and late over 20 s and the CPU time per played second, of
// this process (reader, pacer, loop, mixer) and of the ffmpeg children.
// The clip is made in a temporary folder and deleted afterwards.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include <benchmark/benchmark.h>

#include "engine/preview/frame_numbers.hpp"
#include "engine/preview/player.hpp"

namespace player {

// The clock and frame count of the player, which the lateness figures need.
struct VideoPlayerInside {
    // Binds references to the player's own members, so each read gives the current value. The
    // object must not outlive the player.
    explicit VideoPlayerInside(VideoPlayer& p) : clock(p.clock), received(p.received), clock_base(p.clock_base) {}
    std::optional<Clock::time_point>& clock;
    std::uint64_t& received;
    std::uint64_t& clock_base;
};

}  // namespace player

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Returns true only if ffmpeg was found, started, waited for and ended with success. The null
// stdin keeps it from reading the terminal.
bool run(const std::vector<std::string>& args) {
    auto ffmpeg = platform::find_program("ffmpeg");
    if (!ffmpeg) return false;
    platform::ProcessSpec spec;
    spec.program = ffmpeg->string();
    spec.args = args;
    spec.stdin_mode = platform::Stdio::Null;
    auto child = platform::Child::spawn(spec);
    if (!child) return false;
    auto status = child->wait();
    return status && status->success();
}

// 30 s of bench1080.mp4: a 10 s segment looped, with a separate tone track.
struct Clip {
    fs::path folder;
    fs::path file;
    Clip() {
        // The random number keeps separate runs apart, so one run's cleanup does not delete the
        // clip another is playing.
        folder = fs::temp_directory_path() / ("tolvanek-bench-" + std::to_string(std::random_device()()));
        fs::create_directories(folder);
        auto segment = (folder / "seg1080.mp4").string();
        file = folder / "bench1080.mp4";
        std::vector<std::string> common = {"-hide_banner", "-loglevel", "error", "-y", "-nostdin"};
        auto with = [&](std::vector<std::string> more) {
            more.insert(more.begin(), common.begin(), common.end());
            return more;
        };
        // The looping step needs the segment, so && skips it when the encode fails. Two loops
        // after the first pass give 3 * 10 = 30 s.
        bool made = run(with({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=10", "-c:v", "libx264", "-preset",
                              "veryfast", "-crf", "28", "-g", "60", "-pix_fmt", "yuv420p", segment})) &&
                    run(with({"-stream_loop", "2", "-i", segment, "-f", "lavfi", "-i",
                              "sine=f=440:sample_rate=48000:d=30", "-map", "0:v", "-map", "1:a", "-c:v", "copy",
                              "-c:a", "aac", "-b:a", "96k", "-shortest", file.string()}));
        // An empty path is the sign of failure that BM_Playback1080p30 tests before it starts.
        if (!made) file.clear();
    }
    ~Clip() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// Keeps a copy of every upload, as a GPU upload reads the whole picture.
class CopyTexture : public ports::Texture {
public:
    // Goes through set(), so creating the texture already counts as the first upload and the first
    // frame is not missed in the figures.
    explicit CopyTexture(const ports::Image& image) { set(image); }
    const std::string& name() const override { return name_; }
    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }
    void set(const ports::Image& image) override {
        width_ = image.width;
        height_ = image.height;
        // Frames of one size reuse the buffer after the first, so what remains per upload is the
        // copy, about 8.3 MB for a 1080p RGBA picture.
        pixels_.resize(image.rgba.size());
        std::memcpy(pixels_.data(), image.rgba.data(), image.rgba.size());
        // The playback loop compares this count with the last one it saw to tell that a new frame
        // was shown.
        ++uploads;
    }
    std::uintptr_t id() const override { return 1; }
    std::uint64_t uploads = 0;

private:
    std::string name_ = "video_frame";
    std::uint32_t width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// The toolkit's loop in small: repaint requests set the next wake-up.
class LoopContext : public ports::Context {
public:
    void request_repaint() override { request_repaint_after(0ns); }
    void request_repaint_after(std::chrono::nanoseconds delay) override {
        // Turned into a fixed point in time before waiting for the mutex, so a wait for the lock
        // does not push the wake-up back.
        auto at = Clock::now() + delay;
        {
            std::lock_guard lock(mutex_);
            // The earliest request wins. With one pending in 10 ms, a request for 30 ms changes
            // nothing, while one for 2 ms replaces it.
            if (!next_ || at < *next_) next_ = at;
        }
        // Wakes the loop even if the deadline did not change; wait_for_frame works out its
        // deadline again and goes back to sleep.
        signal_.notify_one();
    }
    std::chrono::nanoseconds predicted_frame_time() const override { return 16'666'667ns; }
    ports::TextureHandle load_texture(std::string, const ports::Image& image) override {
        // The context keeps its own reference, so the playback loop can read the upload count of
        // the texture the player draws into.
        texture = std::make_shared<CopyTexture>(image);
        return texture;
    }
    void set_fonts(ports::FontDefinitions) override {}

    // Waits for the next requested frame, at most until `limit`.
    void wait_for_frame(Clock::time_point limit) {
        std::unique_lock lock(mutex_);
        while (true) {
            // Worked out again on each pass, because a request that arrives during the wait may be
            // earlier than the deadline being slept on. The time check that follows also covers
            // wake-ups without a cause.
            auto until = next_ ? std::min(*next_, limit) : limit;
            if (Clock::now() >= until) break;
            signal_.wait_until(lock, until);
        }
        // Clears the request even when the limit ended the wait. The caller polls the player
        // straight after, and requests made from then on set the next wake-up.
        next_.reset();
    }

    std::shared_ptr<CopyTexture> texture;

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    std::optional<Clock::time_point> next_;
};

// Pulls 1024 frames every 1024 / 48000 s, like a sound card.
class RealTimeOutput final : public ports::AudioOutput {
public:
    // The block holds 2048 samples, which is 1024 stereo frames. The period comes to 21333
    // microseconds in whole numbers.
    RealTimeOutput() {
        thread_ = std::thread([this] {
            std::vector<std::int16_t> block(2048);
            auto next = Clock::now();
            while (!stop_.load()) {
                render(block.data(), block.size());
                // Adding to the previous deadline rather than to the current time keeps render
                // time from piling up as drift. After a slow block sleep_until returns at once, so
                // the thread catches up.
                next += std::chrono::microseconds(1024 * 1'000'000 / 48'000);
                std::this_thread::sleep_until(next);
            }
        });
    }
    // The thread calls render() on this object, so it has to end before the object is taken apart.
    // Joining may take up to about one block, as the flag is read once per round.
    ~RealTimeOutput() override {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Gives user plus system time in seconds since the process began, so callers subtract two
// readings.
double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_Playback1080p30(benchmark::State& state) {
    Clip clip;
    if (clip.file.empty()) {
        state.SkipWithError("could not make the 1080p clip");
        return;
    }
    constexpr double play_seconds = 20;
    for (auto _ : state) {
        auto context = std::make_shared<LoopContext>();
        player::VideoPlayer video;
        player::VideoPlayerInside inside(video);
        // Puts the timed thread in place of a sound device, so the run needs no audio hardware but
        // still consumes sound at the real rate.
        video.open_audio_output = []() -> Result<std::unique_ptr<ports::AudioOutput>, std::string> {
            return std::unique_ptr<ports::AudioOutput>(std::make_unique<RealTimeOutput>());
        };
        video.load(1920, 1080, 30, 30, 0);
        video.set_enabled_audio_streams({0}, clip.file);

        // The ffmpeg runs that made the clip are already in the children's total; subtracting this
        // reading leaves them out.
        double self_before = cpu_seconds(RUSAGE_SELF), children_before = cpu_seconds(RUSAGE_CHILDREN);
        video.play(clip.file, context, 30);
        std::uint64_t shown = 0, late_5ms = 0, late_frame = 0;
        double worst = 0;
        // Ends the loop if playback stalls, for example when the clock never starts. A normal run
        // leaves after about 20 s.
        auto guard = Clock::now() + 60s;
        while (video.state == player::PlayState::Playing && Clock::now() < guard) {
            // The 250 ms limit lets the loop check its end conditions even when nothing asks for a
            // repaint.
            context->wait_for_frame(Clock::now() + 250ms);
            video.set_out_point(30);
            video.poll(context);
            if (context->texture && context->texture->uploads != shown) {
                shown = context->texture->uploads;
                double lateness = 0;
                if (inside.clock) {
                    // The newest frame's place since the clock's base, divided by the frame rate,
                    // is when it was due. With received 31, base 0 and 30 fps it is due at 1.0 s;
                    // shown at 1.012 s it is 12 ms late, which counts as over 5 ms but not as over
                    // a frame (33.3 ms).
                    double due = double(inside.received - 1 - inside.clock_base) / video.fps;
                    lateness = std::chrono::duration<double>(Clock::now() - *inside.clock).count() - due;
                }
                worst = std::max(worst, lateness);
                if (lateness > 0.005) ++late_5ms;
                if (lateness > 1 / video.fps) ++late_frame;
            }
            // Stops at 20 s of a 30 s clip, so reaching the end of the file plays no part in the
            // figures.
            if (inside.clock && Clock::now() - *inside.clock >= std::chrono::duration<double>(play_seconds)) break;
        }
        // Clock and frame count are read before stop_playback(), so they describe the playback and
        // not the shutdown. Without a clock the result is 0, which the per-second counters below
        // check before dividing.
        double played = inside.clock ? std::chrono::duration<double>(Clock::now() - *inside.clock).count() : 0;
        std::uint64_t taken = inside.received;
        video.stop_playback();
        double self_cpu = cpu_seconds(RUSAGE_SELF) - self_before;
        // The killers reap the children; their CPU time counts once they are waited for.
        std::this_thread::sleep_for(500ms);
        double children_cpu = cpu_seconds(RUSAGE_CHILDREN) - children_before;

        state.counters["played_s"] = played;
        state.counters["frames_shown"] = double(shown);
        // Frames received but never uploaded: 600 received and 597 uploaded give 3. A frame still
        // waiting when the loop ended is counted too.
        state.counters["frames_dropped"] = double(taken - shown);
        state.counters["late_over_5ms"] = double(late_5ms);
        state.counters["late_over_a_frame"] = double(late_frame);
        state.counters["worst_late_ms"] = worst * 1000;
        // CPU milliseconds per played second: 5 s of CPU over 20 s played gives 250, a quarter of
        // one core.
        state.counters["player_cpu_ms_per_s"] = played > 0 ? self_cpu / played * 1000 : 0;
        state.counters["ffmpeg_cpu_ms_per_s"] = played > 0 ? children_cpu / played * 1000 : 0;
    }
}

// One iteration already lasts 20 s. The loop mostly sleeps, so wall time is reported rather than
// CPU time.
BENCHMARK(BM_Playback1080p30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
