// What a side of a network game writes when its state hash and the other
// side's part: a short text naming the frame, each field that differs and
// both values, and both states as state files beside it, so that
// keldmark-sim --diff can look at them again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sim/state_snapshot.h"

struct DesyncReport {
    char line[224];    // "frame 4260: units[37].hp 12.5 here, 12.4 there"
    char path[4200];   // the report file; empty when it could not be written
};

// The report of `frame` whose hashes differed. It goes beside `recording`
// (its name, .kmreplay replaced by .desync.txt), or without one into the
// replays folder; the states go beside it as NAME.desync-here.kmstate and
// NAME.desync-there.kmstate. `side` is "host" or "guest". Fills out; false,
// after one line on stderr, when the files cannot be written (the line is
// filled all the same).
bool write_desync_report(const char* program, const char* side, uint32_t frame, const StateSnapshot& here,
                         const StateSnapshot& there, const char* recording, DesyncReport& out);
