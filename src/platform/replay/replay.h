// Recording a game and playing it back. A game's course depends only on its
// seeds and on what the platform reported frame by frame, so a replay holds
// exactly that: the input flags each frame reads, the answers of the key
// tests (which may change within a frame, during the H and scrolling
// pauses), and the calendar second each new game was seeded with. Every 60
// frames it holds the state hash, so playback can tell where it parts ways.
//
// The platforms hand the seam's answers to the tap (replay/seam_tap.h);
// the main loop calls replay_begin_frame before each of its idle passes.
// Nothing here allocates while frames run: the recorder writes through a
// FILE* from fixed buffers, the player decodes from the file read at start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "world/world.h"

// ---- recording

// How a recorded game was played.
enum : uint8_t { REPLAY_ONE_PLAYER = 0, REPLAY_NETWORK_HOST = 1, REPLAY_NETWORK_GUEST = 2, REPLAY_WATCHED = 3 };

// How a network game is found again after a drop (recordings of format 4).
enum : uint8_t { REPLAY_WAY_BACK_NONE = 0, REPLAY_WAY_BACK_ADDRESS = 1, REPLAY_WAY_BACK_MEETING = 2 };
struct ReplayWayBack {
    uint8_t kind = REPLAY_WAY_BACK_NONE;
    uint16_t port = 0;           // the host's port, or the meeting server's
    uint64_t secret = 0;         // the game's secret, from the welcome
    char address[96] = "";       // the host's (or the meeting server's) address, NUL-terminated
    char code[9] = "";           // the invite code (meeting), up to 8 characters
    uint64_t token = 0;          // a host's (meeting): its side of the game on the server, to reopen the code
};

// How the recorded game is played: alone (REPLAY_ONE_PLAYER), or as the
// host (empire 0) or guest (empire 1) of a network game, whose orders take
// effect input_delay frames after they are made.
// How the recorded game is played: alone (REPLAY_ONE_PLAYER), as the host
// (empire 0) or guest (empire 1) of a network game, whose orders take
// effect input_delay frames after they are made, or watched (seen from
// empire 0; both empires' orders came from the host).
// computer_level: the levels the game is played at (computer_level in
// world/world.h), which a replay plays it at again.
struct ReplaySession {
    uint8_t kind = 0;
    uint8_t local_empire = 0;
    uint8_t input_delay = 0;
    uint8_t computer_level[2] = {LEVEL_NONE, LEVEL_NORMAL};
    ReplayWayBack way_back;      // network games
};
// A session whose levels are the ones the game is set to now.
ReplaySession session_at_current_levels(uint8_t kind = 0, uint8_t local_empire = 0, uint8_t input_delay = 0);

// Starts recording into path (nullptr: into a file of no name, see
// keep_replay_recording), before the first game is seeded. exclusive:
// fail if the file exists (for names chosen by the game). program prefixes
// the one line on stderr that a failure gets. Returns false (and says why on
// stderr) when the file cannot be made; the game plays on unrecorded.
bool start_replay_recording(const char* path, bool exclusive, int64_t start_time, const char* program,
                            const ReplaySession& session = {});
bool replay_recording();
// The file being recorded into, or nullptr (none, or a file of no name yet).
const char* replay_recording_path();
// A recording started without a path (it goes into a file of no name) is
// kept in path from now on: what was recorded so far is copied there and the
// recording goes on into it. False, after one line on stderr, when the file
// cannot be made or written; the recording then goes on unkept.
bool keep_replay_recording(const char* path, bool exclusive);
// A network game's input delay changes in the frame being recorded (it is
// `delay` from this frame on).
void replay_note_input_delay(uint8_t delay);
// Writes the last block with the final state hash and completes the header.
// Call before the world is released. Returns the final hash through *hash
// (when not null) and false if nothing was recorded.
bool finish_replay_recording(uint64_t* final_hash);

// The default file of a run: $XDG_STATE_HOME/keldmark/replays/ (or
// ~/.local/state/keldmark/replays/), named by the start time, folders made
// as needed. Returns false with a reason in error when there is no home.
bool default_replay_path(int64_t start_time, char* path, size_t path_size, char* error, size_t error_size);
// That folder (which may not exist yet).
bool replay_folder(char* folder, size_t folder_size, char* error, size_t error_size);

// ---- playing back

// Reads and checks the whole file. On a fault writes one line (without the
// program's name) into error and returns false; nothing is kept then.
bool load_replay_file(const char* path, char* error, size_t error_size);
// The same from memory (the bytes are copied).
bool load_replay_bytes(const uint8_t* data, size_t size, char* error, size_t error_size);
// From now on the seam's answers come from the loaded replay (load first);
// the game takes the replay's levels (adopt_replay_levels).
void start_replay_playing();
// Sets the computer's levels (world/world.h) to those of the loaded replay.
void adopt_replay_levels();
bool replay_playing();
// Fast playback: the pacing pauses are skipped.
void set_replay_fast(bool fast);
bool replay_fast();
// Frees the loaded replay; the seam answers live again.
void stop_replay_playing();

struct ReplayStatus {
    uint32_t frames;            // frames in the replay
    uint32_t frames_played;     // frames begun so far
    uint32_t hashes;            // state hashes in the replay
    uint32_t hashes_checked;
    int64_t first_mismatch;     // frame after which the first hash differed, or -1
    uint64_t expected_hash;     // at first_mismatch: recorded and found
    uint64_t found_hash;
    int64_t first_misfit;       // first frame whose key tests or new games did not fit, or -1
    uint64_t final_hash;        // recorded after the last frame
    bool finished_file;         // the recording was closed properly
    bool game_over;             // and its game had been won
    bool ended;                 // every frame has been played
    char game_version[16];
    int64_t start_time;         // calendar second the recording began
    uint32_t format_version;
    ReplaySession session;      // how the game was played (one player for version 1)
    uint8_t input_delay_now;    // the network game's input delay in the frame played last
    uint32_t delay_changes;     // changes of it played so far
    bool seeded;                // the first game's seed was played
    int64_t first_seed;         // and the calendar second it was seeded with
};
const ReplayStatus& replay_status();
// True when every hash checked so far matched and every frame fit.
bool replay_matches();

// ---- the main loop

// Before each idle pass of the main loop. Recording: notes the input flags
// of the frame. Playing: checks the state hash where the replay holds one,
// then sets the input flags to the frame's; returns false once every frame
// has been played (the flags are left as they are). Otherwise does nothing.
bool replay_begin_frame();
// While a replay plays: whether the rules ran in the frame just begun.
bool replay_frame_runs_rules();

// Reads the whole replay as the player would (every block and frame), for
// the fuzzing target and tests: a fault gives one line in error. Nothing is
// kept.
bool check_replay_bytes(const uint8_t* data, size_t size, char* error, size_t error_size);
