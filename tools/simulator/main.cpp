// keldmark-sim: plays Keldmark without a window and prints how the game
// stands at the end. The same options always print the same summary.
#include <chrono>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "headless_game.h"
#include "come_back_game.h"
#include "network_game.h"
#include "platform/net/lan_find.h"
#include "platform/net/net_session.h"
#include "platform/command_line.h"
#include "platform/local_input.h"
#include "platform/network_options.h"
#include "platform/replay/replay.h"
#include "replay_game.h"
#include "watched_game.h"
#include "sim/computer_levels.h"
#include "platform/game_options.h"
#include "state_diff.h"
#include "summary_files.h"

namespace {

// Who presses keys in the headless game.
struct PlayerChoice {
    // random and busy_mouse are never both true, since parse_player sets each from the first
    // letter of one word.
    bool random = false;
    bool busy_mouse = false;
    // The scripted player's own seed, shared by random and mouse; it stays 1 when no :S is given.
    uint64_t random_seed = 1;
    // Positive only for f1:P, whose number must lie from 1 to INT32_MAX.
    int64_t f1_every = 0;
    bool defender = false;
    // LEVEL_NONE unless the player is computer or computer:LEVEL; main refuses any other level
    // with --continue or a network game.
    uint8_t computer = LEVEL_NONE;  // the computer's rules play empire 0 at this level
};

// Everything the command line sets.
struct SimCommandLine {
    int64_t seed = 0;
    // Unused when until_victory is set: the run length is then max_frames.
    int64_t frames = 3000;
    bool until_victory = false;
    int64_t max_frames = 1000000;
    PlayerChoice player;
    // Empire 1's level, from --computer.
    uint8_t computer = LEVEL_NORMAL;
    int64_t trace_every = 0;
    // Each text option counts as given when its first character is not the terminating zero.
    OptionText record = {};
    OptionText replay = {};
    OptionText continue_from = {};
    OptionText summary = {};
    // --host, --join, --watch, --find and --meet all write into this one struct, and --rejoin-wait
    // writes into its rejoin_wait field.
    NetworkChoice network;
    PlayerName name;
    // Set by --test-desync-at, or by the frame of --test-desync, which overrides it.
    int64_t desync_at = 0;
    OptionText test_desync = {};
    OptionText state_out = {};
    OptionText diff = {};  // the first file; the second follows it on the command line
    int64_t fps = 0;
    OptionText pretend_version = {};
    bool ignore_punches = false;
    int64_t watch_stall_at = 0;
    int64_t watch_orders_at = 0;
    int64_t watch_desync_at = 0;
    bool keep_delay = false;
    // 0 means no kill; otherwise the frame after which a network side kills itself.
    int64_t kill_at = 0;
    bool help = false;
    bool version = false;
};

#ifdef KELDMARK_TEST_SWITCHES
// Tests only: a side that dies at a chosen frame, its recording's last
// block unwritten, as a crash leaves it.
int64_t kill_at_frame = 0;
// Called after every frame through HeadlessOptions::after_frame. SIGKILL cannot be caught, so
// nothing is flushed or closed: the recording stays as the process left it.
void kill_after_frame(int64_t frames_run) {
    if (frames_run == kill_at_frame) raise(SIGKILL);
}
#endif

// "none", "random", "random:S", "mouse", "mouse:S", "f1:P", "defender",
// "computer" or "computer:LEVEL".
bool parse_player(const CommandOption&, const char* text, void* field) {
    // Built whole and copied into the field only on success, so a rejected word leaves the field
    // as it was.
    PlayerChoice choice;
    // A throwaway option description for parse_whole_number. It allows 1 to INT32_MAX, as f1:P
    // needs, until a seed widens the range below.
    CommandOption number = {"", 0, "N", "", parse_whole_number, 0, "", 1, INT32_MAX, false};
    if (text == nullptr) return false;
    // none keeps every default: no input at all, and empire 0 is not run by the computer.
    if (std::strcmp(text, "none") == 0) {
    } else if (std::strcmp(text, "defender") == 0) {
        choice.defender = true;
    } else if (std::strcmp(text, "computer") == 0) {
        choice.computer = LEVEL_NORMAL;
    } else if (std::strncmp(text, "computer:", 9) == 0) {
        // text + 9 skips the nine characters of computer:, and an unknown level name rejects the
        // whole word.
        if (!computer_level_from_name(text + 9, &choice.computer)) return false;
    } else if (std::strncmp(text, "f1:", 3) == 0) {
        if (!parse_whole_number(number, text + 3, &choice.f1_every)) return false;
    } else if (std::strcmp(text, "random") == 0 || std::strcmp(text, "mouse") == 0) {
        // The first letter tells random from mouse. Without :S the seed stays 1.
        choice.random = text[0] == 'r';
        choice.busy_mouse = text[0] == 'm';
    } else if (std::strncmp(text, "random:", 7) == 0 || std::strncmp(text, "mouse:", 6) == 0) {
        int64_t seed = 0;
        // A seed may be any whole number from 0 up to INT64_MAX; it is stored as uint64_t.
        number.low = 0;
        number.high = INT64_MAX;
        // The colon is certain to be there, since one of the two prefix checks just matched.
        if (!parse_whole_number(number, std::strchr(text, ':') + 1, &seed)) return false;
        choice.random = text[0] == 'r';
        choice.busy_mouse = text[0] == 'm';
        choice.random_seed = uint64_t(seed);
    } else {
        // Any other word, including a prefix with nothing after the colon, is a usage error.
        return false;
    }
    *static_cast<PlayerChoice*>(field) = choice;
    return true;
}

constexpr const char* COUNT = "a count from 0 to 2147483647";

// Each entry names the option, its short letter, its argument and help text, the parser, and the
// offset in SimCommandLine where parse_command_line stores the value. It also gives the text the
// error message names and the low and high bounds. The network options share one offset, and
// --rejoin-wait adds the offset of rejoin_wait inside NetworkChoice. The test options exist only
// when KELDMARK_TEST_SWITCHES is defined.
const CommandOption sim_options[] = {
    {"seed", 0, "N", "calendar time in seconds that seeds every new game\n(default 0)", parse_whole_number,
     offsetof(SimCommandLine, seed), "a whole number", INT64_MIN, INT64_MAX, false},
    {"frames", 0, "N", "run exactly N frames (default 3000)", parse_whole_number, offsetof(SimCommandLine, frames),
     COUNT, 0, INT32_MAX, false},
    {"until-victory", 0, nullptr, "run until a victory flag is set, at most --max-frames\nframes", parse_switch,
     offsetof(SimCommandLine, until_victory), nullptr, 0, 0, false},
    {"max-frames", 0, "N", "safety cap for --until-victory (default 1000000)", parse_whole_number,
     offsetof(SimCommandLine, max_frames), COUNT, 0, INT32_MAX, false},
    {"player", 0, "KIND",
     "none: no input at all (default)\n"
     "random[:S]: random keys and buttons at random\n"
     "  pointer places every frame, from a generator of its\n"
     "  own seeded with S (default 1); the game's own draws\n"
     "  are untouched\n"
     "f1:P: no input but F1, held for one frame in every P;\n"
     "  each new game is seeded one second after the one\n"
     "  before\n"
     "mouse[:S]: a busy mouse, the pointer gliding every\n"
     "  frame, buttons and keys held now and then\n"
     "defender: only recruits (the monsters worth most for\n"
     "  their odds, near home), brings its units home and\n"
     "  sends the nearest against any enemy near its leader\n"
     "computer[:LEVEL]: the computer's rules play empire 0\n"
     "  too, mirrored, at LEVEL (easy, normal (default),\n"
     "  hard); nobody's input commands it",
     parse_player, offsetof(SimCommandLine, player),
     "none, random[:SEED], mouse[:SEED], f1:P, defender or computer[:LEVEL]", 0, 0, false},
    {"computer", 0, "LEVEL", "the level of the computer that plays empire 1: easy,\nnormal (default) or hard",
     parse_computer_level, offsetof(SimCommandLine, computer), "easy, normal or hard", 0, 0, false},
    {"trace", 0, "N",
     "every N frames print 'trace FRAME 0xHASH', a 64-bit\n"
     "hash of the whole game state after that frame",
     parse_whole_number, offsetof(SimCommandLine, trace_every), "a count from 1 to 2147483647", 1, INT32_MAX,
     false},
    {"record", 0, "FILE",
     "record the game as a replay into FILE; its frames run\n"
     "as the windowed game's main loop runs them",
     parse_text, offsetof(SimCommandLine, record), "a file name", 0, 0, false},
    {"replay", 0, "FILE",
     "play the replay FILE instead, as fast as it goes,\n"
     "checking every state hash it holds; exits with 1 at\n"
     "the first frame that does not match, naming it",
     parse_text, offsetof(SimCommandLine, replay), "a file name", 0, 0, false},
    {"continue", 0, "FILE",
     "play the recording FILE to its end, then --frames\n"
     "more frames with --player; with --record NEW, NEW\n"
     "holds the whole game",
     parse_text, offsetof(SimCommandLine, continue_from), "a file name", 0, 0, false},
    {"summary", 0, "OUT",
     "after the game (or the --replay), write how it went:\n"
     "OUT.svg the graphs of the window's summary (Tab),\n"
     "OUT.csv the figures sampled every 60 frames",
     parse_text, offsetof(SimCommandLine, summary), "a file name ending in .svg or .csv", 0, 0, false},
    {"fps", 0, "N",
     "play N frames a second, as the window does (default:\n"
     "as fast as it goes)",
     parse_whole_number, offsetof(SimCommandLine, fps), "a rate from 1 to 1000", 1, 1000, false},
    {"state-out", 0, "FILE",
     "at the end of the run (the game, the --replay or the\n"
     "--continue), write the shared game state into FILE,\n"
     "a state file for --diff",
     parse_text, offsetof(SimCommandLine, state_out), "a file name", 0, 0, false},
    {"diff", 0, "A B",
     "compare two state files, naming the first field that\n"
     "differs with both values and listing every one; or two\n"
     "recordings of one game, naming the first frame where\n"
     "their orders or their states part; exits with 0 when\n"
     "they agree, 1 when they differ, 2 on a bad file",
     parse_text, offsetof(SimCommandLine, diff), "two file names", 0, 0, false},
    {"host", 0, "[PORT]",
     "play a network game: wait for one other player on\n"
     "PORT (default 7455; with --meet, any free port when\n"
     "that one is taken), then play the game of --seed",
     parse_host_port, offsetof(SimCommandLine, network), "a port from 1 to 65535", 0, 0, false},
    {"join", 0, "[HOST[:PORT]|CODE]",
     "play the network game that HOST hosts on PORT\n"
     "(default 7455), from empire 1; without HOST, the one\n"
     "game found on the LAN (as --find finds it); :PORT\n"
     "looks on PORT; with --meet, CODE: the game of that\n"
     "invite code",
     parse_join_address, offsetof(SimCommandLine, network), "HOST, HOST:PORT, :PORT or an invite code", 0, 0,
     false},
    {"watch", 0, "HOST[:PORT]|CODE",
     "watch the network game that HOST hosts on PORT\n"
     "(default 7455) from its first frame, as the players\n"
     "play it, to its end: the same summary and --trace\n"
     "lines as theirs; gives no orders. With --meet,\n"
     "CODE: the game of that invite code",
     parse_watch_address, offsetof(SimCommandLine, network), "HOST, HOST:PORT or an invite code", 0, 0, false},
    {"find", 0, "[PORT]",
     "list the games on the LAN that wait for a player on\n"
     "PORT (default 7455): address, port, name, version;\n"
     "exits with 1 when none answers",
     parse_find_port, offsetof(SimCommandLine, network), "a port from 1 to 65535", 0, 0, false},
    {"name", 0, "NAME",
     "the name a --host shows to those who look for games\n"
     "on the LAN (default: the login name)",
     parse_player_name, offsetof(SimCommandLine, name), "1 to 32 printable ASCII characters", 0, 0, false},
    {"meet", 0, "SERVER[:PORT]",
     "meet through this meeting server (port 7456 unless\n"
     "given): --host prints 'invite code: CODE' on\n"
     "standard error, --join CODE finds its game",
     parse_meet_option, offsetof(SimCommandLine, network), "SERVER or SERVER:PORT", 0, 0, false},
    {"rejoin-wait", 0, "SECONDS",
     "a --host whose guest's connection drops (not one\n"
     "that quits) pauses and waits this long for it to come\n"
     "back (default 60; 0: do not wait); the guest comes\n"
     "back with --continue FILE on its recording, --frames\n"
     "then counting the whole game's frames; a --join\n"
     "whose host drops so pauses as long and dials it\n"
     "again by itself",
     parse_whole_number, offsetof(SimCommandLine, network) + offsetof(NetworkChoice, rejoin_wait),
     "a number of seconds from 0 to 3600", 0, MAX_REJOIN_WAIT_S, false},
#ifdef KELDMARK_TEST_SWITCHES
    {"test-watch-stall-at", 0, "N", "tests only: a --watch that runs no frame after frame N", parse_whole_number,
     offsetof(SimCommandLine, watch_stall_at), COUNT, 1, INT32_MAX, false},
    {"test-watch-orders-at", 0, "N", "tests only: a --watch that sends orders after frame N", parse_whole_number,
     offsetof(SimCommandLine, watch_orders_at), COUNT, 1, INT32_MAX, false},
    {"test-watch-desync-at", 0, "N", "tests only: a --watch that goes out of step after frame N", parse_whole_number,
     offsetof(SimCommandLine, watch_desync_at), COUNT, 1, INT32_MAX, false},
    {"test-desync-at", 0, "N", "tests only: after frame N this side goes out of step", parse_whole_number,
     offsetof(SimCommandLine, desync_at), COUNT, 1, INT32_MAX, false},
    {"test-desync", 0, "N:FIELD",
     "tests only: after frame N this side changes FIELD of\n"
     "the shared state (units[37].hp, game_speed ...)",
     parse_text, offsetof(SimCommandLine, test_desync), "FRAME:FIELD", 0, 0, false},
    {"test-pretend-version", 0, "V:P", "tests only: claim game version V and protocol P", parse_text,
     offsetof(SimCommandLine, pretend_version), "VERSION:PROTOCOL", 0, 0, false},
    {"test-ignore-punches", 0, nullptr, "tests only: ignore the other side's punches (the relay carries the game)",
     parse_switch, offsetof(SimCommandLine, ignore_punches), nullptr, 0, 0, false},
    {"test-keep-delay", 0, nullptr, "tests only: the host keeps the input delay the game starts at",
     parse_switch, offsetof(SimCommandLine, keep_delay), nullptr, 0, 0, false},
    {"test-kill-at", 0, "N", "tests only: a network side kills itself (SIGKILL) after frame N", parse_whole_number,
     offsetof(SimCommandLine, kill_at), COUNT, 1, INT32_MAX, false},
#endif
    {"help", 'h', nullptr, "print this text and exit", parse_switch, offsetof(SimCommandLine, help), nullptr, 0, 0,
     false},
    {"version", 0, nullptr, "print the version and exit", parse_switch, offsetof(SimCommandLine, version), nullptr, 0,
     0, false},
};
// The table's length with or without the test options; the given[] flags in main are sized by it.
constexpr size_t sim_option_count = sizeof sim_options / sizeof sim_options[0];

void print_help() {
    std::fputs(
        "usage: keldmark-sim [options]\n"
        "Plays Keldmark headless (no window, no pacing) and prints a summary.\n"
        "\n",
        stdout);
    // The option list is printed from the same table the parser reads, so help and parsing cannot
    // disagree.
    print_option_help(stdout, sim_options, sim_option_count);
    std::fputs(
        "\n"
        "The summary (frames, victory flags, living units and mines per side,\n"
        "treasuries, mines with gold left, the generator's state) goes to standard\n"
        "output and is the same on every run with the same options; how long the\n"
        "run took goes to standard error.\n"
        "\n"
        "The computer's levels (a level changes only these figures of its rules):\n",
        stdout);
    // The level table comes from the computer levels module, in two-space indentation.
    print_computer_levels(stdout, "  ");
    std::fputs(
        "\n"
        "examples:\n"
        "  keldmark-sim --seed 7 --until-victory\n"
        "  keldmark-sim --seed 7 --frames 20000 --player random:3\n"
        "  keldmark-sim --host 7455 --seed 7 --frames 20000 --player random:3 --trace 600\n"
        "  keldmark-sim --join 127.0.0.1:7455 --frames 20000 --player random:4 --trace 600\n"
        "  keldmark-sim --host --meet meet.example.org --seed 7 --frames 20000 --player random:3\n"
        "  keldmark-sim --join K7M2QX --meet meet.example.org --frames 20000 --player random:4\n"
        "  keldmark-sim --watch 192.168.1.20:7455 --trace 600 --record watched.kmreplay\n"
        "  keldmark-sim --find\n"
        "  keldmark-sim --join --frames 20000 --player random:4 --trace 600\n"
        "  keldmark-sim --replay ~/.local/state/keldmark/replays/2026-01-02_10-00-00.kmreplay\n"
        "  keldmark-sim --continue old.kmreplay --frames 3000 --player random:2 --record whole.kmreplay\n"
        "  keldmark-sim --replay game.kmreplay --summary game.svg\n"
        "  keldmark-sim --seed 7 --until-victory --max-frames 60000 --player computer:hard --computer easy\n"
        "  keldmark-sim --seed 7 --frames 5000 --state-out a.kmstate\n"
        "  keldmark-sim --diff a.kmstate b.kmstate\n"
        "  keldmark-sim --diff host.kmreplay guest.kmreplay\n"
        "\n"
        "See also: man 6 keldmark-sim\n",
        stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // The players here aim at cells from the view; their games were
    // recorded with the jump that leaves the unit beside the view centre.
    jumps_centre_the_unit = false;
    SimCommandLine line;
    // One flag per table entry, set by the parser for each option on the command line.
    // option_given finds an entry by its long name.
    bool given[sim_option_count] = {};
    char error[256];
    // --diff takes two files: the second is taken out here, the parser reads the first.
    const char* diff_second = nullptr;
    // A copy of the arguments, so the second --diff file can be erased without touching argv.
    std::vector<const char*> args(argv, argv + argc);
    for (size_t i = 1; i < args.size(); ++i) {
        // "--diff A B" or "--diff=A B": B is the argument after A.
        const bool joined = std::strncmp(args[i], "--diff=", 7) == 0;
        // Only the first --diff is handled here; the loop stops after it.
        if (!joined && std::strcmp(args[i], "--diff") != 0) continue;
        // With "--diff A B" at position i, B is at i + 2; with "--diff=A B", A is in the same
        // argument, so B is at i + 1.
        const size_t second = i + (joined ? 1 : 2);
        // A missing B, or an option where B should be, is a usage error before any parsing.
        if (second >= args.size() || std::strncmp(args[second], "--", 2) == 0)
            return report_usage_error("keldmark-sim", "--diff compares two files: --diff A B");
        diff_second = args[second];
        // Erasing B leaves the parser one argument for --diff, which it stores in line.diff.
        args.erase(args.begin() + long(second));
        break;
    }
    // A parse failure reports the parser's own message with the program name.
    if (!parse_command_line(sim_options, sim_option_count, &line, int(args.size()), args.data(), given, error,
                            sizeof error)) {
        return report_usage_error("keldmark-sim", error);
    }
    // Help and version are answered before any check between options, so they work next to any
    // other option.
    if (line.help) {
        print_help();
        return 0;
    }
    if (line.version) {
        std::printf("keldmark-sim %s\n", keldmark_version());
        return 0;
    }
    // A --diff the scan above did not catch still lacks its second file.
    if (diff_second == nullptr && option_given(sim_options, sim_option_count, given, "diff"))
        return report_usage_error("keldmark-sim", "--diff compares two files: --diff A B");
    if (diff_second != nullptr) {
        // --diff stands alone: any other given option is a usage error.
        for (size_t i = 0; i < sim_option_count; ++i)
            if (given[i] && std::strcmp(sim_options[i].name, "diff") != 0)
                return report_usage_error("keldmark-sim", "--diff goes with no other option");
        // The exit status is diff_games's own: 0 when the files agree, 1 when they differ, 2 on a
        // bad file.
        return diff_games(line.diff.text, diff_second, "keldmark-sim", stdout);
    }
    // Set before any mode runs, so every mode that ends with write_state_out writes there.
    if (line.state_out.text[0] != '\0') set_state_out(line.state_out.text);
    // --until-victory replaces --frames with --max-frames, so giving both is a usage error.
    if (line.until_victory && option_given(sim_options, sim_option_count, given, "frames")) {
        return report_usage_error("keldmark-sim", "--frames and --until-victory exclude each other");
    }
    // --max-frames alone has no effect, so it is refused without --until-victory.
    if (!line.until_victory && option_given(sim_options, sim_option_count, given, "max-frames")) {
        return report_usage_error("keldmark-sim", "--max-frames goes with --until-victory");
    }

    if (line.network.host && line.network.join)
        return report_usage_error("keldmark-sim", "--host and --join exclude each other");
    settle_invite_code(line.network);
    // A watcher follows the host's game from its first frame to its end, so everything that shapes
    // a game of its own is refused; --trace, --record, --state-out, --fps and --meet remain.
    if (line.network.watch) {
        for (const char* other : {"seed", "frames", "until-victory", "max-frames", "player", "replay", "continue",
                                  "summary", "host", "join", "find", "name", "computer", "test-desync-at",
                                  "test-desync"}) {
            if (option_given(sim_options, sim_option_count, given, other))
                return report_usage_error("keldmark-sim",
                                          "--watch goes with no other option but --trace, --record, --state-out, "
                                          "--fps and --meet: the host's game is watched to its end");
        }
        WatchRun run;
        run.network = line.network;
        run.game.trace_every = line.trace_every;
        run.game.fps = line.fps;
        run.record_path = line.record.text[0] != '\0' ? line.record.text : nullptr;
        // The three test frames stay 0, meaning off, unless the test switches set them.
        run.stall_after = uint32_t(line.watch_stall_at);
        run.orders_after = uint32_t(line.watch_orders_at);
        run.desync_after = uint32_t(line.watch_desync_at);
        if (line.state_out.text[0] != '\0') set_state_out(line.state_out.text);
        return watch_network_game(run);
    }
    // Only the port matters to --find; it lists the games and returns its own status.
    if (line.network.find) {
        for (const char* other : {"seed", "frames", "until-victory", "max-frames", "player", "trace", "record",
                                  "replay", "continue", "summary", "fps", "host", "join", "name", "meet"}) {
            if (option_given(sim_options, sim_option_count, given, other))
                return report_usage_error("keldmark-sim", "--find only lists the games on the LAN: no other option");
        }
        return list_lan_games(line.network.port, "keldmark-sim");
    }
    // The name is shown only by a host, so it is refused elsewhere.
    if (option_given(sim_options, sim_option_count, given, "name") && !line.network.host)
        return report_usage_error("keldmark-sim", "--name goes with --host");
    if (option_given(sim_options, sim_option_count, given, "meet") && !line.network.host && !line.network.join)
        return report_usage_error("keldmark-sim", "--meet goes with --host or --join CODE");
    // The guest plays the host's game, whose seed comes from the host, so a guest's --seed is
    // refused.
    if (line.network.join && option_given(sim_options, sim_option_count, given, "seed"))
        return report_usage_error("keldmark-sim", "--seed goes with --host: the guest plays the host's game");

    const char* summary_path = line.summary.text[0] != '\0' ? line.summary.text : nullptr;
    // The file's format follows from its name, so any other ending is refused before the game
    // runs.
    if (summary_path != nullptr && summary_format_of(summary_path) == SUMMARY_UNKNOWN)
        return report_usage_error("keldmark-sim", "--summary writes a file whose name ends in .svg or .csv");
    // Summary files are written only by a solo game or a replay, so a network side cannot ask for
    // one.
    if (summary_path != nullptr && (line.network.host || line.network.join))
        return report_usage_error("keldmark-sim", "--summary goes with a game of one player or a --replay");

    // A replay plays the recorded game with the recorded inputs, so any option that would change
    // the game is refused; only --trace, --summary and --state-out are left.
    if (line.replay.text[0] != '\0') {
        for (const char* other : {"seed", "frames", "until-victory", "max-frames", "player", "record", "host", "join",
                                  "fps", "continue", "computer", "meet"}) {
            if (option_given(sim_options, sim_option_count, given, other))
                return report_usage_error("keldmark-sim",
                                          "--replay goes with no other option but --trace, --summary and "
                                          "--state-out");
        }
        return play_replay_headless(line.replay.text, "keldmark-sim", stdout, line.trace_every, summary_path);
    }
    // --continue may still take --frames, --player, --record, --summary and --fps, since the game
    // plays on after the recording.
    const bool continuing = line.continue_from.text[0] != '\0';
    if (continuing) {
        for (const char* other : {"seed", "host", "join", "computer"}) {
            if (option_given(sim_options, sim_option_count, given, other))
                return report_usage_error("keldmark-sim", "--continue plays on the recorded game at its levels: no "
                                                          "--seed, --host, --join or --computer");
        }
        // --player as such is allowed, so the computer choice is checked on its own value.
        if (line.player.computer != LEVEL_NONE)
            return report_usage_error("keldmark-sim", "--continue plays on the recorded game at its levels: no "
                                                      "--player computer");
    }

    HeadlessOptions options;
    options.seed = line.seed;
    // With --until-victory the run is capped at max_frames. For example, --max-frames 60000 runs
    // at most 60000 frames and stops earlier at a victory.
    options.frames = line.until_victory ? line.max_frames : line.frames;
    options.until_victory = line.until_victory;
    options.random_player = line.player.random;
    options.busy_mouse = line.player.busy_mouse;
    options.player_seed = line.player.random_seed;
    options.f1_every = line.player.f1_every;
    options.defender = line.player.defender;
    // Empire 0's computer level is LEVEL_NONE unless --player computer chose one.
    options.computer_level[EMPIRE_PLAYER] = line.player.computer;
    options.computer_level[EMPIRE_COMPUTER] = line.computer;
    options.trace_every = line.trace_every;
    options.fps = line.fps;
    const char* record_path = line.record.text[0] != '\0' ? line.record.text : nullptr;
    // Set for every mode below, since both a comeback and a network game read it.
    net_set_rejoin_wait(line.network.rejoin_wait);
    // A recording that comes back into its network game goes to come_back_headless; any other
    // recording is continued alone.
    if (continuing && recording_comes_back(line.continue_from.text)) {
        // One coming back through a meeting server meets the host again.
        if (line.ignore_punches) net_test_ignore_punches();
        return come_back_headless(line.continue_from.text, options, record_path, "keldmark-sim", stdout);
    }
    if (continuing)
        return continue_game_headless(line.continue_from.text, options, record_path, summary_path, "keldmark-sim",
                                      stdout);
    // --player computer and a guest's --computer are refused here, after --continue has been dealt
    // with, since both play only alone or at the host's level.
    if (line.network.host || line.network.join) {
        if (line.player.computer != LEVEL_NONE)
            return report_usage_error("keldmark-sim", "--player computer plays alone, not over the network");
        if (line.network.join && option_given(sim_options, sim_option_count, given, "computer"))
            return report_usage_error("keldmark-sim", "--computer goes with --host: the guest plays at the host's level");
        // The game options are copied whole, so the network side plays with the same player,
        // frames and trace.
        NetworkRun run;
        run.network = line.network;
        own_player_name(line.name, run.name);
        run.game = options;
        run.record_path = record_path;
        run.desync_at = uint32_t(line.desync_at);
        run.ignore_punches = line.ignore_punches;
#ifdef KELDMARK_TEST_SWITCHES
        // The text must be FRAME:FIELD. strtol has to stop exactly at the colon, the frame must be
        // at least 1, and the field must be non-empty and short enough for desync_field. For
        // example, 600:units[37].hp gives frame 600 and field units[37].hp.
        if (line.test_desync.text[0] != '\0') {
            const char* colon = std::strchr(line.test_desync.text, ':');
            char* end = nullptr;
            const long frame = std::strtol(line.test_desync.text, &end, 10);
            if (colon == nullptr || end != colon || frame < 1 || colon[1] == '\0' ||
                std::strlen(colon + 1) >= sizeof run.desync_field)
                return report_usage_error("keldmark-sim", "--test-desync takes FRAME:FIELD, as units[37].hp");
            run.desync_at = uint32_t(frame);
            std::snprintf(run.desync_field, sizeof run.desync_field, "%s", colon + 1);
        }
        // V:P splits at the first colon: V is the claimed game version, and P is read with atoi
        // and narrowed to 16 bits as the protocol.
        if (const char* colon = std::strchr(line.pretend_version.text, ':')) {
            const std::string version(line.pretend_version.text, size_t(colon - line.pretend_version.text));
            net_test_pretend_version(version.c_str(), uint16_t(std::atoi(colon + 1)));
        }
        if (line.keep_delay) net_test_keep_delay();
        kill_at_frame = line.kill_at;
        // The kill hook runs only when a frame was given; otherwise after_frame stays empty.
        if (kill_at_frame > 0) run.game.after_frame = kill_after_frame;
#endif
        return play_network_game(run);
    }
    // The session holds both computer levels, so a replay of this file plays at the same levels.
    if (record_path != nullptr) {
        ReplaySession session;
        session.computer_level[EMPIRE_PLAYER] = options.computer_level[EMPIRE_PLAYER];
        session.computer_level[EMPIRE_COMPUTER] = options.computer_level[EMPIRE_COMPUTER];
        // The seed goes in as the recording's start time, the same calendar time
        // open_headless_world seeds the game with.
        if (!start_replay_recording(record_path, false, options.seed, "keldmark-sim", session)) return 1;
        // Recorded frames must run as the window's main loop runs them, so the replay steps the
        // same way.
        options.main_loop_passes = true;
    }

    // Opening sets the default levels, so set_headless_levels must come after it to take effect.
    open_headless_world(options.seed);
    set_headless_levels(options);
    // Only the frames are timed, not the setting up of the world.
    const auto start = std::chrono::steady_clock::now();
    // The clock stops before the summary is formatted, so only the frames are timed.
    const HeadlessResult result = run_headless_game(options);
    const auto stop = std::chrono::steady_clock::now();
    // The summary goes to standard output on every successful run; timing goes to standard error,
    // so the standard output text repeats exactly.
    std::fputs(headless_summary(options, result).c_str(), stdout);
    if (record_path != nullptr) {
        uint64_t final_hash = 0;
        // A recording that cannot be finished makes exit 1, after the world is freed.
        if (!finish_replay_recording(&final_hash)) {
            close_headless_world();
            return 1;
        }
        std::printf("recorded %s, final state hash 0x%016" PRIx64 "\n", record_path, final_hash);
    }
    // The state file counts the frames this run actually ran, which can be fewer than asked under
    // --until-victory.
    if (write_state_out(uint32_t(result.frames_run), "keldmark-sim") != 0) {
        close_headless_world();
        return 1;
    }
    close_headless_world();
    // The summary file is written after the world is closed; if it fails the exit status is 1 and
    // no timing line is printed.
    if (summary_path != nullptr && write_game_summary(summary_path, "keldmark-sim") != 0) return 1;

    const double seconds = std::chrono::duration<double>(stop - start).count();
    // A run that took no measurable time prints 0 frames a second instead of dividing by zero.
    std::fprintf(stderr, "keldmark-sim: %" PRId64 " frames in %.3f s (%.0f frames/s)\n", result.frames_run, seconds,
                 seconds > 0 ? double(result.frames_run) / seconds : 0.0);
    return 0;
}
