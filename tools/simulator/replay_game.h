// Plays a replay file without a window, as fast as it goes, checking every
// state hash it holds.
#pragma once
#include <cstdint>
#include <cstdio>

#include "headless_game.h"

// Prints the summary to out and any fault as one line on stderr (prefixed
// with program); with trace_every, a trace line every that many frames; with
// summary_path, writes how the game went there (see summary_files.h), as far
// as it was played. Returns 0 when every frame was played, every hash
// matched and the summary was written, 1 otherwise (a bad file, the first
// frame that does not match, a summary not written).
int play_replay_headless(const char* path, const char* program, FILE* out, int64_t trace_every = 0,
                         const char* summary_path = nullptr);

// keldmark-sim --continue: plays the recording at path to its end, then
// options.frames more frames with the options' player; with record_path,
// records the whole game there, with summary_path writes how the whole game
// went. Trace lines count the recording's frames first, as --replay of the
// new file counts them. Returns the exit status.
int continue_game_headless(const char* path, HeadlessOptions options, const char* record_path,
                           const char* summary_path, const char* program, FILE* out);

// Loads the replay at path and opens the world with it playing from its
// start; false, after one line on stderr, when it cannot be read.
bool open_replay_headless(const char* path, const char* program);

// Writes the figures of the game just played into path, or says on stderr
// in one line why it cannot; returns the exit status, 0 or 1.
int write_game_summary(const char* path, const char* program);
