// The program under the test's Xvfb, driven the way a hand does it: the
// pointer moves through XTest (xte), so the window sees hovering and drags
// as well as clicks, and every step waits for the frames it causes (the
// frame log falls quiet). Positions come from the screenshots: markers by
// their colours, a frame size's wireframe by its palette colour, the text
// by its ink, the left panel's edge by its line.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../preview/children.hpp"
#include "close_window.hpp"
#include "grab_window.hpp"
#include "program_display.hpp"
#include "test_support.hpp"

namespace hand {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Rgb = std::array<int, 3>;

struct Point {
    int x = 0, y = 0;
};

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right and bottom exclusive
    bool empty() const { return right < 0; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    Point centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
    void add(int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
};

struct Shot {
    WindowPixels pixels;
    bool empty() const { return pixels.empty(); }
    int width() const { return pixels.width; }
    int height() const { return pixels.height; }
    Rgb at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(pixels.width) + std::size_t(x)) * 3;
        return {pixels.rgb[i], pixels.rgb[i + 1], pixels.rgb[i + 2]};
    }
};

inline bool near(const Rgb& p, const Rgb& c, int tolerance) {
    return std::abs(p[0] - c[0]) <= tolerance && std::abs(p[1] - c[1]) <= tolerance &&
           std::abs(p[2] - c[2]) <= tolerance;
}

// The pixels of a region that pass `lit`, as their bounding box.
template <typename Lit>
Box box_of(const Shot& s, Box region, Lit lit) {
    Box found;
    region.left = std::max(region.left, 0);
    region.top = std::max(region.top, 0);
    region.right = std::min(region.right, s.width());
    region.bottom = std::min(region.bottom, s.height());
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            if (lit(s.at(x, y))) found.add(x, y);
    return found;
}

inline Box whole(const Shot& s) { return {0, 0, s.width(), s.height()}; }

// The column holding the longest vertical run of a colour, at least `least`
// tall: a marker's or the playhead's line.
struct Column {
    int x = -1, top = 0, bottom = 0;
};
inline std::optional<Column> longest_column(const Shot& s, const Rgb& colour, int least, Box region = {}) {
    if (region.empty()) region = whole(s);
    region.left = std::max(region.left, 0);
    region.top = std::max(region.top, 0);
    region.right = std::min(region.right, s.width());
    region.bottom = std::min(region.bottom, s.height());
    Column best;
    int best_length = least - 1;
    for (int x = region.left; x < region.right; ++x) {
        int run = 0;
        for (int y = region.top; y <= region.bottom; ++y) {
            if (y < region.bottom && near(s.at(x, y), colour, 12)) {
                ++run;
                continue;
            }
            if (run > best_length) {
                best_length = run;
                best = {x, y - run, y};
            }
            run = 0;
        }
    }
    if (best.x < 0) return std::nullopt;
    return best;
}

// The colours the timeline draws its markers in.
inline constexpr Rgb in_green{80, 210, 100};
inline constexpr Rgb out_red{220, 80, 80};
inline constexpr Rgb playhead_yellow{255, 220, 60};
inline constexpr Rgb selection_blue{55, 120, 210};

// The timeline's bar as the screenshot shows it, from IN to OUT: for a file
// just opened, time 0 to its duration.
struct Bar {
    int start = 0, end = 0, y = 0;  // x at time 0 and at the duration; the markers' middle
    int at(double fraction) const { return start + int(std::lround(fraction * (end - start))); }
    // Around the markers' lines.
    Box strip() const { return {start - 30, y - 60, end + 30, y + 40}; }
};

// A marker's line inside the bar (at either end the bar's edge hides it).
inline std::optional<Column> marker_line(const Shot& s, const Rgb& colour, Box region = {}) {
    return longest_column(s, colour, 30, region);
}

// The selection's band under the filmstrip: its longest run of the
// selection colour, IN to OUT.
struct Band {
    int left = 0, right = 0, y = 0;  // right inclusive; the band's first row
};
inline std::optional<Band> selection_band(const Shot& s, Box region = {}) {
    if (region.empty()) region = whole(s);
    Band best;
    int best_length = 0;
    for (int y = std::max(region.top, 0); y < std::min(region.bottom, s.height()); ++y) {
        int run = 0;
        for (int x = std::max(region.left, 0); x <= std::min(region.right, s.width()); ++x) {
            if (x < std::min(region.right, s.width()) && near(s.at(x, y), selection_blue, 12)) {
                ++run;
                continue;
            }
            if (run > best_length) {
                best_length = run;
                best = {x - run, x - 1, y};
            }
            run = 0;
        }
    }
    if (best_length < 100) return std::nullopt;
    return best;
}

inline std::optional<Bar> bar_of(const Shot& s) {
    const auto band = selection_band(s);
    if (!band || band->right - band->left < 300) return std::nullopt;
    // The strip's outline runs along its top in the same colour: its middle
    // is where the markers' diamonds sit.
    std::vector<int> tops;
    for (int k = 1; k <= 9; ++k) {
        const int x = band->left + (band->right - band->left) * k / 10;
        for (int y = band->y - 8; y > std::max(band->y - 200, 0); --y)
            if (near(s.at(x, y), selection_blue, 12)) {
                tops.push_back(y);
                break;
            }
    }
    if (tops.size() < 5) return std::nullopt;
    std::nth_element(tops.begin(), tops.begin() + tops.size() / 2, tops.end());
    return Bar{band->left, band->right, (tops[tops.size() / 2] + band->y) / 2};
}

// Waits for a condition on the screen, taking a screenshot every 100 ms.
template <typename Check>
bool screen_shows(Check check, std::chrono::seconds guard = 30s) {
    return preview_testing::eventually(
        [&] {
            if (check()) return true;
            std::this_thread::sleep_for(100ms);
            return false;
        },
        guard);
}

// Output of a command through the shell on the test's display.
inline std::string run(const std::string& command) {
    std::string text;
    FILE* p = ::popen(("DISPLAY=" + testing_support::ProgramDisplay::name + " " + command + " 2>/dev/null").c_str(), "r");
    if (!p) return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    ::pclose(p);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// One run of the program with its own data folder. `clip` is what the open
// dialog (a stand-in zenity) answers; `config` the settings file it starts with.
class Program {
public:
    explicit Program(const fs::path& clip = {}, const std::string& config = "") {
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "Tolvanek");
        if (!config.empty()) testing_support::write_file(config_path(), config);
        testing_support::write_file(dir_ / "bin" / "zenity", "#!/bin/sh\necho '" + clip.string() + "'\n");
        fs::permissions(dir_ / "bin" / "zenity", fs::perms::owner_all);
        const auto env = testing_support::program_environment(
            {"DISPLAY=" + testing_support::ProgramDisplay::name, "SDL_VIDEODRIVER=x11",
             "APPDATA=" + dir_.path().string(), "TOLVANEK_FRAME_LOG=" + log_path().string(),
             "PATH=" + (dir_ / "bin").string() + ":" + std::getenv("PATH")});
        const fs::path errors = dir_ / "errors.txt";
        int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = testing_support::start_program(env, fd);
        ::close(fd);
        if (pid_ <= 0) return;
        window_ = run("timeout 60 xdotool search --sync --name '^Tolvanek$' | head -1");
        // The tool check's test encodes end first, then the window is at rest.
        preview_testing::eventually([&] { return frames() > 0; }, 60s);
        preview_testing::eventually([&] { return preview_testing::children_of(pid_).empty(); }, 60s);
        locate();
        settle();
    }
    ~Program() {
        if (pid_ <= 0) return;
        send_close(testing_support::ProgramDisplay::name, "Tolvanek");
        testing_support::wait_for_end(pid_, 30s);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0 && !window_.empty(); }
    fs::path config_path() const { return dir_ / "Tolvanek" / "config.json"; }
    fs::path log_path() const { return dir_ / "frames.log"; }

    // The frames drawn so far.
    std::size_t frames() const {
        std::ifstream log(log_path());
        std::size_t n = 0;
        std::string line;
        while (std::getline(log, line)) ++n;
        return n;
    }
    // Waits until the window has drawn two frames since the call (the input
    // before it was seen), or none for 400 ms (it drew all it had to).
    void settle() const {
        const auto give_up = std::chrono::steady_clock::now() + 20s;
        const std::size_t before = frames();
        std::size_t seen = before;
        auto quiet_since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(30ms);
            const std::size_t now = frames();
            if (now >= before + 2) return;
            if (now != seen) {
                seen = now;
                quiet_since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - quiet_since > 400ms) {
                return;
            }
        }
    }

    // Waits until the window has drawn nothing for a second.
    void idle() const {
        std::size_t seen = frames();
        preview_testing::eventually(
            [&] {
                std::this_thread::sleep_for(1s);
                const std::size_t now = frames();
                const bool quiet = now == seen;
                seen = now;
                return quiet;
            },
            30s);
    }

    // The window's own coordinates, moved by XTest.
    void move(Point p) const {
        xte("mousemove " + std::to_string(origin_.x + p.x) + " " + std::to_string(origin_.y + p.y));
        settle();
    }
    // Rests the pointer somewhere, then on the point: the move itself is
    // what the window sees.
    void hover(Point p) const {
        move({p.x + 3, p.y + 3});
        move(p);
    }
    void press(int button = 1) const {
        xte("mousedown " + std::to_string(button));
        settle();
    }
    void release(int button = 1) const {
        xte("mouseup " + std::to_string(button));
        settle();
    }
    // Press and release on separate frames, as a hand clicks.
    void click(Point p, int button = 1) const {
        hover(p);
        xte("mousedown " + std::to_string(button));
        std::this_thread::sleep_for(150ms);
        xte("mouseup " + std::to_string(button));
        settle();
    }
    // A click whose release is followed at once by typing, as a hand that
    // starts typing the moment it lets go.
    void click_and_type(Point p, const std::string& text) const {
        hover(p);
        xte("mousedown 1");
        std::this_thread::sleep_for(150ms);
        run("xte 'mouseup 1' 'str " + text + "'");
        settle();
    }
    // Press and release in one go, with no pause between.
    void tap(Point p) const {
        hover(p);
        xte("mouseclick 1");
    }
    // Press at `from`, travel to `to` in steps, release there.
    void drag(Point from, Point to, int steps = 12) const {
        hover(from);
        press();
        for (int i = 1; i <= steps; ++i) {
            const int x = from.x + (to.x - from.x) * i / steps, y = from.y + (to.y - from.y) * i / steps;
            xte("mousemove " + std::to_string(origin_.x + x) + " " + std::to_string(origin_.y + y));
            std::this_thread::sleep_for(40ms);
        }
        settle();
        release();
    }
    void wheel(Point p, int button, int notches) const {
        hover(p);
        for (int i = 0; i < notches; ++i) {
            xte("mouseclick " + std::to_string(button));
            std::this_thread::sleep_for(100ms);
        }
        settle();
    }
    void type(const std::string& text) const {
        run("xdotool type --delay 60 '" + text + "'");
        settle();
    }
    void resize(int width, int height) {
        run("xdotool windowsize " + window_ + " " + std::to_string(width) + " " + std::to_string(height));
        settle();
        locate();
    }

    Shot shot() const { return Shot{window_pixels(testing_support::ProgramDisplay::name, "Tolvanek")}; }
    // Saved into the build folder to be looked at.
    void save(const std::string& name) const {
        grab_window(testing_support::ProgramDisplay::name, "Tolvanek",
                    std::string(TEST_TOOLS_DIR) + "/hand_" + name + ".png");
    }

    // The Open button, then the clip's timeline on the screen once the
    // layout has settled (the same in two screenshots 300 ms apart).
    std::optional<Bar> open_clip() const {
        click({40, 16});
        std::optional<Bar> bar, last;
        screen_shows([&] {
            last = bar;
            std::this_thread::sleep_for(200ms);
            bar = bar_of(shot());
            return bar && last && bar->start == last->start && bar->end == last->end && bar->y == last->y;
        });
        if (!bar) save("no_timeline");
        return bar;
    }

    // The settings file as last saved; null when absent or unreadable.
    nlohmann::json settings() const {
        std::ifstream file(config_path());
        auto parsed = nlohmann::json::parse(file, nullptr, false);
        return parsed.is_discarded() ? nlohmann::json() : parsed;
    }

private:
    void xte(const std::string& command) const { run("xte '" + command + "'"); }
    void locate() {
        const std::string geometry = run("xdotool getwindowgeometry --shell " + window_);
        auto value = [&](const std::string& key) {
            const auto at = geometry.find(key + "=");
            return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + key.size() + 1);
        };
        origin_ = {value("X"), value("Y")};
    }

    testing_support::TempDir dir_;
    pid_t pid_ = -1;
    std::string window_;
    Point origin_;
};

}  // namespace hand
