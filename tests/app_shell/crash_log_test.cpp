// The crash log: entries written by failing worker threads, the time text,
// and the window icon's padding.
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <set>
#include <filesystem>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include <pthread.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shell/crash_log.hpp"
#include "app/shell/icon.hpp"
#include "child_faults.hpp"
#include "platform/crash.hpp"
#include "platform/thread.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

// Checks the text of crash-log entries by making threads and child processes fail and then reading
// the log file back. The helpers cut a log into entries and take the thread name out of each
// header, so tests can count entries and match each to its thread. Failures that a worker survives
// run in the test process; fatal signals and std::terminate need a child process, because they end
// the one they happen in. The remaining tests check the time text of the headers and how the
// window icon is decoded and centred in a square.
struct UtcCase {
    std::uint64_t secs;
    const char* text;
};

TEST(Utc, CalendarDatesOfUnixSeconds) {
    // The dates sit on both sides of midnight at the end of February. From 951782400 to 951868800
    // is 86400 seconds, exactly the one day that 29 February 2000 takes; in 2100 a single second
    // leads from the 28th to 1 March.
    const UtcCase cases[] = {
        {0, "1970-01-01 00:00:00 UTC"},
        {951782400 - 1, "2000-02-28 23:59:59 UTC"},
        {951868800 - 1, "2000-02-29 23:59:59 UTC"},  // 2000 is a leap century
        {951868800, "2000-03-01 00:00:00 UTC"},
        {1709251199, "2024-02-29 23:59:59 UTC"},
        {4107542400, "2100-03-01 00:00:00 UTC"},  // 2100 is not: 28 February is followed by 1 March
        {4107542400 - 1, "2100-02-28 23:59:59 UTC"},
        {253402300799, "9999-12-31 23:59:59 UTC"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::shell::utc(c.secs), c.text) << c.secs;
}

// The entries of a log, each from its "---- " to the next.
std::vector<std::string> entries(const std::string& log) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = log.find("---- ", at)) != std::string::npos) {
        // Later entries count only at the start of a line, so dashes inside a message do not split
        // it. In "---- a\n---- b\n" the break is found at 6, the first entry is the 7 characters
        // up to and including it, and the search goes on at 7.
        std::size_t next = log.find("\n---- ", at);
        out.push_back(log.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return out;
}

// The one group is the thread name. The version must agree with app::shell::program_text, which
// the fixture installs.
const std::regex first_line(
    R"(---- \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC \(unix \d+\), tolvanek 1\.0\.0, thread '([^']*)'\n)");

std::string thread_of(const std::string& entry) {
    std::smatch m;
    // The match has to begin at the entry's first character, so a header further down does not
    // count. A bad header gives a text that equals no thread name, and the comparison then fails
    // with a readable message.
    if (!std::regex_search(entry, m, first_line, std::regex_constants::match_continuous)) return "<no header>";
    return m[1];
}

class CrashLog : public ::testing::Test {
protected:
    // Each test installs the handler anew with a path in its own folder, so entries of earlier
    // tests do not count.
    void SetUp() override { platform::crash::install(dir / "crash.log", std::string(app::shell::program_text)); }
    // The log may not exist before the first failure; that reads as empty rather than as an error.
    std::string log() const { return fs::exists(dir / "crash.log") ? read_file(dir / "crash.log") : ""; }
    TempDir dir;
};

struct ThreadCase {
    const char* name;      // given to spawn
    const char* expected;  // in the entry
};

TEST_F(CrashLog, AThrowingWorkerWritesOneEntryNamingItsThread) {
    // Linux keeps at most 15 characters of a thread name, so the long one can only come out whole
    // if spawn remembers it itself.
    const ThreadCase cases[] = {{"frame pacer", "frame pacer"},
                                {"", "unnamed"},
                                {"a name longer than the system keeps", "a name longer than the system keeps"}};
    std::size_t written = 0;
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // The exception does not end the program, and join returns normally. It also makes sure
        // the entry is complete before the log is read.
        platform::spawn(c.name, [] { throw std::runtime_error("decoder went away"); }).join();
        std::string printed = testing::internal::GetCapturedStderr();
        auto all = entries(log());
        // The count grows by one per case, which shows that entries are appended and that one
        // failure does not write two.
        ASSERT_EQ(all.size(), ++written) << c.name;
        const std::string& entry = all.back();
        EXPECT_EQ(thread_of(entry), c.expected);
        EXPECT_THAT(entry, testing::HasSubstr("'\nexception: decoder went away\n"));
        EXPECT_THAT(entry, testing::EndsWith("\n"));
        // The failure is still reported as before.
        EXPECT_THAT(printed, testing::HasSubstr("decoder went away")) << c.name;
    }
}

TEST_F(CrashLog, AThreadNamedOutsideSpawnIsKnownByItsSystemName) {
    // A bare std::thread bypasses spawn, so only the system knows the name; its 11 characters fit
    // the limit. The entry is asked for directly, since an exception leaving this thread would end
    // the test program.
    std::thread([] {
        pthread_setname_np(pthread_self(), "frame pacer");
        testing::internal::CaptureStderr();
        platform::crash::report("exception: late frame");
        testing::internal::GetCapturedStderr();
    }).join();
    auto all = entries(log());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(thread_of(all[0]), "frame pacer");
}

TEST_F(CrashLog, TwoThreadsFailingAtOnceGiveTwoWholeEntries) {
    // Both threads meet before either throws. A mutex and a condition rather
    // than std::barrier: the one of mingw's libstdc++ 12 can leave a thread
    // waiting for good (seen under Wine every time).
    std::mutex mutex;
    std::condition_variable met;
    int arrived = 0;
    auto meet = [&] {
        std::unique_lock lock(mutex);
        if (++arrived == 2) met.notify_all();
        // The condition is checked under the lock, so the second thread passes at once and a
        // wake-up without cause does not let the first one through early.
        met.wait(lock, [&] { return arrived == 2; });
    };
    // The returned body refers to the local meet and, through it, to the mutex. That holds only
    // because both threads are joined before the test returns.
    auto fail = [&meet](const char* what) {
        return [&meet, what] {
            meet();
            throw std::runtime_error(what);
        };
    };
    // Captured once around both threads, as GoogleTest allows a single stderr capture at a time
    // for the whole process.
    testing::internal::CaptureStderr();
    auto a = platform::spawn("worker a", fail("first failure"));
    auto b = platform::spawn("worker b", fail("second failure"));
    a.join();
    b.join();
    testing::internal::GetCapturedStderr();
    auto all = entries(log());
    ASSERT_EQ(all.size(), 2u);
    // Either thread may write first, so names are collected in a set and each message is matched
    // to the thread in its own header.
    std::set<std::string> threads;
    for (const auto& entry : all) {
        threads.insert(thread_of(entry));
        std::string expected = thread_of(entry) == "worker a" ? "first failure" : "second failure";
        EXPECT_THAT(entry, testing::HasSubstr("'\nexception: " + expected + "\n"));
        EXPECT_THAT(entry, testing::EndsWith("\n"));
    }
    EXPECT_EQ(threads, (std::set<std::string>{"worker a", "worker b"}));
}

TEST(CrashLogFaults, ReadOnlyDataFolderStillReportsAndWritesNothing) {
    TempDir dir;
    fs::path folder = dir / "data";
    fs::create_directory(folder);
    int status = testing_support::run_in_child([&] {
        if (!testing_support::make_read_only(folder)) return 2;
        platform::crash::install(folder / "crash.log", "tolvanek 1.0.0");
        testing::internal::CaptureStderr();
        platform::spawn("frame pacer", [] { throw std::runtime_error("gone"); }).join();
        std::string printed = testing::internal::GetCapturedStderr();
        // The printed report must not depend on the log file being writable.
        if (printed.find("gone") == std::string::npos) return 3;
        return fs::exists(folder / "crash.log") ? 4 : 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(CrashLogFaults, AFatalSignalWritesItsEntryThenEndsTheProgramAsBefore) {
    TempDir dir;
    int status = testing_support::run_in_child([&] {
        platform::crash::install(dir / "crash.log", "tolvanek 1.0.0");
        platform::set_current_thread_name("main");
        std::raise(SIGSEGV);
        return 0;  // not reached: the default action ends the child
    });
    // Here -1 stands for a child that was ended by the signal instead of returning a status. A
    // handler that swallowed the signal would give 0.
    EXPECT_EQ(status, -1) << "the signal must still end the program";
    auto all = entries(read_file(dir / "crash.log"));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(thread_of(all[0]), "main");
    EXPECT_THAT(all[0], testing::HasSubstr("'\nfatal signal 11 (SIGSEGV)\n"));
}

TEST(CrashLogFaults, TerminateWritesOneEntryNotASecondForItsAbort) {
    TempDir dir;
    int status = testing_support::run_in_child([&] {
        platform::crash::install(dir / "crash.log", "tolvanek 1.0.0");
        // Quiet the default handler's print.
        std::freopen("/dev/null", "w", stderr);
        // Terminating inside the catch block keeps the exception current, so the handler can still
        // read its message.
        try {
            throw std::logic_error("nobody catches this");
        } catch (...) {
            std::terminate();
        }
        return 0;
    });
    EXPECT_EQ(status, -1);
    auto all = entries(read_file(dir / "crash.log"));
    // std::terminate goes on to abort, which raises SIGABRT; that signal must not add an entry of
    // its own.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_THAT(all[0], testing::HasSubstr("nobody catches this"));
}

// All four channels are 255, so each source pixel is opaque and differs from the transparent
// padding.
ports::Image filled(std::uint32_t w, std::uint32_t h) {
    ports::Image image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
    return image;
}

// Where the opaque pixels of a padded image lie: x, y, width, height.
std::array<std::uint32_t, 4> opaque_box(const ports::Image& image) {
    // The box starts inside out and grows with each pixel whose alpha is not 0; x1 and y1 are one
    // past the last such pixel. The image needs at least one, or the unsigned widths would wrap.
    std::uint32_t x0 = image.width, y0 = image.height, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            if (image.rgba[(std::size_t{y} * image.width + x) * 4 + 3] != 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
    return {x0, y0, x1 - x0, y1 - y0};
}

TEST(Icon, PaddedToASquareWithHalvesRoundedDown) {
    struct Case {
        std::uint32_t w, h, side;
        std::array<std::uint32_t, 4> box;
    };
    // For 123 by 96 the 27 spare rows split into 13 above and 14 below; for 4 by 1 the 3 spare
    // rows give 1 above and 2 below.
    const Case cases[] = {
        {123, 96, 123, {0, 13, 123, 96}},  // wider: above and below
        {96, 123, 123, {13, 0, 96, 123}},  // higher: left and right
        {4, 1, 4, {0, 1, 4, 1}},
        {5, 5, 5, {0, 0, 5, 5}},
    };
    for (const auto& c : cases) {
        auto square = app::shell::pad_to_square(filled(c.w, c.h));
        EXPECT_EQ(square.width, c.side);
        EXPECT_EQ(square.height, c.side);
        EXPECT_EQ(square.rgba.size(), std::size_t{c.side} * c.side * 4);
        EXPECT_EQ(opaque_box(square), c.box) << c.w << "x" << c.h;
    }
}

TEST(Icon, BuiltInPictureDecodesTo123By96AndLandsAt0And13) {
    auto icon = app::shell::window_icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 123u);
    EXPECT_EQ(icon->height, 123u);
    auto box = opaque_box(*icon);
    // The picture is 96 rows high in a square of 123, so it starts at row 27 / 2 = 13.
    EXPECT_EQ(box[1], 13u);
    EXPECT_EQ(box[3], 96u);
}

TEST(Icon, BytesThatAreNoPngGiveNoIcon) {
    // Seven bytes without a closing zero: the decoder must go by the length it is given.
    const unsigned char junk[] = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    EXPECT_FALSE(app::shell::decode_png(junk, sizeof junk));
}

}  // namespace
