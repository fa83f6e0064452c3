/*
 * Checks apply_camera_keys against a table of held keys: each case sets key_down flags and the
 * scripted Shift state, runs one pass from a fixed baseline view and map offset, and compares the
 * changes and the scripted sleeps with what the case expects. A second test runs three passes to
 * show that the steps add up and that the offsets go below zero.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "platform/camera_keys.h"
#include "world/world.h"

namespace {

// The change fields are offsets from the SetUp baseline; slept_ms is the total the scripted
// platform records and sleep_calls is how many sleeps made it up.
struct KeyCase {
    const char* name;
    std::initializer_list<int> keys_down;  // in the event flags
    bool shift_held;                       // on the live keyboard
    float zoom_change, tilt_change, turn_change;
    int sx_change, sy_change;
    int slept_ms, sleep_calls;
};

// Without Shift each arrow scrolls one step and expects a 100 ms sleep, so up and right give 200
// ms over 2 calls, and all four arrows cancel in position yet still give 400 ms over 4 calls; with
// Shift the arrows tilt or turn by 0.5 and expect no sleep.
const KeyCase key_cases[] = {
    {"nothing", {}, false, 0, 0, 0, 0, 0, 0, 0},
    {"page_up_zooms_in", {VK_PRIOR}, false, -0.12f, 0, 0, 0, 0, 0, 0},
    {"page_down_zooms_out", {VK_NEXT}, false, 0.12f, 0, 0, 0, 0, 0, 0},
    {"both_pages_cancel", {VK_PRIOR, VK_NEXT}, false, 0, 0, 0, 0, 0, 0, 0},
    {"e_pauses", {VK_E}, false, 0, 0, 0, 0, 0, 500, 1},
    {"up_scrolls_north", {VK_UP}, false, 0, 0, 0, 0, 1, 100, 1},
    {"down_scrolls_south", {VK_DOWN}, false, 0, 0, 0, 0, -1, 100, 1},
    {"right_scrolls_east", {VK_RIGHT}, false, 0, 0, 0, 1, 0, 100, 1},
    {"left_scrolls_west", {VK_LEFT}, false, 0, 0, 0, -1, 0, 100, 1},
    {"diagonal_pauses_twice", {VK_UP, VK_RIGHT}, false, 0, 0, 0, 1, 1, 200, 2},
    {"all_arrows_cancel_but_pause", {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}, false, 0, 0, 0, 0, 0, 400, 4},
    {"shift_up_tilts", {VK_UP}, true, 0, -0.5f, 0, 0, 0, 0, 0},
    {"shift_down_tilts_back", {VK_DOWN}, true, 0, 0.5f, 0, 0, 0, 0, 0},
    {"shift_right_turns", {VK_RIGHT}, true, 0, 0, 0.5f, 0, 0, 0, 0},
    {"shift_left_turns_back", {VK_LEFT}, true, 0, 0, -0.5f, 0, 0, 0, 0},
    {"shift_up_and_down_cancel", {VK_UP, VK_DOWN}, true, 0, 0, 0, 0, 0, 0, 0},
    // Shift counts only on the live keyboard, never from the event flags.
    {"shift_flag_alone_still_scrolls", {VK_SHIFT, VK_UP}, false, 0, 0, 0, 0, 1, 100, 1},
    {"everything_at_once", {VK_PRIOR, VK_E, VK_LEFT}, true, -0.12f, 0, -0.5f, 0, 0, 500, 1},
};

class CameraKeys : public ::testing::TestWithParam<KeyCase> {
protected:
    // Both resets run before each case so no key flag or sleep total leaks from the one before;
    // the view and map values set here are the baseline that every expectation is measured from.
    void SetUp() override {
        reset_input_state();
        reset_scripted_platform();
        view_zoom = -30.0f;
        view_tilt = -45.0f;
        view_turn = 0.0f;
        map_sx = 32;
        map_sy = 32;
    }
};

TEST_P(CameraKeys, OnePassAppliesEachHeldKeyOnce) {
    const KeyCase& c = GetParam();
    for (int key : c.keys_down) key_down[key] = 1;
    // Shift is set on the scripted keyboard, not in key_down, which is the split the
    // shift_flag_alone_still_scrolls row relies on.
    scripted_platform.keys_held[VK_SHIFT] = c.shift_held;

    apply_camera_keys();

    EXPECT_FLOAT_EQ(view_zoom, -30.0f + c.zoom_change);
    EXPECT_FLOAT_EQ(view_tilt, -45.0f + c.tilt_change);
    EXPECT_FLOAT_EQ(view_turn, 0.0f + c.turn_change);
    EXPECT_EQ(map_sx, 32 + c.sx_change);
    EXPECT_EQ(map_sy, 32 + c.sy_change);
    EXPECT_EQ(scripted_platform.slept_ms, c.slept_ms);
    EXPECT_EQ(scripted_platform.sleep_calls, c.sleep_calls);
}

// The name generator turns each row's name into the test's name, so a failure names its row; gtest
// accepts only letters, digits and underscores in these names, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Keys, CameraKeys, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three passes with left, down and page up held: sx goes 1 to -2 and sy 0 to -3 by one step each
// pass, zoom goes -30 to -30.36 in steps of 0.12, and the two arrows each sleep 100 ms per pass,
// giving 600 ms.
TEST(CameraKeysRepeat, StepsAddUpOverPassesWithoutClamping) {
    reset_input_state();
    reset_scripted_platform();
    map_sx = 1;
    map_sy = 0;
    view_zoom = -30.0f;
    key_down[VK_LEFT] = 1;
    key_down[VK_DOWN] = 1;
    key_down[VK_PRIOR] = 1;
    for (int pass = 0; pass < 3; ++pass) apply_camera_keys();
    EXPECT_EQ(map_sx, -2);
    EXPECT_EQ(map_sy, -3);
    // A tolerance is used because three float additions of 0.12 gather rounding error.
    EXPECT_NEAR(view_zoom, -30.36f, 1e-4);
    EXPECT_EQ(scripted_platform.slept_ms, 600);
}

}  // namespace
