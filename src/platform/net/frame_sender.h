// The host's watchers: up to WATCHERS_MAX people who see a network game
// live. Each is welcomed once the game begins and is then sent FRAMES (both
// empires' orders) from frame 1, read from the order history: a watcher
// joining late catches up as fast as it runs them. The players never wait
// for a watcher. A watcher acknowledges the frames it ran with its state
// hash every LOCKSTEP_HASH_PERIOD frames; one that stops doing so, or falls
// far behind the game once it was with it, is dropped with one line, and so
// is one whose hash differs from the host's own (told the host's hash of
// that frame first).
#pragma once
#include <enet/enet.h>

#include <cstdint>

#include "platform/net/net_messages.h"

constexpr int WATCHERS_MAX = 8;
// Frames sent to a watcher ahead of those it acknowledged.
constexpr uint32_t WATCH_AHEAD_FRAMES = 1024;
// A watcher that was with the game and is now this far behind it is dropped.
constexpr uint32_t WATCH_BEHIND_FRAMES = 1024 + 60;
// A watcher that owes an acknowledgement and sends none for this long is
// dropped (a window may take some seconds to open after its welcome).
constexpr int64_t WATCH_STALL_MS = 15000;

// What the host says when it lets a watcher go (ENet's disconnect data).
enum WatchEnd : uint32_t {
    WATCH_END_GAME_OVER = 0,
    WATCH_END_BEHIND = 1,
    WATCH_END_DROPPED = 2,
    WATCH_END_OUT_OF_STEP = 3,
};

// A new game on the host (or none: all watchers forgotten).
void watchers_reset(ENetHost* host, const char* program);
bool is_watcher(const ENetPeer* peer);
int watcher_count();
// A hello with the watcher's role: taken (welcomed at once when the game
// runs, else when it begins) or refused.
void watcher_hello(ENetPeer* peer, const NetMessage& hello);
// What a watcher says: hashes (its acknowledgements), pings and pongs.
// Anything else (orders above all) drops it.
void watcher_hears(ENetPeer* peer, const NetMessage& m);
// The watcher left or was reset.
void watcher_gone(ENetPeer* peer);
// The game began: what the welcome carries.
void watchers_game_began(int64_t seed, uint8_t input_delay, uint8_t computer_level);
// The host's own state hash after `frame` ran, for the watchers' to be
// compared with.
void watchers_note_own_hash(uint32_t frame, uint64_t hash);
// Sends the frames due and drops watchers that fell behind. Cheap when
// there are none.
void watchers_service();
// The game ends: every frame goes out, then the goodbye; served until all
// heard it or the deadline (ms of the steady clock) passed.
void watchers_finish(int64_t deadline_ms);
