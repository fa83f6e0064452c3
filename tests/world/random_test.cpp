#include <gtest/gtest.h>

#include "world/random.h"

// The generator is the classic multiply-by-214013, add-2531011 sequence,
// taking bits 16 to 30: these are its first draws from seed 1.
TEST(Random, KnownSequenceFromSeedOne) {
    seed_random(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected) EXPECT_EQ(draw_random(), e);
}

TEST(Random, SameSeedSameDrawsAndRangeHolds) {
    seed_random(1700000000u);
    int first[1000];
    for (int& d : first) {
        d = draw_random();
        ASSERT_GE(d, 0);
        ASSERT_LE(d, 32767);
    }
    seed_random(1700000000u);
    for (int d : first) ASSERT_EQ(draw_random(), d);
    seed_random(1700000001u);
    int same = 0;
    for (int d : first) same += draw_random() == d;
    EXPECT_LT(same, 10);
}
