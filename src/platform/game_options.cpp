/*
 * Defines the game program's options as a table of CommandOption rows, adds the value parsers only
 * this program needs, and prints the help text. Each row gives an option's name, short letter,
 * value hint, help text, value parser, offset of its field in GameOptions, error text and two
 * bounds. read_game_command_line passes the table to parse_command_line, which writes each value
 * through its row's offset. It then rejects combinations the table cannot express, and only after
 * that acts on --help or --version.
 */
#include "platform/game_options.h"

#include <cstddef>
#include <cstring>

#include "sim/computer_levels.h"

// "auto" stores GAME_SCALE_AUTO (0) directly. Any other text, including null, is handed to
// parse_whole_number with this row. The null test keeps strcmp from reading a null pointer.
bool parse_scale(const CommandOption& option, const char* text, void* field) {
    if (text != nullptr && std::strcmp(text, "auto") == 0) {
        *static_cast<int64_t*>(field) = GAME_SCALE_AUTO;
        return true;
    }
    return parse_whole_number(option, text, field);
}

// The row is unused: the level name alone decides the uint8_t stored.
bool parse_computer_level(const CommandOption&, const char* text, void* field) {
    return computer_level_from_name(text, static_cast<uint8_t*>(field));
}

// Wraps each level's description at 78 columns. A wrap happens before a word when column + 1 +
// length would pass 78. With an indent of "  " and column at 70, an 8-letter word gives 70 + 1 + 8
// = 79, so it starts a new line at column 4 and column becomes 12.
void print_computer_levels(std::FILE* out, const char* indent) {
    constexpr size_t width = 78;
    for (size_t i = 0; i < computer_level_count; ++i) {
        char line[512];
        describe_computer_level(computer_levels[i], line, sizeof line);
        // Word by word, the lines after the first indented two more.
        std::fputs(indent, out);
        // column counts the characters already on the current output line, the indent included.
        size_t column = std::strlen(indent);
        for (char* word = std::strtok(line, " "); word != nullptr; word = std::strtok(nullptr, " ")) {
            const size_t length = std::strlen(word);
            // column equal to the indent length means no word is on the line yet. The first word
            // is therefore never wrapped or preceded by a space, even when it is longer than the
            // width.
            if (column > std::strlen(indent) && column + 1 + length > width) {
                std::fprintf(out, "\n%s  ", indent);
                column = std::strlen(indent) + 2;
            } else if (column > std::strlen(indent)) {
                std::fputc(' ', out);
                column += 1;
            }
            std::fputs(word, out);
            column += length;
        }
        std::fputc('\n', out);
    }
}

// Several rows (host, join, watch, find, meet) write into the same network field, and their
// parsers tell the choices apart. rejoin-wait adds NetworkChoice's own offset to reach a member
// inside it. Each "\n" in a help text breaks the listed description there.
const CommandOption game_option_table[] = {
    {"help", 'h', nullptr, "print this help and exit", parse_switch, offsetof(GameOptions, help), nullptr, 0, 0, false},
    {"version", 0, nullptr, "print the version and exit", parse_switch, offsetof(GameOptions, version), nullptr, 0, 0,
     false},
    {"fps", 0, "N", "frames per second (default 60; 0: as fast as it can)", parse_whole_number,
     offsetof(GameOptions, fps), "a rate from 0 to 1000", 0, 1000, true},
    {"scale", 0, "N|auto", "show the 640x480 frame N times larger (1 to 6,\nat most what fits the desktop), or the largest\nthat fits (auto)",
     parse_scale, offsetof(GameOptions, scale), "1 to 6 or 'auto'", 1, GAME_SCALE_MAX, true},
    {"fullscreen", 0, nullptr, "fill the screen: the largest whole enlargement,\nblack bars around", parse_switch,
     offsetof(GameOptions, fullscreen), "yes or no", 0, 0, true},
    {"computer", 0, "LEVEL",
     "how well the computer plays: easy, normal (the\n"
     "default) or hard; the levels are told below. A\n"
     "network game is played at the host's level",
     parse_computer_level, offsetof(GameOptions, computer), "easy, normal or hard", 0, 0, true},
    {"record", 0, "FILE|no",
     "record this run's replay into FILE, or nothing\n"
     "(no); by default every run is recorded into\n"
     "$XDG_STATE_HOME/keldmark/replays/",
     parse_record, offsetof(GameOptions, record), "a file name, yes or no", 0, 0, true},
    {"no-record", 0, nullptr, "do not record this run", parse_switch, offsetof(GameOptions, no_record), nullptr, 0, 0,
     false},
    {"replay", 0, "FILE",
     "show the game recorded in FILE as it was\n"
     "played; Escape quits, F plays fast or not,\n"
     "Tab at the end shows how the game went",
     parse_text, offsetof(GameOptions, replay), "a file name", 0, 0, false},
    {"continue", 0, "[FILE]",
     "continue the game recorded in FILE, or the newest\n"
     "one left unfinished (quit, killed or crashed before\n"
     "a victory); the new recording holds the whole game",
     parse_continue, offsetof(GameOptions, continue_game), "a file name", 0, 0, false},
    {"host", 0, "[PORT]",
     "host a game for two over the network: wait for\n"
     "one other player on PORT (default 7455); you\n"
     "command empire 0",
     parse_host_port, offsetof(GameOptions, network), "a port from 1 to 65535", 0, 0, false},
    {"join", 0, "[HOST[:PORT]|CODE]",
     "join the game hosted on HOST at PORT (default\n"
     "7455); you command empire 1. Without HOST: the\n"
     "one game found on the LAN (:PORT looks on PORT).\n"
     "With a meeting server, CODE: the game of that\n"
     "invite code",
     parse_join_address, offsetof(GameOptions, network), "HOST, HOST:PORT, :PORT or an invite code", 0, 0, false},
    {"watch", 0, "HOST[:PORT]|CODE",
     "watch the network game hosted on HOST at PORT\n"
     "(default 7455) from its first frame, drawn from\n"
     "empire 0's side; a watcher gives no orders. With\n"
     "a meeting server, CODE: the game of that invite code",
     parse_watch_address, offsetof(GameOptions, network), "HOST, HOST:PORT or an invite code", 0, 0, false},
    {"find", 0, "[PORT]",
     "list the games on the LAN that wait for a player\n"
     "on PORT (default 7455), with their address, name\n"
     "and version, and exit",
     parse_find_port, offsetof(GameOptions, network), "a port from 1 to 65535", 0, 0, false},
    {"name", 0, "NAME",
     "the name your hosted game shows to players who\n"
     "look for games on the LAN (default: your login\n"
     "name)",
     parse_player_name, offsetof(GameOptions, name), "1 to 32 printable ASCII characters", 0, 0, true},
    {"colours", 0, "standard|safe",
     "the colours of the flags, the board map's dots\n"
     "and the summary's graphs: blue, red and green\n"
     "(standard), or blue, crimson and yellow, which\n"
     "stay apart for colour-blind eyes (safe)",
     parse_colours, offsetof(GameOptions, colours), "standard or safe", 0, 0, true},
    {"meet", 0, "SERVER[:PORT]",
     "the meeting server for players behind routers\n"
     "(port 7456 unless given): --host gets an invite\n"
     "code there, --join CODE finds its game",
     parse_meet_option, offsetof(GameOptions, network), "SERVER or SERVER:PORT", 0, 0, true},
    {"rejoin-wait", 0, "SECONDS",
     "a --host whose guest's connection drops (not one\n"
     "that quits) pauses and waits this long for it to\n"
     "come back with 'keldmark --continue' (default 60;\n"
     "0: do not wait); a --join whose host drops so\n"
     "pauses as long and dials it again by itself; ESC\n"
     "stops waiting",
     parse_whole_number, offsetof(GameOptions, network) + offsetof(NetworkChoice, rejoin_wait),
     "a number of seconds from 0 to 3600", 0, MAX_REJOIN_WAIT_S, true},
};

// Only the exact words "standard" and "safe" are accepted. Null or any other text returns false
// and leaves the palette as it was.
bool parse_colours(const CommandOption&, const char* text, void* field) {
    ColourPalette* palette = static_cast<ColourPalette*>(field);
    if (text == nullptr) return false;
    if (std::strcmp(text, "standard") == 0) *palette = ColourPalette::standard;
    else if (std::strcmp(text, "safe") == 0) *palette = ColourPalette::safe;
    else return false;
    return true;
}

// "no" sets off and clears the file name, and "yes" clears it and turns recording on. Any text
// parse_switch rejects, such as "run.kmreplay", is stored as the file name and turns recording on.
bool parse_record(const CommandOption& option, const char* text, void* field) {
    RecordChoice* choice = static_cast<RecordChoice*>(field);
    if (text == nullptr) return false;
    // on starts true and only counts when parse_switch accepts the text.
    bool on = true;
    if (parse_switch(option, text, &on)) {
        choice->off = !on;
        // Clearing the name means a yes or no given later drops a file name set earlier, so
        // recording goes back to a new file in the replays folder.
        choice->file.text[0] = '\0';
        return true;
    }
    // A failing parse_text returns false before off is touched.
    if (!parse_text(option, text, &choice->file)) return false;
    choice->off = false;
    return true;
}

// --continue without a value leaves file as it was (empty by default: the newest unfinished game)
// and only sets on. A value that parse_text rejects leaves on untouched.
bool parse_continue(const CommandOption& option, const char* text, void* field) {
    ContinueChoice* choice = static_cast<ContinueChoice*>(field);
    if (text != nullptr && !parse_text(option, text, &choice->file)) return false;
    choice->on = true;
    return true;
}

// Derived from the table, so a new row changes the count with no other edit; the given array in
// read_game_command_line is sized the same way.
const size_t game_option_count = sizeof game_option_table / sizeof game_option_table[0];

// The fixed introduction comes first, then the table's option listing, then the computer levels,
// then the notes on files, continuing and network play.
void print_game_help(std::FILE* out) {
    std::fputs(
        "usage: keldmark [options]\n"
        "A small real-time strategy game: recruit monsters with gold, take the\n"
        "mines and defeat the computer's empire. In the game, H shows the keys,\n"
        "N shows or hides the map of the whole board (click it to move there);\n"
        "once a game has ended, Tab shows how it went (graphs of each empire's\n"
        "gold and units).\n"
        "\n"
        "options:\n",
        out);
    print_option_help(out, game_option_table, game_option_count);
    std::fputs(
        "\n"
        "The computer's levels (a level changes only these figures of its rules;\n"
        "a continued game or a replay keeps the level it was recorded at):\n",
        out);
    print_computer_levels(out, "  ");
    std::fputs(
        "\n"
        "Pictures and sound are read from bmp_floor/, bmp_scr/, bmp_unit/, bmp_land/\n"
        "and sound/ in the current folder, beside the executable, in ../share/keldmark\n"
        "from the executable's folder, then in the folder chosen at build time.\n"
        "\n"
        "A game left unfinished (quit, killed or crashed) goes on with\n"
        "'keldmark --continue'; while a replay is shown, Enter takes the game over\n"
        "from the frame shown.\n"
        "Two players: one runs 'keldmark --host', the other 'keldmark --join HOST'.\n"
        "The host's UDP port (7455 unless given) must be reachable: a LAN, or a\n"
        "forwarded port. On one LAN 'keldmark --join' alone finds the host;\n"
        "'keldmark --find' lists the games waiting there. Across the internet\n"
        "without a forwarded port: 'keldmark --host --meet SERVER' shows an invite\n"
        "code, and the other player runs 'keldmark --join CODE --meet SERVER' (or\n"
        "sets 'meet = SERVER' in the settings file).\n"
        "Anyone may watch a game live (up to 8 at once): 'keldmark --watch HOST'\n"
        "(the host's address and port), or 'keldmark --watch CODE --meet SERVER'.\n"
        "\n"
        "The same graphs as a picture: keldmark-sim --replay FILE --summary OUT.svg\n"
        "See also: man 6 keldmark\n",
        out);
}

// given marks the rows met on this command line (zeroed first), so a checked option counts only
// when it was typed here. Every combination check runs before --help and --version, so a
// conflicting line is a usage error even with --help.
GameStart read_game_command_line(int argc, const char* const* argv, GameOptions& options, std::FILE* out) {
    char error[256];
    bool given[sizeof game_option_table / sizeof game_option_table[0]] = {};
    if (!parse_command_line(game_option_table, game_option_count, &options, argc, argv, given, error,
                            sizeof error)) {
        report_usage_error("keldmark", error);
        return GameStart::usage_error;
    }
    // Only a named file conflicts: "--record no --no-record" passes, since "no" leaves the file
    // empty.
    if (options.record.file.text[0] != '\0' && options.no_record) {
        report_usage_error("keldmark", "--record and --no-record exclude each other");
        return GameStart::usage_error;
    }
    // network covers playing as host or guest; --watch and --find are checked on their own below.
    const bool network = options.network.host || options.network.join;
    if (options.network.host && options.network.join) {
        report_usage_error("keldmark", "--host and --join exclude each other");
        return GameStart::usage_error;
    }
    settle_invite_code(options.network);
    // A watcher takes the host's game as it runs, so it cannot also play, list games, show or
    // continue a recording, or pick a level.
    if (options.network.watch) {
        if (network || options.network.find || options.replay.text[0] != '\0' || options.continue_game.on ||
            option_given(game_option_table, game_option_count, given, "computer")) {
            report_usage_error("keldmark", "--watch watches the host's game: not with --host, --join, --find, "
                                           "--replay, --continue or --computer");
            return GameStart::usage_error;
        }
    }
    // --find only lists and exits, so it may not be combined with a game of any kind; --watch with
    // --find was already refused above.
    if (options.network.find && (network || options.replay.text[0] != '\0' || options.continue_game.on)) {
        report_usage_error("keldmark", "--find only lists the games on the LAN: not with --host, --join, --replay "
                                       "or --continue");
        return GameStart::usage_error;
    }
    if (network && options.replay.text[0] != '\0') {
        report_usage_error("keldmark", "--replay shows a recorded game; it cannot be hosted or joined");
        return GameStart::usage_error;
    }
    // --continue plays on alone, so any network role or a replay is refused.
    if (options.continue_game.on && (network || options.replay.text[0] != '\0')) {
        report_usage_error("keldmark", "--continue plays on alone: not with --replay, --host or --join");
        return GameStart::usage_error;
    }
    // A level given on the command line that the game could not play at
    // (a level in the settings file is simply not used there).
    if (option_given(game_option_table, game_option_count, given, "computer")) {
        // A guest plays at the host's level, so a typed level would have no effect.
        if (options.network.join) {
            report_usage_error("keldmark", "--computer goes with a game alone or --host: a guest plays at the host's level");
            return GameStart::usage_error;
        }
        // A continued or replayed game keeps the level it was recorded at.
        if (options.continue_game.on || options.replay.text[0] != '\0') {
            report_usage_error("keldmark", "--continue and --replay play at the recorded level: not with --computer");
            return GameStart::usage_error;
        }
    }
    // --help is tested before --version, so when both are given only the help is printed.
    if (options.help) {
        print_game_help(out);
        return GameStart::help_shown;
    }
    if (options.version) {
        std::fprintf(out, "keldmark %s\n", keldmark_version());
        return GameStart::version_shown;
    }
    return GameStart::play;
}
