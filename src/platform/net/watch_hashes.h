// The host's own state hash at every hash period of the game, kept for the
// whole game: a watcher's hash of a frame is compared with it however late
// it comes (a watcher that joins late runs the game from frame 1).
#pragma once
#include <cstdint>

// Hash periods kept: 18 hours at 60 frames a second. Beyond them a
// watcher's hashes only acknowledge its frames.
constexpr uint32_t WATCH_HASH_BOOK_PERIODS = 1u << 16;

// A new game: nothing known.
void hash_book_clear();
// This side's hash after `frame` ran (a multiple of the hash period).
void hash_book_note(uint32_t frame, uint64_t hash);

enum class WatcherHash : uint8_t {
    agrees,
    differs,
    not_known,  // not a frame whose hash is kept, or not yet run here
};
struct WatcherHashCheck {
    WatcherHash verdict;
    uint64_t own;  // this side's hash of the frame, when known
};
// A watcher's hash of `frame` against this side's own.
WatcherHashCheck check_watcher_hash(uint32_t frame, uint64_t hash);
