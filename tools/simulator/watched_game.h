// keldmark-sim --watch: a network game watched headless. The frames come
// from the host; the summary and trace lines on standard output are the
// players' own.
#pragma once
#include <cstdint>

#include "headless_game.h"
#include "platform/network_options.h"

struct WatchRun {
    NetworkChoice network;        // watch: the host's address and port
    HeadlessOptions game;         // traces, fps
    const char* record_path;      // nullptr: not recorded
    uint32_t stall_after = 0;     // tests only: after this frame no frame runs (a watcher that falls behind)
    uint32_t orders_after = 0;    // tests only: after this frame this side sends orders (which a watcher may not)
    uint32_t desync_after = 0;    // tests only: after this frame empire 0 has one gold more here (out of step)
};

// The exit status: 0 when the game was watched to its end, 1 when it could
// not be watched or the host let this watcher go.
int watch_network_game(WatchRun run);
