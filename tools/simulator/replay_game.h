// Plays a replay file without a window, as fast as it goes, checking every
// state hash it holds.
#pragma once
#include <cstdio>

// Prints the summary to out and any fault as one line on stderr (prefixed
// with program). Returns 0 when every frame was played and every hash
// matched, 1 otherwise (a bad file, or the first frame that does not match).
int play_replay_headless(const char* path, const char* program, FILE* out);
