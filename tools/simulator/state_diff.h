// keldmark-sim --diff and --state-out: where two games part.
#pragma once
#include <cstdint>
#include <cstdio>

// keldmark-sim --diff A B: two state files (state_file.h), or two
// recordings of one game. For state files, names the first field that
// differs with both values and lists every one; for recordings, plays both
// and names the first frame where their orders or their states part, and
// the first field there. Returns 0 when they agree, 1 when they differ, 2
// when a file cannot be read.
int diff_games(const char* a, const char* b, const char* program, FILE* out);

// --state-out FILE: the path where the current game's state is written at
// the end of a run (nullptr: nowhere), and the writing, after `frame`
// frames. Returns the exit status, 0 or 1 (one line on stderr).
void set_state_out(const char* path);
int write_state_out(uint32_t frame, const char* program);
