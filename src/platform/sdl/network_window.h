// The window's side of a network game: the host waits for its guest with
// the board shown and a line saying so; during the game a frame runs only
// when both sides' orders for it are in, and the window says when it waits
// for the other player, when the other player left, or when the two games
// went out of step.
#pragma once

struct GameOptions;

// After the window opened. The host opens its port (false, after one line on
// stderr, when it cannot); the guest, already joined, starts the game.
bool start_window_network(const GameOptions& options);
// After --continue caught up on a guest's recording that comes back into its
// network game: dials the host, runs the frames missed without drawing,
// checks the state hash where both meet, and the game goes on as the
// guest's. False, after one line on stderr, when it cannot (refused, the
// wait over, out of step). True at once for any other game.
bool come_back_in_window();
bool window_network_on();
// True while the ESC that stopped the wait for a guest is held: it does not
// also quit the game.
bool network_took_escape();
// Before each pass's frame: true when it may run. Otherwise the network was
// served, the window shows why it waits, and the pass ends there.
bool network_frame_may_run();
// Leaves the game (the other side is told). Returns the exit status: 1 when
// the game went out of step, else 0.
int end_window_network();
