// The whole program under a private Xvfb server, driven the way a user does
// it: the file and the output folder come through the open dialogs (a fake
// zenity on PATH), two frame sizes are ticked in their window, a text box is
// added through the preview's menu and typed into, IN and OUT are set with
// the keyboard, a track is left out and the other levelled, and the job is
// queued and run with clicks. The outputs are probed with ffprobe and
// decoded. The window is then closed during a second, long run: the program
// ends with status 0, no ffmpeg is left, the settings are saved, and a
// second start exports with them. Click positions come from the layout at
// the fixed 1440 x 1200 window with this clip open; a screenshot of every
// step goes to the build folder.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../preview/children.hpp"
#include "close_window.hpp"
#include "grab_window.hpp"
#include "program_display.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using preview_testing::children_of;
using preview_testing::eventually;
using testing_support::TempDir;
using testing_support::write_file;

const std::string& display_name = testing_support::ProgramDisplay::name;
const pid_t& xvfb_pid = testing_support::ProgramDisplay::server;
using testing_support::program_environment;
using testing_support::wait_for_end;

pid_t start(const std::vector<std::string>& env, const fs::path& errors) {
    int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = testing_support::start_program(env, fd);
    close(fd);
    return pid;
}

// Output of a command run through the shell with the test's display.
std::string run(const std::string& command) {
    std::string text;
    FILE* p = ::popen(("DISPLAY=" + display_name + " " + command + " 2>/dev/null").c_str(), "r");
    if (!p) return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    ::pclose(p);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

bool is_ffmpeg(int pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == "ffmpeg" || name == "ffprobe";
}

bool tools_running(pid_t program) {
    for (int pid : children_of(program))
        if (is_ffmpeg(pid)) return true;
    return false;
}

std::vector<fs::path> files_ending(const fs::path& dir, const std::string& end) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().ends_with(end)) found.push_back(e.path());
    return found;
}

class Driver {
public:
    explicit Driver(std::string window) : window_(std::move(window)) {}
    // Two moves first: the window redraws only on input, so a layout change
    // from the last click shows after the first move.
    void click(int x, int y, int button = 1) {
        run("xdotool mousemove --window " + window_ + " " + std::to_string(x + 1) + " " + std::to_string(y + 1));
        settle();
        run("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y));
        settle();
        // Press and release on separate frames: one frame sees both as no click.
        run("xdotool mousedown " + std::to_string(button));
        std::this_thread::sleep_for(150ms);
        run("xdotool mouseup " + std::to_string(button));
        settle();
    }
    // Wheel notches over a point: button 4 scrolls up, 5 down.
    void wheel(int x, int y, int button, int notches) {
        run("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y));
        settle();
        for (int i = 0; i < notches; ++i) {
            run("xdotool click " + std::to_string(button));
            std::this_thread::sleep_for(150ms);
        }
        settle();
    }
    // Moves the pointer where it shows no hover text.
    void rest() {
        run("xdotool mousemove --window " + window_ + " 700 1180");
        settle();
    }
    void keys(const std::string& names) {
        run("xdotool key --delay 80 " + names);
        settle();
    }
    void type(const std::string& text) {
        run("xdotool type --delay 60 '" + text + "'");
        settle();
    }
    void settle() { std::this_thread::sleep_for(300ms); }
    void shot(const std::string& name) {
        settle();
        EXPECT_TRUE(grab_window(display_name, "Tolvanek", std::string(TEST_TOOLS_DIR) + "/acceptance_" + name + ".png"))
            << name;
    }

private:
    std::string window_;
};


std::string probe(const fs::path& file, const std::string& what) {
    return run("ffprobe -v error " + what + " -of csv=p=0 " + quoted(file));
}

// Raw output of an ffmpeg run (no display needed).
std::vector<std::uint8_t> ffmpeg_bytes(const std::string& args) {
    std::vector<std::uint8_t> bytes;
    FILE* p = ::popen(("ffmpeg -v error " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return bytes;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    ::pclose(p);
    return bytes;
}

// One frame as gray pixels, picked by its number after `filters`.
std::vector<std::uint8_t> gray_frame(const fs::path& file, int number, const std::string& filters) {
    return ffmpeg_bytes("-i " + quoted(file) + " -vf 'select=eq(n\\," + std::to_string(number) + ")" + filters +
                        "' -frames:v 1 -f rawvideo -pix_fmt gray -");
}

struct Ink {
    int inside = 0;   // pixels far from the reference within the box's area
    int outside = 0;  // the same elsewhere
};

// Where an output frame differs strongly from the source frame put through
// the same crop and scale: the text's ink, if it is where the box was put.
Ink ink(const std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& reference, int width, int left,
        int top, int right, int bottom) {
    Ink found;
    if (out.size() != reference.size() || out.empty()) return found;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::abs(int(out[i]) - int(reference[i])) <= 100) continue;
        const int x = int(i % std::size_t(width)), y = int(i / std::size_t(width));
        (x >= left && x < right && y >= top && y < bottom ? found.inside : found.outside)++;
    }
    return found;
}

struct Tone {
    double rms_db = -1000.0;
    double hz = 0.0;
};

// The level and pitch of an output's sound, from its zero crossings.
Tone tone(const fs::path& file) {
    const auto bytes = ffmpeg_bytes("-i " + quoted(file) + " -map 0:a -ac 1 -ar 48000 -f f32le -");
    const std::size_t n = bytes.size() / sizeof(float);
    if (n < 2) return {};
    std::vector<float> s(n);
    std::memcpy(s.data(), bytes.data(), n * sizeof(float));
    double sum = 0.0;
    int crossings = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += double(s[i]) * s[i];
        if (i > 0 && (s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    }
    return {10.0 * std::log10(sum / double(n)), crossings / 2.0 / (double(n) / 48000.0)};
}

std::set<fs::path> files_in(const fs::path& dir) {
    std::set<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) found.insert(e.path());
    return found;
}

// The one file ending in `end` that `before` did not hold.
std::vector<fs::path> new_files(const fs::path& dir, const std::set<fs::path>& before, const std::string& end) {
    std::vector<fs::path> found;
    for (const auto& f : files_in(dir))
        if (!before.contains(f) && f.filename().string().ends_with(end)) found.push_back(f);
    return found;
}

// True once a frame has been drawn with the tool check and its GPU results
// taken: the start-up checks start nothing after that.
bool checks_taken(const fs::path& frame_log) {
    std::ifstream in(frame_log);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last.ends_with(" tools 1 gpu 1");
}

// Starts the program with a frame log, finds its window and waits until the
// start-up checks are over: every result taken and none of their tools still
// running (hang guards only). `settled` says whether that came.
pid_t start_and_wait(std::vector<std::string> env, const fs::path& errors, std::string& window, bool& settled) {
    const fs::path log = fs::path(errors).replace_extension(".frames");
    env.push_back("TOLVANEK_FRAME_LOG=" + log.string());
    settled = false;
    pid_t program = start(env, errors);
    if (program <= 0) return program;
    window = run("xdotool search --sync --name '^Tolvanek$' | head -1");
    settled = eventually([&] { return checks_taken(log) && !tools_running(program); }, 120s);
    return program;
}

// Closes the window and waits for the program; the exit status, or -1.
int close_and_wait(pid_t program) {
    if (!send_close(display_name, "Tolvanek")) return -1;
    int status = wait_for_end(program, 30s);
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string names(const std::vector<int>& pids) {
    std::string text;
    for (int pid : pids) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        text += " " + name + "(" + std::to_string(pid) + ")";
    }
    return text;
}

bool ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || line.find(" Z ", close) == close + 1;
}

// Processes of the program that still run once it has gone. A killed
// ffmpeg that the program did not wait for comes to this process as a
// zombie: it has ended, and is reaped here.
std::vector<int> left_behind() {
    std::vector<int> left;
    eventually(
        [&] {
            left = children_of(getpid());
            std::erase(left, xvfb_pid);
            std::erase_if(left, [](int pid) { return ended(pid) && waitpid(pid, nullptr, WNOHANG) == pid; });
            return left.empty();
        },
        10s);
    return left;
}

// The device's output as SDL's disk driver wrote it: signed 16-bit stereo
// at 48 kHz, as the program opened the device.
std::vector<std::int16_t> captured(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The left channel between the first and the last sample above -54 dBFS:
// what the mix played, without the device's silence around it.
std::vector<float> sounding_left(const std::vector<std::int16_t>& samples) {
    std::vector<float> left;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) left.push_back(float(samples[i]) / 32768.0f);
    auto loud = [](float v) { return std::fabs(v) > 1.0f / 512; };
    const auto first = std::find_if(left.begin(), left.end(), loud);
    const auto last = std::find_if(left.rbegin(), left.rend(), loud).base();
    if (first >= last) return {};
    return {first, last};
}

// The amplitude of the `hz` component over whole seconds of `x` (Goertzel),
// in dB of full scale.
double tone_db(const std::vector<float>& x, double hz) {
    const std::size_t n = x.size() / 48000 * 48000;
    if (n == 0) return -1000.0;
    const double w = 2.0 * M_PI * hz / 48000.0, coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0);
    return 20.0 * std::log10(2.0 * std::sqrt(power) / double(n) + 1e-12);
}

// Pixels of a live meter's green (a level between -90 and -6 dBFS) in a
// window box; the held and unknown readings are drawn in other colours.
int live_meter_pixels(const WindowPixels& picture, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom && y < picture.height; ++y)
        for (int x = left; x < right && x < picture.width; ++x) {
            const std::uint8_t* p = &picture.rgb[(std::size_t(y) * picture.width + x) * 3];
            if (std::abs(p[0] - 80) <= 8 && std::abs(p[1] - 210) <= 8 && std::abs(p[2] - 100) <= 8) ++count;
        }
    return count;
}

TEST(WholeProgram, FromOpeningToExportAndClosingDuringARun) {
    TempDir dir;
    const fs::path clip = testing_support::media("two_tracks.mkv");
    const fs::path out = dir / "out";
    fs::create_directories(dir / "bin");
    fs::create_directories(out);
    // The folder dialog gets the output folder, the file dialog the clip.
    write_file(dir / "bin" / "zenity", "#!/bin/sh\ncase \"$*\" in\n  *--directory*) echo '" + out.string() +
                                           "' ;;\n  *) echo '" + clip.string() + "' ;;\nesac\n");
    fs::permissions(dir / "bin" / "zenity", fs::perms::owner_all);
    const fs::path config = dir / "Tolvanek" / "config.json";
    const auto env = program_environment({"DISPLAY=" + display_name, "SDL_VIDEODRIVER=x11", "APPDATA=" + dir.path().string(),
                                  "PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH")});
    std::string window;
    bool settled = false;
    pid_t program = start_and_wait(env, dir / "errors.txt", window, settled);
    ASSERT_GT(program, 0);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(settled) << "the start-up checks did not end";
    ASSERT_FALSE(tools_running(program));
    Driver d(window);
    d.shot("0_started");

    d.click(40, 16);  // Open file…
    d.rest();
    d.shot("1_opened");

    // The built-in sizes: tick 16:9 and 1:1, untick Source.
    d.click(1140, 21);  // Frame sizes…
    d.click(85, 294);   // 16:9 YouTube
    d.wheel(300, 250, 5, 3);
    d.click(85, 358);  // 1:1 Square
    d.wheel(300, 250, 4, 5);
    d.click(85, 165);  // Source
    d.shot("2_frame_sizes");
    d.click(608, 69);  // close the window
    d.click(501, 21);  // the output folder's button

    // A text box in the middle of the picture.
    d.click(856, 323, 3);
    d.click(909, 338);  // Add text here
    d.type("TOLVANEK");
    d.shot("3_text");
    d.click(368, 69);  // close the Text window: the box stays

    // 25 fps: IN at frame 3, OUT after frame 13.
    d.keys("Right Right Right ctrl+Left");
    d.keys("Right Right Right Right Right Right Right Right Right Right ctrl+Right");
    d.click(17, 451);   // Track 0 (Dialogue) off
    d.click(137, 520);  // Track 1's Level…
    d.click(120, 562);  // … Loudnorm (static)
    d.click(1275, 623);  // Filmstrip off
    d.rest();
    d.shot("4_edited");

    d.click(49, 698);  // Add to queue
    // The queue panel grows by a row per output over the next frames.
    std::this_thread::sleep_for(1s);
    d.click(1407, 1060);  // Run all
    const bool done = eventually(
        [&] {
            return files_ending(out, "_16x9.mp4").size() == 1 && files_ending(out, "_1x1.mp4").size() == 1 &&
                   !tools_running(program);
        },
        90s);
    d.rest();
    d.shot("5_done");
    ASSERT_TRUE(done);

    struct Output {
        const char* tag;
        int width, height;
        const char* crop;  // of the 320 x 240 source, as the size's frame takes it
    };
    for (const Output& o : {Output{"_16x9.mp4", 1920, 1080, "crop=320:180:0:30"},
                            Output{"_1x1.mp4", 1080, 1080, "crop=240:240:40:0"}}) {
        SCOPED_TRACE(o.tag);
        const fs::path file = files_ending(out, o.tag).at(0);
        EXPECT_EQ(probe(file, "-select_streams v:0 -show_entries stream=width,height"),
                  std::to_string(o.width) + "," + std::to_string(o.height));
        EXPECT_EQ(probe(file, "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames"), "11");
        EXPECT_EQ(probe(file, "-select_streams a -show_entries stream=codec_name,channels"), "opus,1");
        // Only Music (660 Hz; Dialogue is 440 Hz), levelled to -24 LUFS:
        // its tone is at -21 dBFS in the source.
        const Tone t = tone(file);
        EXPECT_NEAR(t.hz, 660.0, 15.0);
        EXPECT_GT(t.rms_db, -25.0);
        EXPECT_LT(t.rms_db, -22.5);
        // The text sits in the middle of the frame; output frame 5 is
        // source frame 8.
        const auto frame = gray_frame(file, 5, "");
        const auto reference = gray_frame(clip, 8,
                                          "," + std::string(o.crop) + ",scale=" + std::to_string(o.width) + ":" +
                                              std::to_string(o.height) + ":flags=lanczos");
        ASSERT_EQ(frame.size(), std::size_t(o.width) * std::size_t(o.height));
        const Ink found = ink(frame, reference, o.width, o.width / 2 - 300, o.height / 2 - 80, o.width / 2 + 300,
                              o.height / 2 + 80);
        EXPECT_GT(found.inside, 2000);
        EXPECT_LT(found.outside, found.inside / 20);
    }

    // A second, long run: OUT at the end, queued and started; the window is
    // closed while ffmpeg runs.
    d.click(569, 708);  // End:
    d.keys("ctrl+a");
    d.type("00:01:30.000");
    d.keys("Return");
    d.click(49, 698);  // Add to queue
    std::this_thread::sleep_for(1s);
    d.click(1407, 1003);  // Run all, above the two new rows
    const bool running = eventually(
        [&] {
            const auto files = files_in(out);
            return tools_running(program) && std::any_of(files.begin(), files.end(), [](const fs::path& f) {
                       return f.filename().string().find("_000130_") != std::string::npos;
                   });
        },
        30s);
    d.shot("6_long_run");
    ASSERT_TRUE(running);
    EXPECT_EQ(close_and_wait(program), 0);
    const auto left = left_behind();
    EXPECT_TRUE(left.empty()) << "outlived the program:" << names(left);

    std::ifstream saved_file(config);
    const auto saved = nlohmann::json::parse(saved_file, nullptr, false);
    ASSERT_FALSE(saved.is_discarded());
    EXPECT_EQ(saved.value("output_dir", ""), out.string());
    EXPECT_EQ(saved.value("show_filmstrip", true), false);
    std::vector<std::string> ticked;
    for (const auto& v : saved.value("frame_variants", nlohmann::json::array()))
        if (v.value("enabled", false)) ticked.push_back(v.value("suffix", ""));
    EXPECT_EQ(ticked, (std::vector<std::string>{"16x9", "1x1"}));

    // A second start exports with them: both sizes land in the folder.
    program = start_and_wait(env, dir / "errors2.txt", window, settled);
    ASSERT_GT(program, 0);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(settled) << "the start-up checks did not end";
    Driver again(window);
    again.click(40, 16);
    again.rest();
    // IN at frame 2, OUT after frame 6.
    again.keys("Right Right ctrl+Left Right Right Right Right ctrl+Right");
    again.shot("7_second_start");
    const auto before = files_in(out);
    again.click(49, 863);  // Add to queue, below both tracks' settings
    std::this_thread::sleep_for(1s);
    again.click(1407, 1060);  // Run all
    const bool again_done = eventually(
        [&] {
            return new_files(out, before, "_16x9.mp4").size() == 1 && new_files(out, before, "_1x1.mp4").size() == 1 &&
                   !tools_running(program);
        },
        60s);
    again.rest();
    again.shot("8_second_done");
    ASSERT_TRUE(again_done);
    for (const auto& [tag, size] : {std::pair{"_16x9.mp4", "1920,1080"}, std::pair{"_1x1.mp4", "1080,1080"}}) {
        const fs::path file = new_files(out, before, tag).at(0);
        EXPECT_EQ(probe(file, "-select_streams v:0 -show_entries stream=width,height"), size) << tag;
        EXPECT_EQ(probe(file, "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames"), "5") << tag;
    }

    EXPECT_EQ(close_and_wait(program), 0);
    const auto left_again = left_behind();
    EXPECT_TRUE(left_again.empty()) << "outlived the program:" << names(left_again);
    EXPECT_FALSE(fs::exists(dir / "Tolvanek" / "crash.log"));
}

// The preview is heard: a clip of three tones (300, 1000 and 2500 Hz, one a
// track) plays with the middle track unticked, through SDL's disk driver.
// The capture holds the two ticked tones at their level and not the third,
// and both ticked tracks' meters read a live level while it plays.
TEST(WholeProgram, PlaysTheTickedTracksThroughTheDeviceAndMetersThem) {
    TempDir dir;
    const fs::path clip = testing_support::media("three_tones.mkv");
    fs::create_directories(dir / "bin");
    write_file(dir / "bin" / "zenity", "#!/bin/sh\necho '" + clip.string() + "'\n");
    fs::permissions(dir / "bin" / "zenity", fs::perms::owner_all);
    const fs::path capture = dir / "device.raw";
    const auto env = program_environment({"DISPLAY=" + display_name, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                                          "SDL_DISKAUDIOFILE=" + capture.string(), "APPDATA=" + dir.path().string(),
                                          "PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH")});
    std::string window;
    bool settled = false;
    pid_t program = start_and_wait(env, dir / "errors.txt", window, settled);
    ASSERT_GT(program, 0);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(settled) << "the start-up checks did not end";
    Driver d(window);
    d.click(40, 16);   // Open file…
    d.click(17, 612);  // Track 1 (Middle) off
    d.rest();
    d.shot("sound_0_unticked");
    EXPECT_FALSE(fs::exists(capture)) << "the device opens when playback starts";

    d.click(327, 588);  // Play
    // The meters of Low and High, the High block moved up under Middle's row.
    int low = 0, high = 0;
    const bool metered = eventually(
        [&] {
            const WindowPixels picture = window_pixels(display_name, "Tolvanek");
            if (picture.empty()) return false;
            low = live_meter_pixels(picture, 160, 465, 280, 487);
            high = live_meter_pixels(picture, 160, 649, 280, 671);
            return low > 20 && high > 20;
        },
        30s);
    d.shot("sound_1_playing");
    EXPECT_TRUE(metered) << "live meter pixels: Low " << low << ", High " << high;
    const bool heard = eventually([&] { return sounding_left(captured(capture)).size() > 3 * 48000; }, 30s);
    d.click(327, 588);  // Pause
    d.rest();
    d.shot("sound_2_paused");
    ASSERT_TRUE(heard) << "less than 3 s of sound captured";

    EXPECT_EQ(close_and_wait(program), 0);
    const auto left = left_behind();
    EXPECT_TRUE(left.empty()) << "outlived the program:" << names(left);

    // Each mono track reaches both sides 3 dB down: a 1/8 sine at -21.1 dBFS.
    const auto mix = sounding_left(captured(capture));
    EXPECT_NEAR(tone_db(mix, 300), -21.1, 1.0) << "Low";
    EXPECT_NEAR(tone_db(mix, 2500), -21.1, 1.0) << "High";
    EXPECT_LT(tone_db(mix, 1000), -80.0) << "Middle is unticked";
}

}  // namespace
