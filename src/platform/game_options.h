// The options of the game program, read by the one option parser
// (platform/command_line.h). A new option is a member here and a row in
// game_option_table (game_options.cpp); --help and the man page list it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/command_line.h"
#include "platform/network_options.h"

// --record FILE names the file of this run's replay; --record no (or
// "record = no" in a settings file) turns recording off, yes back on.
struct RecordChoice {
    bool off = false;
    OptionText file = {};       // empty: a new file in the replays folder
};

// --continue [FILE]: the game recorded in FILE, or the newest unfinished one.
struct ContinueChoice {
    bool on = false;
    OptionText file = {};
};

struct GameOptions {
    bool help = false;
    bool version = false;
    // The window: frames per second (0: as fast as it can), the integer
    // enlargement of the 640 x 480 frame (GAME_SCALE_AUTO: the largest that
    // fits the desktop), and desktop fullscreen.
    int64_t fps = 60;
    int64_t scale = 1;
    bool fullscreen = false;
    RecordChoice record;
    bool no_record = false;     // --no-record
    OptionText replay = {};     // --replay FILE: show a recorded game instead
    NetworkChoice network;      // --host [PORT], --join [HOST[:PORT]] or --find [PORT]
    PlayerName name;            // --name NAME: the host's name on the LAN
    ContinueChoice continue_game;
};

constexpr int64_t GAME_SCALE_AUTO = 0;
constexpr int64_t GAME_SCALE_MAX = 6;

// "auto" or a whole number from 1 to GAME_SCALE_MAX, into an int64_t.
bool parse_scale(const CommandOption& option, const char* text, void* field);

// --continue's value: nothing, or the file of the game to continue.
bool parse_continue(const CommandOption& option, const char* text, void* field);

// The value parser of --record: yes/no words as parse_switch reads them,
// anything else a file name.
bool parse_record(const CommandOption& option, const char* text, void* field);

extern const CommandOption game_option_table[];
extern const size_t game_option_count;

// What main does with its command line.
enum class GameStart { play, help_shown, version_shown, usage_error };

// Reads argv into options; prints --help / --version to out and a usage
// fault (one line) to standard error.
GameStart read_game_command_line(int argc, const char* const* argv, GameOptions& options, std::FILE* out);

// The whole --help text.
void print_game_help(std::FILE* out);
