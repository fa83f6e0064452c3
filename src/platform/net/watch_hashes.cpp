/*
 * Keeps this side's state hashes in a fixed table indexed by frame divided by the hash period,
 * with one flag per slot saying whether it was written. Watcher hashes are looked up through the
 * same mapping.
 */
#include "platform/net/watch_hashes.h"

#include "platform/net/lockstep.h"

namespace {

// By frame / period; slot 0 (frame 0) is never a run frame's.
uint64_t book[WATCH_HASH_BOOK_PERIODS];
bool known[WATCH_HASH_BOOK_PERIODS];

bool kept_slot(uint32_t frame, uint32_t* slot) {
    // Frame 0 and frames off the period have no slot. For example, frame 3 × LOCKSTEP_HASH_PERIOD
    // maps to slot 3, and slots at or past the table's size are dropped.
    if (frame == 0 || frame % LOCKSTEP_HASH_PERIOD != 0) return false;
    *slot = frame / LOCKSTEP_HASH_PERIOD;
    return *slot < WATCH_HASH_BOOK_PERIODS;
}

}  // namespace

void hash_book_clear() {
    // Only the flags are reset: old hashes stay in book but are never read while their flag is
    // false.
    for (bool& k : known) k = false;
}

void hash_book_note(uint32_t frame, uint64_t hash) {
    uint32_t slot = 0;
    if (!kept_slot(frame, &slot)) return;
    book[slot] = hash;
    known[slot] = true;
}

WatcherHashCheck check_watcher_hash(uint32_t frame, uint64_t hash) {
    uint32_t slot = 0;
    if (!kept_slot(frame, &slot) || !known[slot]) return {WatcherHash::not_known, 0};
    return {book[slot] == hash ? WatcherHash::agrees : WatcherHash::differs, book[slot]};
}
