#include <gtest/gtest.h>

#include "platform/sdl/frame_pacing.h"

namespace {

TEST(FramePacing, WithoutVsyncWaitsOutTheRestOfTheRefresh) {
    FramePacing pacing;
    start_frame_pacing(pacing, false, 60);
    EXPECT_EQ(wait_before_present(pacing, 0.0), 17);   // 16.67 ms rounded
    EXPECT_EQ(wait_before_present(pacing, 5.0), 12);   // 11.67
    EXPECT_EQ(wait_before_present(pacing, 16.0), 1);   // 0.67
    EXPECT_EQ(wait_before_present(pacing, 16.5), 0);   // 0.17
    EXPECT_EQ(wait_before_present(pacing, 40.0), 0);   // a slow frame never waits
}

TEST(FramePacing, UnknownRefreshMeansSixtyHertz) {
    FramePacing pacing;
    start_frame_pacing(pacing, false, 0);
    EXPECT_NEAR(pacing.refresh_ms, 1000.0 / 60.0, 1e-9);
    start_frame_pacing(pacing, false, 144);
    EXPECT_EQ(wait_before_present(pacing, 2.0), 5);  // 6.94 - 2
}

TEST(FramePacing, WorkingVsyncNeverWaits) {
    FramePacing pacing;
    start_frame_pacing(pacing, true, 60);
    for (int i = 0; i < 100; ++i) note_present_interval(pacing, 16.7, true);
    EXPECT_FALSE(pacing.wait_for_refresh);
    EXPECT_EQ(wait_before_present(pacing, 1.0), 0);
}

TEST(FramePacing, VsyncThatSwapsAtOnceIsFoundOut) {
    FramePacing pacing;
    start_frame_pacing(pacing, true, 60);
    for (int i = 0; i < 19; ++i) note_present_interval(pacing, 2.0, true);
    EXPECT_FALSE(pacing.wait_for_refresh);
    note_present_interval(pacing, 2.0, true);
    EXPECT_TRUE(pacing.wait_for_refresh);
    EXPECT_EQ(wait_before_present(pacing, 2.0), 15);
    // For good: later slow presents do not switch waiting off again.
    note_present_interval(pacing, 30.0, true);
    EXPECT_TRUE(pacing.wait_for_refresh);
}

TEST(FramePacing, AnOccasionalQuickPresentIsNoProof) {
    FramePacing pacing;
    start_frame_pacing(pacing, true, 60);
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 19; ++i) note_present_interval(pacing, 2.0, true);
        note_present_interval(pacing, 16.7, true);
    }
    EXPECT_FALSE(pacing.wait_for_refresh);
}

TEST(FramePacing, QuickPresentsOfAMinimisedWindowDoNotCount) {
    FramePacing pacing;
    start_frame_pacing(pacing, true, 60);
    for (int i = 0; i < 100; ++i) note_present_interval(pacing, 0.1, false);
    EXPECT_FALSE(pacing.wait_for_refresh);
}

}  // namespace
