#include "platform/local_input.h"

#include "platform/board_map_input.h"
#include "platform/input_state.h"
#include "platform/seam.h"
#include "sim/gold_and_victory.h"
#include "world/world.h"

namespace {

constexpr int HELP_KEY_PAUSE_MS = 400;
// Where a jump used to leave the unit: this far right of and above the view
// centre.
constexpr int OLD_JUMP_OFFSET = 10;

bool tab_was_down = false;

// F1 to F4 and F5 to F8 are read in this order; the last one held wins.
void figure_size_keys() {
    if (key_held(VK_F2)) unit_scale = 0.96f;
    if (key_held(VK_F3)) unit_scale = 1.5999999f;
    if (key_held(VK_F4)) unit_scale = 3.1999998f;
}

uint8_t speed_keys() {
    uint8_t speed = 0;
    for (int level = 1; level <= 4; ++level)
        if (key_held(VK_F5 + level - 1)) speed = uint8_t(level);
    return speed;
}

void button_orders(EmpireOrders& orders) {
    if (mouse_buttons[MOUSE_LEFT] != 0) orders.flags |= ORDERS_LEFT_HELD;
    if (mouse_buttons[MOUSE_RIGHT] != 0) orders.flags |= ORDERS_RIGHT_HELD;
    // The cell travels only with a button, so that idle frames stay alike.
    if (orders.flags != 0) set_order_cell(orders, int64_t(map_sx) + cursor_cx, int64_t(map_sy) + cursor_cy);
}

// Held while an empire's units are counted, the key centres the view on the
// first of them, so that it stands in the middle of the screen whatever the
// camera; it is read once per unit.
void jump_key(int empire, int virtual_key) {
    for (int k = 0; k < counted_units.count[empire]; ++k) {
        if (!key_held(virtual_key)) continue;
        const Unit& u = units[counted_units.slots[empire][k]];
        const int32_t offset = jump_beside_unit ? OLD_JUMP_OFFSET : 0;
        map_sx = int32_t(u.map_x) - offset;
        map_sy = int32_t(u.map_y) - offset;
        return;
    }
}

// Held down, H flips the help screen once per frame, each time with a pause.
void help_key() {
    if (!key_held(VK_H)) return;
    help_shown = help_shown == 0 ? 1 : 0;
    platform_sleep(HELP_KEY_PAUSE_MS);
}

}  // namespace

bool summary_shown = false;
bool jump_beside_unit = false;
bool jumps_centre_the_unit = true;

void summary_key() {
    const bool down = key_down[VK_TAB] != 0;
    if (!game_is_won()) summary_shown = false;
    else if (down && !tab_was_down) summary_shown = !summary_shown;
    tab_was_down = down;
}

void flip_summary() { summary_shown = !summary_shown; }

void reset_summary_view() {
    summary_shown = false;
    tab_was_down = false;
}

int32_t cursor_offset_x(int pointer_x) {
    const float cells = float(pointer_x) / float(screen_width) * 40.0f - 20.0f;
    return int32_t(cells);
}

int32_t cursor_offset_y(int pointer_y) {
    // Client rows grow downwards; cell rows grow upwards.
    const float rows_up = float(int64_t(screen_height) - pointer_y);
    const float cells = rows_up / float(screen_height) * 40.0f - 20.0f;
    return int32_t(cells);
}

void spin_view_with_mouse() {
    if (key_held(VK_SPACE)) view_spin = float(mouse_x) / float(screen_width) * 360.0f;
}

void find_cursor_cell() {
    cursor_cx = cursor_offset_x(mouse_x);
    cursor_cy = cursor_offset_y(mouse_y);
}

EmpireOrders read_local_input() {
    EmpireOrders orders = idle_orders(true);
    spin_view_with_mouse();
    find_cursor_cell();
    // A press on the board map moves the view and is no order; the summary,
    // when shown, lies over the map.
    if (summary_shown || !board_map_takes_press()) button_orders(orders);
    if (key_held(VK_F1)) {
        orders.flags |= ORDERS_NEW_GAME;
        orders.seed = calendar_seconds();
    }
    figure_size_keys();
    orders.speed = speed_keys();
    return orders;
}

void view_keys_after_rules() {
    if (counted_units.this_frame) {
        jump_key(local_empire, VK_BACK);
        jump_key(1 - local_empire, VK_0);
    }
    help_key();
    summary_key();
    board_map_key();
}
