// Watching a network game: this side connects to the host, says hello as a
// watcher and is sent the game's frames (both empires' orders) from frame 1.
// It runs them as the players do, from empire 0's side, and gives no
// orders: what this side's input makes is thrown away. The frames are kept
// in the order history as they come, so a watcher that joins late catches
// up from there. Every LOCKSTEP_HASH_PERIOD frames it tells the host its
// state hash, which is the host's sign that it keeps up.
#pragma once
#include <cstdint>

struct WatchWelcome {
    int64_t seed;
    int input_delay;
    uint8_t computer_level;
};

// Connects to address:port and waits for the welcome (the game may not have
// begun yet: the host welcomes watchers when it does). `shown` names the
// game on stderr. False, after one line saying why, when it cannot watch.
bool net_watch(const char* address, uint16_t port, const char* program, WatchWelcome* welcome);
// The same for the game of an invite code: the meeting server at
// server:server_port pairs this watcher with its host, the two punch
// through their routers, and this side connects to the host directly (a
// watcher never goes through the server's relay).
bool net_watch_code(const char* server, uint16_t server_port, const char* code, const char* program,
                    WatchWelcome* welcome);
// After the welcome, in a world opened with the welcome's seed: the game
// begins as on the players' sides, and the frames come from the host.
void net_watch_begin_game();
// The welcome's input delay (for the recording).
int net_watch_input_delay();
// Serves the network for up to wait_ms (0: only what is waiting).
void net_watch_service(int wait_ms);
// Frames received so far, and the next one to run.
uint32_t net_watch_frames_received();
uint32_t net_watch_next_frame();
// The host closed the connection (the game ended, or it let this watcher
// go) and every frame it sent ran.
bool net_watch_over();
// Why the watching stopped ("the game ended at frame 3000", "the host
// dropped this watcher: it fell too far behind", or out of step with the
// game at a frame, with both sides' hashes), once over; "" before.
const char* net_watch_end_text();
// The host is gone (whether or not every frame ran).
bool net_watch_over_or_gone();
// The host let this watcher go (it fell behind or misbehaved), or sent bad data.
bool net_watch_let_go();
// Leaves (saying goodbye when still connected).
void net_watch_close();

// For tests: sends the host an ORDERS message, as a watcher may not.
void net_watch_test_send_orders();
