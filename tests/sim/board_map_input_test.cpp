// The board map's input: which pointer pixels lie on it, N showing and
// hiding it, and a button held over it moving the view without ever
// becoming an order (the rules play exactly as without the press).
#include <gtest/gtest.h>

#include <vector>

#include "headless_game.h"
#include "platform/board_map_input.h"
#include "platform/game_frame.h"
#include "platform/input_state.h"
#include "platform/local_input.h"
#include "platform/scripted/scripted_platform.h"
#include "sim/state_hash.h"
#include "world/world.h"

namespace {

constexpr int64_t SEED = 7;

class BoardMapInput : public ::testing::Test {
protected:
    void SetUp() override {
        open_headless_world(SEED);
        reset_summary_view();
        reset_board_map_view(true);
    }
    void TearDown() override {
        close_headless_world();
        reset_summary_view();
        reset_board_map_view(false);
        board_map_takes_presses = true;
    }
};

// Client pixels (y down) of the map's edges: the map spans x 506 to 633 and
// client rows 6 to 133 (overlay rows 473 down to 346), two pixels a cell.
TEST_F(BoardMapInput, PointerPixelsOnTheMapAndJustOff) {
    struct Case {
        int x, y;
        bool on;
        int cell_x, cell_y;
    };
    const Case cases[] = {
        {506, 133, true, 0, 0},   {507, 132, true, 0, 0},   {508, 133, true, 1, 0},   {506, 131, true, 0, 1},
        {633, 133, true, 63, 0},  {506, 6, true, 0, 63},    {633, 6, true, 63, 63},   {570, 70, true, 32, 31},
        {505, 100, false, 0, 0},  {634, 100, false, 0, 0},  {560, 5, false, 0, 0},    {560, 134, false, 0, 0},
        {320, 240, false, 0, 0},  {-1, 100, false, 0, 0},   {560, -3, false, 0, 0},   {639, 479, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer " << c.x << "," << c.y);
        int32_t x = -7, y = -7;
        EXPECT_EQ(board_map_cell_under(c.x, c.y, &x, &y), c.on);
        if (!c.on) continue;
        EXPECT_EQ(x, c.cell_x);
        EXPECT_EQ(y, c.cell_y);
    }
    board_map_shown = false;
    int32_t x = 0, y = 0;
    EXPECT_FALSE(board_map_cell_under(570, 70, &x, &y));
}

// Each press of N (down after up) flips the map; held is one press.
TEST_F(BoardMapInput, EachPressOfNFlipsTheMap) {
    struct Case {
        std::vector<bool> n;
        bool shown_after;
    };
    const Case cases[] = {{{true}, false},         {{true, true, true}, false}, {{true, false, true}, true},
                          {{false, false}, true},  {{true, false, true, false, true}, false}};
    for (const Case& c : cases) {
        reset_board_map_view(true);
        for (bool down : c.n) {
            key_down[VK_N] = down ? 1 : 0;
            play_frame();
        }
        key_down[VK_N] = 0;
        play_frame();
        EXPECT_EQ(board_map_shown, c.shown_after) << c.n.size() << " frames";
    }
}

// Either button over the map: the view centre goes to the cell, and the
// frame's orders hold no button and no cell.
TEST_F(BoardMapInput, APressOnTheMapMovesTheViewAndIsNoOrder) {
    for (int button : {MOUSE_LEFT, MOUSE_RIGHT}) {
        for (int f = 0; f < 40; ++f) play_frame();
        mouse_x = 506 + 2 * 10 + 1;  // cell (10, 50)
        mouse_y = 133 - 2 * 50;
        mouse_buttons[button] = 1;
        play_frame();
        mouse_buttons[button] = 0;
        EXPECT_EQ(map_sx, 10);
        EXPECT_EQ(map_sy, 50);
        const EmpireOrders& orders = last_frame_orders().empire[0];
        EXPECT_EQ(orders.flags, 0) << "button " << button;
        map_sx = map_sy = 32;
    }
}

// The same press with the map hidden, under the summary, or while a replay
// that holds no orders rebuilds them from its buttons: an order on the
// cell under the pointer, and the view stays.
TEST_F(BoardMapInput, WithoutTheMapThePressIsAnOrder) {
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        reset_board_map_view(variant != 0);
        if (variant == 1) flip_summary();
        if (variant == 2) board_map_takes_presses = false;
        mouse_x = 506 + 21;
        mouse_y = 33;
        mouse_buttons[MOUSE_RIGHT] = 1;
        map_sx = map_sy = 32;
        const EmpireOrders orders = read_local_input();
        mouse_buttons[MOUSE_RIGHT] = 0;
        EXPECT_EQ(orders.flags & ORDERS_RIGHT_HELD, ORDERS_RIGHT_HELD);
        EXPECT_EQ(map_sx, 32);
        EXPECT_EQ(map_sy, 32);
        reset_summary_view();
        board_map_takes_presses = true;
    }
    // A frame played live takes presses again, and jumps centre the unit.
    board_map_takes_presses = false;
    jump_beside_unit = true;
    play_frame();
    EXPECT_TRUE(board_map_takes_presses);
    EXPECT_FALSE(jump_beside_unit);
    // keldmark-sim's way: the old jump in every frame.
    jumps_centre_the_unit = false;
    play_frame();
    EXPECT_TRUE(jump_beside_unit);
    jumps_centre_the_unit = true;
    play_frame();
    EXPECT_FALSE(jump_beside_unit);
}

// A game with both buttons pressed on the map, on and off, against the same
// game untouched: the same state hash on every frame.
TEST_F(BoardMapInput, PressesOnTheMapChangeNothingOfTheGame) {
    std::vector<uint64_t> hashes[2];
    for (int run = 0; run < 2; ++run) {
        close_headless_world();
        open_headless_world(SEED);
        reset_board_map_view(true);
        for (int f = 0; f < 3000; ++f) {
            const bool press = run == 1 && f % 11 < 6;
            mouse_x = 506 + (f * 7) % 128;
            mouse_y = 6 + (f * 13) % 128;
            mouse_buttons[MOUSE_LEFT] = press && f % 2 == 0 ? 1 : 0;
            mouse_buttons[MOUSE_RIGHT] = press && f % 2 == 1 ? 1 : 0;
            play_frame();
            hashes[run].push_back(game_state_hash());
        }
        mouse_buttons[MOUSE_LEFT] = mouse_buttons[MOUSE_RIGHT] = 0;
    }
    ASSERT_EQ(hashes[0].size(), hashes[1].size());
    for (size_t f = 0; f < hashes[0].size(); ++f) ASSERT_EQ(hashes[0][f], hashes[1][f]) << "frame " << f + 1;
}

}  // namespace
