// Plays a replay file without a window, as fast as it goes, checking every
// state hash it holds.
#pragma once
#include <cstdio>

// Prints the summary to out and any fault as one line on stderr (prefixed
// with program). With summary_path, writes how the game went there (see
// summary_files.h), as far as it was played. Returns 0 when every frame was
// played and every hash matched and the summary was written, 1 otherwise (a
// bad file, the first frame that does not match, a summary not written).
int play_replay_headless(const char* path, const char* program, FILE* out, const char* summary_path = nullptr);

// Writes the figures of the game just played into path, or says on stderr
// in one line why it cannot; returns the exit status, 0 or 1.
int write_game_summary(const char* path, const char* program);
