// Continuing a recorded game: the recording is played without drawing to
// its last whole block, then the person plays on from there, the view where
// it was. The new run records the whole game, old part and new (the tap
// records what the replay answers), so its file alone replays it all and can
// be continued in turn. Used by the window (--continue, and Enter while a
// replay is shown) and by keldmark-sim --continue.
#pragma once
#include <cstddef>
#include <cstdint>

// Why the loaded replay cannot be continued by this game, or nullptr: one
// made by another version of the game, the guest's side of a network game
// (nobody can play empire 0 for the guest: only the host's side goes on
// alone, the computer taking empire 1 back), or a game in which the
// computer played empire 0 (keldmark-sim --player computer).
const char* why_not_continuable();

// Why the loaded replay cannot come back into its network game, or nullptr:
// only the guest's side of a network game cut short (killed, crashed, its
// connection lost) that keeps the host's address comes back.
const char* why_not_coming_back();

// The newest recording in the replays folder that this game can continue (or
// that comes back into its network game) and whose game was not won when it
// was recorded (a run quit, killed or crashed mid-game). False, with the reason in error, when there is none.
bool newest_game_to_continue(char* path, size_t path_size, char* error, size_t error_size);

// One pass of the main loop without drawing, after replay_begin_frame: the
// frame when it runs, then the camera keys unless Escape ended the game.
// Returns whether the frame ran.
bool run_unseen_pass();

// Plays the rest of the loaded replay (start_replay_playing first, the
// world open), fast and without drawing. Every few thousand frames it calls
// progress (when given) with the frames played and the frames in all;
// progress returning false stops it. Returns false when the replay stopped
// matching or was stopped.
bool catch_up_replay(bool (*progress)(uint32_t played, uint32_t total));

// From now on the person plays: the replay stops, the input flags start
// afresh (the recorded Escape that ended the old run is not held), the
// view stays where the recording left it. The recording goes on.
void play_on_live();
