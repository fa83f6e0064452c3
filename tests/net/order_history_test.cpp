// The history of a network game's frames: every frame reads back exactly as
// it was added, from any first frame (whole frames are written every 64, so
// reads that start on, just before and just after one are the ones that
// matter), and frames out of turn or beyond what is held are refused.
#include <gtest/gtest.h>

#include <vector>

#include "platform/net/order_history.h"
#include "sim/orders_builder.h"

namespace {

// A game's frames: long runs of the same orders, and changes in between,
// some right on the frames that are written whole.
FrameOrders frame_number(uint32_t frame) {
    FrameOrders f;
    f.empire[0] = idle_orders(true);
    f.empire[1] = idle_orders(frame % 500 < 250);
    if (frame % 7 == 0 || frame % 64 == 1 || frame % 64 == 0)
        f.empire[0] = person_orders(ORDERS_LEFT_HELD, uint8_t(frame % 5), uint8_t(frame % 64), uint8_t(frame / 64 % 64));
    if (frame % 1000 == 3) f.empire[0] = person_orders(ORDERS_NEW_GAME, 0, 0, 0, -int64_t(frame) * 1000003);
    return f;
}

class OrderHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        order_history_reset();
        for (uint32_t frame = 1; frame <= FRAMES; ++frame) ASSERT_TRUE(order_history_add(frame, frame_number(frame)));
    }
    static constexpr uint32_t FRAMES = 5000;
};

TEST_F(OrderHistoryTest, EveryStretchReadsBackAsAdded) {
    const uint32_t firsts[] = {1, 2, 63, 64, 65, 66, 127, 128, 129, 4990, FRAMES};
    for (uint32_t first : firsts) {
        const int count = int(std::min<uint32_t>(200, FRAMES - first + 1));
        std::vector<FrameOrders> out(size_t(count) + 1);
        ASSERT_TRUE(order_history_read(first, count, out.data())) << "from frame " << first;
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(out[size_t(i)], frame_number(first + uint32_t(i))) << "frame " << first + uint32_t(i);
    }
    EXPECT_EQ(order_history_frames(), FRAMES);
}

TEST_F(OrderHistoryTest, FramesNotHeldOrOutOfTurnAreRefused) {
    FrameOrders out[2];
    EXPECT_FALSE(order_history_read(0, 1, out));
    EXPECT_TRUE(order_history_read(FRAMES, 1, out));
    EXPECT_FALSE(order_history_read(FRAMES, 2, out));
    EXPECT_FALSE(order_history_read(FRAMES + 1, 1, out));
    EXPECT_TRUE(order_history_read(FRAMES + 1, 0, out));
    EXPECT_FALSE(order_history_add(FRAMES, frame_number(1)));
    EXPECT_FALSE(order_history_add(FRAMES + 2, frame_number(1)));
    EXPECT_EQ(order_history_frames(), FRAMES);
    ASSERT_TRUE(order_history_read(FRAMES, 1, out));
    EXPECT_EQ(out[0], frame_number(FRAMES));
}

TEST_F(OrderHistoryTest, ANewGameForgetsTheOldOne) {
    order_history_reset();
    EXPECT_EQ(order_history_frames(), 0u);
    FrameOrders out[1];
    EXPECT_FALSE(order_history_read(1, 1, out));
    ASSERT_TRUE(order_history_add(1, frame_number(7)));
    ASSERT_TRUE(order_history_read(1, 1, out));
    EXPECT_EQ(out[0], frame_number(7));
}

// An idle frame takes one byte, and the table is filled to its last frame
// but never past it.
TEST(OrderHistory, IdleFramesTakeAByteAndAFullTableRefuses) {
    order_history_reset();
    FrameOrders busiest;
    busiest.empire[0] = person_orders(ORDERS_LEFT_HELD | ORDERS_NEW_GAME, 4, 63, 63, INT64_MIN);
    busiest.empire[1] = busiest.empire[0];
    uint32_t frame = 1;
    ASSERT_TRUE(order_history_add(frame++, busiest));
    const size_t first = order_history_bytes();
    ASSERT_TRUE(order_history_add(frame++, busiest));
    EXPECT_EQ(order_history_bytes(), first + 1);
    // Alternate so that every frame is written whole, until the table is full.
    FrameOrders other = busiest;
    other.empire[1].seed = 0;
    while (order_history_add(frame, frame % 2 ? other : busiest)) ++frame;
    EXPECT_GT(order_history_bytes() + first, ORDER_HISTORY_BYTES);
    EXPECT_LE(order_history_bytes(), ORDER_HISTORY_BYTES);
    FrameOrders out[1];
    ASSERT_TRUE(order_history_read(frame - 1, 1, out));
    EXPECT_EQ(out[0], (frame - 1) % 2 ? other : busiest);
    order_history_reset();
}

}  // namespace
