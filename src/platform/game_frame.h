// One frame of play, the same in the window, headless, in a replay and over
// the network: the person's input becomes their empire's orders, the frame's
// orders of both empires go to the rules, and the view keys follow. Where
// the frame's orders come from is decided here: in a one-player game they
// are the ones just made; in a network game an order exchange (platform/net)
// delays them and brings the other side's; a replay may hold them.
#pragma once

#include "sim/orders.h"

// How a network game trades orders. Every function is called on the game's
// thread.
struct OrderExchange {
    // True when every order of the next frame is in.
    bool (*next_frame_ready)();
    // Takes the orders made now (for a later frame) and fills the orders of
    // the frame that runs now.
    void (*exchange)(const EmpireOrders& made_now, FrameOrders& frame);
    // After the rules of the frame ran.
    void (*frame_done)();
};

// nullptr (the start): a one-player game.
void set_order_exchange(const OrderExchange* exchange);
bool network_game();

// Whether the frame of this pass of the main loop runs: a one-player game
// pauses while the window is minimised, a network game does not (the other
// side cannot wait), and a replay runs the frames whose rules ran when it
// was recorded.
bool frame_runs_now();

// False while a network game waits for the other side's orders.
bool next_frame_ready();
// The input, the rules and the view keys of one frame.
void play_frame();
// A frame that nobody sees (headless, or a network game's minimised window):
// the pacing, the window key, then play_frame.
void run_unseen_frame();

// The orders the latest frame ran with.
const FrameOrders& last_frame_orders();
