#include "sim/player_commands.h"

#include "platform/input_state.h"
#include "platform/seam.h"
#include "sim/frame_rules.h"
#include "sim/unit_picks.h"
#include "world/new_game.h"
#include "world/random.h"
#include "world/world.h"

namespace {

// The cell under the pointer, in wide integers so that no view centre can
// overflow; it is compared with unit cells as it stands (unclamped).
int64_t cursor_cell_x() { return int64_t(map_sx) + cursor_cx; }
int64_t cursor_cell_y() { return int64_t(map_sy) + cursor_cy; }

bool stands_under_cursor(const Unit& unit) {
    return unit.map_x == cursor_cell_x() && unit.map_y == cursor_cell_y();
}

uint16_t clamp_to_map(int64_t cell) {
    if (cell < 0) cell = 0;
    if (cell > map_size - 1) cell = map_size - 1;
    return uint16_t(cell);
}

// One recruit attempt on a neutral unit, paid by the player's leader. A type
// without recruit odds takes the gold and never joins.
void try_recruit(Unit& unit) {
    Unit& treasury = units[EMPIRE_PLAYER];
    if (unit.empire != EMPIRE_NEUTRAL || unit.active != 1 || unit.dead != 0) return;
    if (!(treasury.gold >= RECRUIT_COST)) return;
    treasury.gold -= RECRUIT_COST;
    const UnitType* type = find_unit_type(unit.unit_type);
    if (type == nullptr || type->recruit_odds <= 0) return;
    if (draw_random() % type->recruit_odds == 1) {
        unit.empire = EMPIRE_PLAYER;
        unit.order = ORDER_NONE;
    }
}

}  // namespace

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

void left_button_command() {
    if (mouse_buttons[MOUSE_LEFT] == 0) return;
    for (int l = 0; l < unit_count; ++l) {
        Unit& unit = units[l];
        if (!stands_under_cursor(unit)) continue;
        try_recruit(unit);
        // Selects the player's unit, just recruited or not.
        if (unit.empire == EMPIRE_PLAYER && unit.dead == 0) selected_unit = l;
    }
}

void right_button_command() {
    if (mouse_buttons[MOUSE_RIGHT] == 0) return;
    const int s = selected_unit;
    // A selection outside the table has no unit to command.
    if (!is_unit_slot(s)) return;
    Unit& selected = units[s];
    if (selected.empire == EMPIRE_PLAYER && selected.dead == 0) {
        selected.goal_x = clamp_to_map(cursor_cell_x());
        selected.goal_y = clamp_to_map(cursor_cell_y());
        selected.order = ORDER_MOVE;
    }
    // The attack does not look at the selected unit: whatever it is, a living
    // computer unit under the cursor becomes its target (the last one wins).
    for (int m = 0; m < unit_count; ++m) {
        const Unit& other = units[m];
        if (!stands_under_cursor(other)) continue;
        if (other.empire != EMPIRE_COMPUTER || other.dead != 0) continue;
        selected.target_unit = int16_t(m);
        selected.order = ORDER_ATTACK;
    }
}

void function_keys() {
    if (key_held(VK_F1)) new_game();
    if (key_held(VK_F2)) unit_scale = 0.96f;
    if (key_held(VK_F3)) unit_scale = 1.5999999f;
    if (key_held(VK_F4)) unit_scale = 3.1999998f;
    if (key_held(VK_F5)) game_speed = 1;
    if (key_held(VK_F6)) game_speed = 2;
    if (key_held(VK_F7)) game_speed = 3;
    if (key_held(VK_F8)) game_speed = 4;
}

void run_player_input() {
    spin_view_with_mouse();
    find_cursor_cell();
    // The cursor square is drawn by the frame, not here.
    left_button_command();
    right_button_command();
    function_keys();
}
