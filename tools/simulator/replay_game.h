// Plays a replay file without a window, as fast as it goes, checking every
// state hash it holds.
#pragma once
#include <cstdint>
#include <cstdio>

#include "headless_game.h"

// Prints the summary to out and any fault as one line on stderr (prefixed
// with program); with trace_every, a trace line every that many frames.
// Returns 0 when every frame was played and every hash matched, 1 otherwise
// (a bad file, or the first frame that does not match).
int play_replay_headless(const char* path, const char* program, FILE* out, int64_t trace_every = 0);

// keldmark-sim --continue: plays the recording at path to its end, then
// options.frames more frames with the options' player; with record_path,
// records the whole game there. Trace lines count the recording's frames
// first, as --replay of the new file counts them. Returns the exit status.
int continue_game_headless(const char* path, HeadlessOptions options, const char* record_path, const char* program,
                           FILE* out);
