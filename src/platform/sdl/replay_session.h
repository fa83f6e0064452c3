// The game's side of replays: every run is recorded unless told otherwise,
// and --replay FILE shows a recorded game in the window instead of playing.
#pragma once
#include <cstdint>

struct GameOptions;
struct FramePacing;
struct PacerClock;
struct ReplayWayBack;

// Before the window opens (the first game is seeded in it): loads the
// replay to show, or starts recording. Returns false when the game must not
// start (a replay file that cannot be played), after one line on stderr. A
// recording that cannot be made says so once and the game plays on. A
// network game is recorded from its own start (start_network_recording).
bool begin_replay_session(const GameOptions& options);
struct ReplaySession;
// When a network game starts: records it as the host's or the guest's.
void start_network_recording(const ReplaySession& session);
// True when the window shows a recorded game.
bool showing_replay();
// The window's loop while it shows a recorded game: the recorded frames at
// their recorded pace, then the last frame with a line saying how it ended,
// until Escape or the window's close (returns false) or Enter, which takes
// the game over from the frame shown (returns true: the person plays on,
// recorded into a new file that holds the whole game). Only Escape, F (fast
// playback on and off), Enter and, once it has ended, Tab (the summary of
// the game) are taken from the viewer.
// The viewer paces frames as the game does, on the same pacer.
bool show_replay_in_window(FramePacing& pacing, const PacerClock& clock);
// --continue: the recorded game is loaded and plays from the first game on.
bool continuing_game();
// After catch_up_in_window: true when the continued recording is a network
// game cut short that comes back into its game: a guest's, or a host's that
// listened at an address (its session, with the way back it keeps, the
// frames it holds, their orders in the order history, and the calendar
// second its first game was seeded with).
bool coming_back_into_game(ReplaySession* recorded, uint32_t* frames, int64_t* first_seed);
// Plays it to its end without drawing (calling progress now and then, which
// returns false to stop), then hands it to the person. False, after one
// line on stderr, when the recording does not play the same way here or
// the catching up was stopped.
bool catch_up_in_window(bool (*progress)(uint32_t played, uint32_t total));
// After the main loop, before the world is released: finishes the
// recording (its last block holds the final state hash).
void end_replay_session();
