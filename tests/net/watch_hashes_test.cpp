#include "platform/net/watch_hashes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/net/lockstep.h"

namespace {

constexpr uint32_t P = LOCKSTEP_HASH_PERIOD;
constexpr uint32_t LAST_KEPT = (WATCH_HASH_BOOK_PERIODS - 1) * P;

// The host noted its hash of frames P, 2P, 3P and the last kept period (and
// tried the first beyond it); a watcher's hashes of frames are checked.
TEST(WatchHashes, AWatchersHashIsComparedWithTheHostsOwnOfThatFrame) {
    hash_book_clear();
    for (const uint32_t frame : {P, 2 * P, 3 * P, LAST_KEPT, LAST_KEPT + P}) hash_book_note(frame, 1000u + frame);
    // Noted off the period: ignored (no run frame's hash is kept there).
    hash_book_note(P + 1, 5);
    struct Case {
        const char* name;
        uint32_t frame;
        uint64_t hash;
        WatcherHash verdict;
        uint64_t own;
    };
    const Case cases[] = {
        {"the same hash", 2 * P, 1000u + 2 * P, WatcherHash::agrees, 1000u + 2 * P},
        {"another hash", 2 * P, 1001u + 2 * P, WatcherHash::differs, 1000u + 2 * P},
        {"the first period", P, 0, WatcherHash::differs, 1000u + P},
        {"the last period kept", LAST_KEPT, 1000u + LAST_KEPT, WatcherHash::agrees, 1000u + LAST_KEPT},
        {"the last period kept, another hash", LAST_KEPT, 7, WatcherHash::differs, 1000u + LAST_KEPT},
        {"the first period beyond the book", LAST_KEPT + P, 1000u + LAST_KEPT + P, WatcherHash::not_known, 0},
        {"a period the host has not run yet", 4 * P, 1000u + 4 * P, WatcherHash::not_known, 0},
        {"frame 0", 0, 0, WatcherHash::not_known, 0},
        {"a frame off the period", P + 1, 5, WatcherHash::not_known, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WatcherHashCheck check = check_watcher_hash(c.frame, c.hash);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.own, c.own);
    }
}

TEST(WatchHashes, ANewGameForgetsTheLastOnesHashes) {
    hash_book_clear();
    hash_book_note(P, 42);
    EXPECT_EQ(check_watcher_hash(P, 43).verdict, WatcherHash::differs);
    hash_book_clear();
    EXPECT_EQ(check_watcher_hash(P, 43).verdict, WatcherHash::not_known);
    hash_book_note(P, 43);
    EXPECT_EQ(check_watcher_hash(P, 43).verdict, WatcherHash::agrees);
}

}  // namespace
