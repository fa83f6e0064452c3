// keldmark-sim --host / --join: a network game played headless, each side
// with its own scripted player. Both sides print the same summary and trace
// lines on standard output; connection news and timings go to standard
// error.
#pragma once
#include <cstdint>

#include "headless_game.h"
#include "platform/network_options.h"

struct NetworkRun {
    NetworkChoice network;         // join with an empty address: the one game found on the LAN
    PlayerName name;               // the host's, shown on the LAN
    HeadlessOptions game;          // seed: the host's; frames, player, traces
    const char* record_path;       // nullptr: not recorded
    uint32_t desync_at = 0;        // tests only: this side goes out of step after that frame
    char desync_field[48] = "";    // tests only: by changing this field ("units[37].hp"); "": a treasury
    bool ignore_punches = false;   // tests only: the game goes through the relay
};

// Returns the exit status: 0 after the frames ran, 1 when the game could not
// start or went out of step.
int play_network_game(NetworkRun run);
