// keldmark-sim --continue FILE when FILE is the recording of a side whose
// connection dropped: the game is rebuilt from the recording, then a guest
// comes back into it (net_come_back), runs the frames it missed without a
// pause, and plays on with the host to the end; a host takes its game back
// on its port (or reopens its code on the meeting server) and waits for its
// guest to reach it again (net_host_come_back), or plays on alone once it
// stops waiting.
#pragma once
#include <cstdint>
#include <cstdio>

#include "headless_game.h"

// Whether the recording at path is one that comes back into its network
// game (a guest's or a host's, with a way back).
bool recording_comes_back(const char* path);

// options.frames counts the whole game's frames, as the host's --frames
// does. Returns the exit status: 1 when the recording cannot be rebuilt,
// the host refuses (after its wait ran out, say) or the two games differ.
int come_back_headless(const char* path, HeadlessOptions options, const char* record_path, const char* program,
                       FILE* out);
