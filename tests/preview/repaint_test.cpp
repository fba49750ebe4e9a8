/*
 * Checks how repaint requests reach the context: both helpers ask for a delayed repaint, and the
 * fake context counts the requests and keeps the last delay.
 */
#include "engine/ports/repaint.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using namespace std::chrono;

class PredictingContext : public testing_support::FakeContext {
public:
    explicit PredictingContext(nanoseconds predicted) : predicted_(predicted) {}
    nanoseconds predicted_frame_time() const override { return predicted_; }

private:
    nanoseconds predicted_;
};

TEST(Repaint, WakeAsksForTheSmallestDelayNotAnImmediateRepaint) {
    testing_support::FakeContext context;
    repaint::wake(context);
    EXPECT_EQ(context.repaints.load(), 0);
    EXPECT_EQ(context.delayed_repaints.load(), 1);
    EXPECT_EQ(context.last_delay_ns.load(), 1);
}

// The predicted frame time is added on top of the delay, 50 ms + 16.7 ms = 66.7 ms. A sum past the
// largest duration stays at that maximum, since signed overflow would be undefined.
TEST(Repaint, WakeInAddsThePredictedFrameTime) {
    struct Case {
        nanoseconds delay, predicted, expected;
    };
    const Case cases[] = {
        {50ms, 16'700'000ns, 66'700'000ns},
        {999'900'000ns, 200'000ns, 1'000'100'000ns},
        {50ms, -5ms, 50ms},  // a negative prediction counts as nothing
        {nanoseconds::max() - 1ns, 16ms, nanoseconds::max()},
    };
    for (const auto& c : cases) {
        PredictingContext context(c.predicted);
        repaint::wake_in(context, c.delay);
        EXPECT_EQ(context.delayed_repaints.load(), 1);
        EXPECT_EQ(context.last_delay_ns.load(), c.expected.count()) << c.delay.count();
    }
}

}  // namespace
