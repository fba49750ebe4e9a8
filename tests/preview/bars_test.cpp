/*
 * Checks the black-bar measurement from its parts up to the whole: the lit area of one gray frame,
 * the even-numbered rectangle made from the areas of several frames, and the sample times, then
 * full runs on clips with the real ffmpeg. An outcome is a rectangle, no bars, or a failure with
 * its text. The last two tests cover the background form, which is polled for its outcome and must
 * end its child processes when dropped.
 */
#include "engine/preview/bars.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "children.hpp"
#include "platform/process.hpp"
#include "test_support.hpp"

namespace {

using testing::ElementsAre;
using testing_support::media;
using testing_support::real_tool;
using testing_support::ScopedEnv;
using testing_support::tool;

// Stays false, so a measurement that gets it runs to its end.
const std::atomic<bool> not_cancelled{false};

// One byte per pixel, row after row without padding, so pixel (x, y) is at y * w + x.
std::vector<std::uint8_t> frame(std::size_t w, std::size_t h, std::uint8_t value = 0) {
    return std::vector<std::uint8_t>(w * h, value);
}

// x1 and y1 are inclusive, as in LitEdges, so a test can expect the numbers it filled with.
// Nothing is checked against the frame size: the caller keeps the area inside.
void fill(std::vector<std::uint8_t>& pixels, std::size_t w, std::size_t x0, std::size_t y0, std::size_t x1,
          std::size_t y1, std::uint8_t value) {
    for (std::size_t y = y0; y <= y1; ++y)
        for (std::size_t x = x0; x <= x1; ++x) pixels[y * w + x] = value;
}

TEST(Bars, LitEdges) {
    // A mean of exactly 8 is not lit; one pixel of 9 makes the line lit.
    auto dim = frame(1920, 1, 8);
    EXPECT_FALSE(bars::lit_edges(dim, 1920, 1));
    dim[700] = 9;
    // The row sum is now 15361, a mean of just over 8. Whole-number division by 1920 would give 8
    // and lose the line. The other columns still hold exactly 8, so only column 700 is lit.
    EXPECT_EQ(bars::lit_edges(dim, 1920, 1), (bars::LitEdges{700, 0, 700, 0}));

    auto boxed = frame(20, 10);
    fill(boxed, 20, 3, 2, 15, 7, 200);
    EXPECT_EQ(bars::lit_edges(boxed, 20, 10), (bars::LitEdges{3, 2, 15, 7}));
    boxed.pop_back();  // fewer bytes than the frame needs
    EXPECT_FALSE(bars::lit_edges(boxed, 20, 10));
    EXPECT_FALSE(bars::lit_edges(frame(20, 10), 20, 10));
    EXPECT_FALSE(bars::lit_edges(frame(0, 10), 0, 10));

    // Columns are summed over the lit rows only: a bright speck in a dark row
    // below the picture does not widen it.
    auto speck = frame(100, 20);
    fill(speck, 100, 20, 5, 79, 9, 100);
    // Row 15 has a mean of 255 / 100 = 2.55 and stays dark. Over all 20 rows column 95 would reach
    // 255 / 20 = 12.75 and count as lit; over the lit rows 5 to 9 it is 0.
    fill(speck, 100, 95, 15, 95, 15, 255);
    EXPECT_EQ(bars::lit_edges(speck, 100, 20), (bars::LitEdges{20, 5, 79, 9}));
}

TEST(Bars, PictureWithinRoundsInwardToEvenNumbers) {
    EXPECT_EQ(bars::picture_within({{0, 140, 1919, 939}}), (bars::Rect{1920, 800, 0, 140}));
    // A Rect is width, height, x, y. The top edge 141 rounds up to 142, and the end 939, one past
    // the last lit row, rounds down to 938: 938 - 142 = 796.
    EXPECT_EQ(bars::picture_within({{0, 141, 1919, 938}}), (bars::Rect{1920, 796, 0, 142}));
    // Several areas are joined before rounding: columns 3 to 12 become 4 up to 12, rows 141 to 200
    // become 142 up to 200.
    EXPECT_EQ(bars::picture_within({{5, 141, 10, 150}, {3, 160, 12, 200}}), (bars::Rect{8, 58, 4, 142}));
    // A single lit pixel shrinks to nothing; the unsigned size must end at 0 and not wrap around.
    EXPECT_EQ(bars::picture_within({{5, 5, 5, 5}}), (bars::Rect{0, 0, 6, 6}));
}

TEST(Bars, SampleTimes) {
    // Twelve equal steps of 30.001 / 12 from the start on; the end itself is not sampled.
    auto long_span = bars::sample_times(0, 30.001, 40, 5);
    ASSERT_EQ(long_span.size(), 12u);
    for (std::size_t k = 0; k < 12; ++k) EXPECT_NEAR(long_span[k], k * 2.5000833333, 1e-9);
    // Clamped to the start of the last frame.
    auto near_end = bars::sample_times(9.5, 12, 10, 25);
    EXPECT_DOUBLE_EQ(near_end[0], 9.5);
    EXPECT_DOUBLE_EQ(near_end[11], 9.96);
    // A range that is empty, or becomes so when clamped to the clip, gives one time instead of
    // twelve: 20 comes down to 10 - 1 / 1 = 9, and -3 to -1 both rise to 0.
    EXPECT_THAT(bars::sample_times(20, 0, 10, 0.5), ElementsAre(9.0));  // fps below 1 counts as 1
    EXPECT_THAT(bars::sample_times(-3, -1, 10, 25), ElementsAre(0.0));
}

struct FixtureCase {
    const char* file;
    std::uint32_t width, height;
    double start, end, duration, fps;
    bars::Outcome expected;
};

TEST(Bars, MeasuresTheFixtures) {
    const FixtureCase cases[] = {
        {"letterbox.mp4", 320, 240, 0, 5, 5, 25, bars::Rect{320, 180, 0, 30}},
        {"pillarbox.mp4", 320, 240, 0.5, 4.5, 5, 25, bars::Rect{240, 240, 40, 0}},
        {"letterbox_long.mp4", 192, 144, 0, 35, 40, 5, bars::Rect{192, 108, 0, 18}},  // 12 single grabs
        {"letterbox.mp4", 320, 240, 2, 2, 5, 25, bars::Rect{320, 180, 0, 30}},        // one frame at IN
        {"black.mp4", 320, 180, 0, 5, 5, 25, bars::Failure{"all 12 frames sampled from the clip were black"}},
        {"plain.mp4", 320, 240, 0, 3, 3, 25, bars::NoBars{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bars::measure(real_tool("ffmpeg"), media(c.file), c.width, c.height, c.start, c.end, c.duration,
                                c.fps, not_cancelled),
                  c.expected)
            << c.file << " " << c.start << ".." << c.end;
}

TEST(Bars, SmallBrightAreaIsTooDarkToTell) {
    testing_support::TempDir dir;
    auto logo = dir / "logo.mp4";
    platform::ProcessSpec make;
    make.program = real_tool("ffmpeg").string();
    // The box covers 60x40 of 320x240, about 3% of the picture. Its corners are even, so rounding
    // inward keeps the size that the failure text names.
    make.args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                 "color=c=black:s=320x240:r=25:d=1,drawbox=x=100:y=80:w=60:h=40:color=white:t=fill", "-c:v",
                 "libx264", logo.string()};
    make.stdin_mode = platform::Stdio::Null;
    auto child = platform::Child::spawn(make);
    ASSERT_TRUE(child);
    // ffmpeg completes an MP4 only as it finishes, so the clip can't be measured before this.
    ASSERT_TRUE(child->wait()->success());
    EXPECT_EQ(bars::measure(real_tool("ffmpeg"), logo, 320, 240, 0, 1, 1, 25, not_cancelled),
              (bars::Outcome{bars::Failure{
                  "the frames sampled from the clip were too dark to tell picture from bars (found 60\u00d740)"}}));
}

TEST(Bars, UnusableSizeOrMissingProgram) {
    // No ffmpeg is started for a frame narrower than 2.
    EXPECT_EQ(bars::measure("/nonexistent/ffmpeg", media("letterbox.mp4"), 1, 1080, 0, 5, 5, 25, not_cancelled),
              (bars::Outcome{bars::NoBars{}}));
    // Ends of 5 and 40 take the two ways of decoding, one run and single grabs; both must report
    // the same failure.
    for (double end : {5.0, 40.0})
        EXPECT_EQ(bars::measure("/nonexistent/ffmpeg", media("letterbox.mp4"), 320, 240, 0, end, 50, 25,
                                not_cancelled),
                  (bars::Outcome{bars::Failure{"ffmpeg couldn't decode a frame of the clip to measure"}}));
}

TEST(Measurement, ReportsOneOutcomeAndAsksForARepaint) {
    auto context = std::make_shared<testing_support::FakeContext>();
    auto measurement = bars::Measurement::start(real_tool("ffmpeg"), media("pillarbox.mp4"), 320, 240, 0, 5, 5, 25,
                                                context);
    std::optional<bars::Outcome> outcome;
    // Waiting stops at the first outcome, so no later poll can overwrite it with an empty one.
    ASSERT_TRUE(preview_testing::eventually([&] { return (outcome = measurement.poll()).has_value(); }));
    EXPECT_EQ(*outcome, (bars::Outcome{bars::Rect{240, 240, 40, 0}}));
    // Read without a further wait: the test counts on the repaint being asked for by the time poll
    // gives the outcome.
    EXPECT_EQ(context->repaints.load(), 1);
    EXPECT_EQ(context->delayed_repaints.load(), 0);
}

TEST(Measurement, DroppingItEndsItsDecodes) {
    // Set before the first start, because a child gets its environment when it is spawned.
    ScopedEnv steps("FAKE_TOOL_STEPS", "hang");
    auto context = std::make_shared<testing_support::FakeContext>();
    for (double end : {5.0, 35.0}) {  // one run, or three sample threads
        {
            auto measurement = bars::Measurement::start(tool("fake_tool"), "/m/a.mp4", 320, 240, 0, end, 40, 25,
                                                        context);
            std::size_t expected = end > 30 ? 3 : 1;
            // Every child of this test process is counted, so no other may be running here.
            // Waiting for the full number makes sure the drop comes in the middle of the decodes.
            ASSERT_TRUE(preview_testing::eventually(
                [&] { return preview_testing::child_pids().size() == expected; }));
            EXPECT_FALSE(measurement.poll());
        }
        // The measurement went out of scope just above. Its children must be gone before the next
        // round counts its own.
        EXPECT_TRUE(preview_testing::eventually([] { return preview_testing::child_pids().empty(); })) << end;
    }
    EXPECT_EQ(context->repaints.load(), 0);
}

}  // namespace
