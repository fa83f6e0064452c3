#include "sim/frame_rules.h"

#include <cstdint>

#include "platform/input_state.h"
#include "platform/seam.h"
#include "sim/computer_levels.h"
#include "sim/computer_rules.h"
#include "sim/gold_and_victory.h"
#include "sim/player_commands.h"
#include "sim/unit_update.h"
#include "world/world.h"

namespace {

constexpr int SPEED_STEP_MS = 30;

bool is_due(int period) { return frame_counter % period == 1; }

// The counter wraps instead of overflowing; a negative counter is never due.
void advance_frame_counter() { frame_counter = int32_t(uint32_t(frame_counter) + 1u); }

// The computer plays an empire that no person commands in this frame, if it
// may play it at all (empire 0 only at a level of its own).
bool computer_plays(const FrameOrders& orders, int empire) {
    return !orders.empire[empire].person && computer_may_play(empire);
}

// A leader earns the usual income, unless the computer plays its empire at
// a level that pays it another.
float leader_income(const FrameOrders& orders, int empire) {
    return computer_plays(orders, empire) ? computer_figures(computer_level[empire]).leader_income : LEADER_INCOME;
}

void run_computer_rules(int empire) {
    if (is_due(computer_figures(computer_level[empire]).recruit_period)) computer_recruit(empire);
    if (is_due(DECISION_PERIOD)) first_attack_rule(empire);
    if (is_due(DECISION_PERIOD)) second_attack_rule(empire);
    if (is_due(DECISION_PERIOD)) mine_trip(empire);
}

}  // namespace

void pace_frame() {
    if (game_speed > 1) platform_sleep((game_speed - 1) * SPEED_STEP_MS);
}

void follow_window_key() {
    if (key_down[VK_M] == 0) return;
    int x = 0;
    int y = 0;
    cursor_screen_position(&x, &y);
    move_window_to(x, y, 640, 480);
}

void run_rules_frame(const FrameOrders& orders) {
    counted_units.this_frame = false;
    advance_frame_counter();
    if (is_due(WANDER_PERIOD)) wander_neutrals();
    update_unit_slice();
    apply_frame_orders(orders);
    if (is_due(COUNT_PERIOD)) count_units_and_judge();
    // Once a side has won, no more gold flows and the computer stops.
    if (!game_is_won()) {
        if (is_due(COUNT_PERIOD))
            pay_income_and_mines(leader_income(orders, EMPIRE_PLAYER), leader_income(orders, EMPIRE_COMPUTER));
        // A person commanding empire 1 takes the computer's place. When the
        // computer plays both empires, empire 0's rules run first.
        if (computer_plays(orders, EMPIRE_PLAYER)) run_computer_rules(EMPIRE_PLAYER);
        if (computer_plays(orders, EMPIRE_COMPUTER)) run_computer_rules(EMPIRE_COMPUTER);
    }
}
