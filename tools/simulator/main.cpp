// keldmark-sim: plays Keldmark without a window and prints how the game
// stands at the end. The same options always print the same summary.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "headless_game.h"
#include "replay/replay.h"
#include "replay_game.h"

namespace {

constexpr int64_t DEFAULT_FRAMES = 3000;
constexpr int64_t DEFAULT_MAX_FRAMES = 1000000;

const char usage[] =
    "usage: keldmark-sim [options]\n"
    "Plays Keldmark headless (no window, no pacing) and prints a summary.\n"
    "\n"
    "  --seed N            calendar time in seconds that seeds every new game (default 0)\n"
    "  --frames N          run exactly N frames (default 3000)\n"
    "  --until-victory     run until a victory flag is set, at most --max-frames frames\n"
    "  --max-frames N      safety cap for --until-victory (default 1000000)\n"
    "  --player none       no input at all (default)\n"
    "  --player random[:S] press random keys and buttons at random pointer places\n"
    "                      every frame, from a generator of its own seeded with S\n"
    "                      (default 1); the game's own draws are untouched\n"
    "  --player f1:P       no input but F1, held for one frame in every P; each\n"
    "                      new game is seeded one second after the one before\n"
    "  --player mouse[:S]  a busy mouse: the pointer glides every frame, buttons\n"
    "                      and keys are held now and then (own generator, seed S)\n"
    "  --trace N           every N frames print 'trace FRAME 0xHASH', a 64-bit\n"
    "                      hash of the whole game state after that frame\n"
    "  --record FILE       record the game as a replay into FILE; its frames run as\n"
    "                      the windowed game's main loop runs them (camera keys too)\n"
    "  --replay FILE       play the replay FILE as fast as possible instead, check\n"
    "                      every state hash it holds and print a summary; exits\n"
    "                      with status 1 naming the first frame that does not match\n"
    "  --help              print this text\n"
    "\n"
    "The summary (frames, victory flags, living units and mines per side,\n"
    "treasuries, mines with gold left, the generator's state) goes to standard\n"
    "output and is the same on every run with the same options; how long the\n"
    "run took goes to standard error.\n"
    "\n"
    "examples:\n"
    "  keldmark-sim --seed 7 --until-victory\n"
    "  keldmark-sim --seed 7 --frames 20000 --player random:3\n"
    "  keldmark-sim --replay ~/.local/state/keldmark/replays/2026-01-02_10-00-00.kmreplay\n";

bool parse_int(const char* text, int64_t low, int64_t high, int64_t* value) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

bool parse_player(const char* text, HeadlessOptions* options) {
    options->random_player = false;
    options->busy_mouse = false;
    options->f1_every = 0;
    if (std::strcmp(text, "none") == 0) return true;
    if (std::strncmp(text, "f1:", 3) == 0) return parse_int(text + 3, 1, INT32_MAX, &options->f1_every);
    size_t name = 0;
    if (std::strncmp(text, "random", 6) == 0) {
        options->random_player = true;
        name = 6;
    } else if (std::strncmp(text, "mouse", 5) == 0) {
        options->busy_mouse = true;
        name = 5;
    } else {
        return false;
    }
    if (text[name] == '\0') return true;
    if (text[name] != ':') return false;
    int64_t seed = 0;
    if (!parse_int(text + name + 1, 0, INT64_MAX, &seed)) return false;
    options->player_seed = uint64_t(seed);
    return true;
}

int fail(const char* message, const char* argument) {
    std::fprintf(stderr, "keldmark-sim: %s%s%s\n", message, argument ? ": " : "", argument ? argument : "");
    std::fputs("try 'keldmark-sim --help'\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    HeadlessOptions options;
    bool frames_given = false;
    bool max_given = false;
    int64_t max_frames = DEFAULT_MAX_FRAMES;
    const char* record_path = nullptr;
    const char* replay_path = nullptr;
    options.frames = DEFAULT_FRAMES;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--until-victory") {
            options.until_victory = true;
        } else if (arg == "--seed") {
            if (!parse_int(value, INT64_MIN, INT64_MAX, &options.seed)) return fail("--seed needs a whole number", value);
            ++i;
        } else if (arg == "--frames") {
            if (!parse_int(value, 0, INT32_MAX, &options.frames)) return fail("--frames needs a count from 0 to 2147483647", value);
            frames_given = true;
            ++i;
        } else if (arg == "--max-frames") {
            if (!parse_int(value, 0, INT32_MAX, &max_frames)) return fail("--max-frames needs a count from 0 to 2147483647", value);
            max_given = true;
            ++i;
        } else if (arg == "--trace") {
            if (!parse_int(value, 1, INT32_MAX, &options.trace_every)) return fail("--trace needs a count from 1 to 2147483647", value);
            ++i;
        } else if (arg == "--player") {
            if (value == nullptr || !parse_player(value, &options))
                return fail("--player takes none, random[:SEED], mouse[:SEED] or f1:P", value);
            ++i;
        } else if (arg == "--record" || arg == "--replay") {
            if (value == nullptr || *value == '\0') return fail(arg == "--record" ? "--record needs a file" : "--replay needs a file", value);
            (arg == "--record" ? record_path : replay_path) = value;
            ++i;
        } else {
            return fail("unknown option", argv[i]);
        }
    }
    if (options.until_victory && frames_given) return fail("--frames and --until-victory exclude each other", nullptr);
    if (!options.until_victory && max_given) return fail("--max-frames goes with --until-victory", nullptr);
    if (options.until_victory) options.frames = max_frames;
    if (replay_path != nullptr) {
        if (record_path != nullptr || frames_given || options.until_victory || options.trace_every > 0)
            return fail("--replay goes with no other option", nullptr);
        return play_replay_headless(replay_path, "keldmark-sim", stdout);
    }
    if (record_path != nullptr) {
        if (!start_replay_recording(record_path, false, options.seed, "keldmark-sim")) return 1;
        options.main_loop_passes = true;
    }

    open_headless_world(options.seed);
    // Only the frames are timed, not the setting up of the world.
    const auto start = std::chrono::steady_clock::now();
    const HeadlessResult result = run_headless_game(options);
    const auto stop = std::chrono::steady_clock::now();
    std::fputs(headless_summary(options, result).c_str(), stdout);
    if (record_path != nullptr) {
        uint64_t final_hash = 0;
        if (!finish_replay_recording(&final_hash)) {
            close_headless_world();
            return 1;
        }
        std::printf("recorded %s, final state hash 0x%016" PRIx64 "\n", record_path, final_hash);
    }
    close_headless_world();

    const double seconds = std::chrono::duration<double>(stop - start).count();
    std::fprintf(stderr, "keldmark-sim: %" PRId64 " frames in %.3f s (%.0f frames/s)\n", result.frames_run, seconds,
                 seconds > 0 ? double(result.frames_run) / seconds : 0.0);
    return 0;
}
