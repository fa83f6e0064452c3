#include "platform/game_frame.h"

#include "platform/board_map_input.h"
#include "platform/input_state.h"
#include "platform/local_input.h"
#include "platform/replay/replay.h"
#include "platform/replay/seam_tap.h"
#include "sim/frame_rules.h"
#include "summary/game_figures.h"
#include "world/world.h"

namespace {

const OrderExchange* order_exchange = nullptr;
FrameOrders latest = one_player_orders();

}  // namespace

void set_order_exchange(const OrderExchange* exchange) { order_exchange = exchange; }

bool network_game() { return order_exchange != nullptr; }

bool frame_runs_now() {
    if (replay_playing()) return replay_frame_runs_rules();
    return window_active || network_game();
}

bool next_frame_ready() { return order_exchange == nullptr || order_exchange->next_frame_ready(); }

void play_frame() {
    // A recording of version 1 holds no orders: they are made again from its
    // buttons, each of which was an order when it was recorded, aimed from
    // the view as it then was.
    const bool orders_from_old_buttons = replay_playing() && replay_status().format_version == 1;
    board_map_takes_presses = !orders_from_old_buttons;
    jump_beside_unit = orders_from_old_buttons || !jumps_centre_the_unit;
    const EmpireOrders made_now = read_local_input();
    FrameOrders frame = one_player_orders();
    if (order_exchange != nullptr) order_exchange->exchange(made_now, frame);
    // When the computer plays empire 0 too (the simulator's measure of its
    // levels), nobody's input commands it.
    else if (computer_level[EMPIRE_PLAYER] != LEVEL_NONE) frame.empire[EMPIRE_PLAYER] = idle_orders(false);
    else frame.empire[local_empire] = made_now;
    // A replay that holds the orders gives them instead, or notes them.
    tap_frame_orders(frame);
    latest = frame;
    computer_plays_empire_1 = !frame.empire[1].person;
    run_rules_frame(frame);
    sample_game_figures();
    view_keys_after_rules();
    if (order_exchange != nullptr) order_exchange->frame_done();
}

void run_unseen_frame() {
    pace_frame();
    follow_window_key();
    play_frame();
}

const FrameOrders& last_frame_orders() { return latest; }
