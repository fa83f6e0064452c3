// What one person does at their own screen. Their mouse and function keys
// become their empire's orders for the rules; what only they see changes
// here and never reaches the rules or the shared state: the view spin, the
// cell under the pointer, the figure size, the jumps of the view to a unit
// and the help screen and the game's summary.
#pragma once
#include <cstdint>

#include "sim/orders.h"

// The view's own variables (local_empire, cursor_cx, cursor_cy, the camera)
// live with the world's globals (world/world.h).

// The pointer's cell offset from the view centre: the window spans 40 cells
// across and 40 up, worked out in single precision and truncated toward 0.
int32_t cursor_offset_x(int pointer_x);
int32_t cursor_offset_y(int pointer_y);

// Space, the pointer, the buttons and F1 to F8, in this order: spins the
// view, finds the cursor cell, sets the figure size (F2 to F4) and returns
// the empire's orders (buttons on the cursor cell, F1's new game with the
// calendar second, F5 to F8's speed). A button held over the board map
// moves the view instead and gives no order (platform/board_map_input.h).
EmpireOrders read_local_input();

// The steps of read_local_input that change only the view.
void spin_view_with_mouse();
void find_cursor_cell();

// After the rules of a frame: in a frame that counted the units, Backspace
// and 0 (each read once per counted unit until held) centre the view on the
// first unit of one's own empire, or of the other; then H flips the help
// screen, with a pause; then Tab flips the summary (summary_key) and N the
// board map (board_map_key).
void view_keys_after_rules();
// While a recording that holds no orders plays (format version 1), the
// orders are made again from its clicks, which were aimed from the view of
// the time, when a jump left the unit 10 cells right of and above the view
// centre: the jump does so again then (platform/game_frame sets this).
extern bool jump_beside_unit;
// Whether a jump centres the view on the unit (true, the window's way) or
// leaves the unit 10 cells right of and above the centre as it used to.
// keldmark-sim's players aim their clicks from the view, and its games (the
// golden traces among them) were recorded with the old jump: it keeps it.
extern bool jumps_centre_the_unit;

// The summary of how the game went, over the board (overlay/summary_screen).
// Only this person sees it: never an order, never in the state hash.
extern bool summary_shown;
// Each press of Tab (down now, up in the frame before) flips the summary
// while a game is over; a game in play hides it. Tab is read from the input
// flags, not through key_held: key tests are recorded call by call, and a
// new one would make every older replay misfit.
void summary_key();
// Tab in the replay viewer once the replay has ended (no frame runs then).
void flip_summary();
// No summary, Tab up: for runs that play several games in one process.
void reset_summary_view();
