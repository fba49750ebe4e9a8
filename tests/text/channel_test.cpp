/*
 * Checks how a channel's two ends learn of each other: a receiver tells an empty channel from a
 * closed one, a sender learns that its receiver is gone, and a blocking receive works across
 * threads.
 */
#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(Channel, EmptyIsToldApartFromClosed) {
    auto [tx, rx] = channel::make<int>();
    EXPECT_EQ(rx.try_recv().state, channel::RecvState::Empty);
    ASSERT_TRUE(tx.send(7));
    {
        auto second = tx;  // a clone keeps the channel open
        auto moved = std::move(tx);
        (void)moved;
    }
    // Every sender is gone by now, yet the 7 sent earlier still arrives; Closed shows only once
    // the queue is drained.
    auto got = rx.try_recv();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got.value, 7);
    EXPECT_EQ(rx.try_recv().state, channel::RecvState::Closed);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = channel::make<std::string>();
    EXPECT_TRUE(tx.receiver_alive());
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send("x"));
    EXPECT_FALSE(tx.receiver_alive());
}

TEST(Channel, BlockingReceiveAcrossThreads) {
    auto [tx, rx] = channel::make<int>();
    // The thread owns the sole sender, so its end closes the channel and stops the receive loop
    // below.
    std::thread producer([tx = std::move(tx)] {
        for (int i = 0; i < 1000; ++i) tx.send(i);
    });
    int expected = 0;
    while (auto v = rx.recv()) EXPECT_EQ(*v, expected++);
    producer.join();
    EXPECT_EQ(expected, 1000);
}

}  // namespace
