// The replay file: a header, then blocks of up to 60 frames, each block
// ending with the state hash after its last frame. docs/replay-format.md
// describes every byte; this file and replay_format.cpp are the one place
// that encodes and decodes them.
//
// A "frame" of a replay is one pass of the main loop that found no event
// waiting: the game's frame runs in it unless the window is minimised, and
// the camera keys apply after it unless Escape ended the game there.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/replay/replay.h"
#include "sim/orders.h"

constexpr char REPLAY_MAGIC[8] = {'K', 'M', 'R', 'E', 'P', 'L', 'A', 'Y'};
// Version 2 adds the orders of both empires and how the game was played
// (alone, or as the host or the guest of a network game); version 3 the
// computer's levels; version 4 the network game's changes of the input
// delay. Version 1 files, one-player games without orders, and version 2
// files (played at normal) still play.
constexpr uint32_t REPLAY_FORMAT_VERSION = 4;
constexpr uint32_t REPLAY_OLDEST_FORMAT_VERSION = 1;
constexpr size_t REPLAY_HEADER_BYTES_V1 = 64;
constexpr size_t REPLAY_HEADER_BYTES = 80;
constexpr size_t REPLAY_BLOCK_HEAD_BYTES = 20;
constexpr int REPLAY_BLOCK_FRAMES = 60;     // a state hash every this many frames
constexpr int REPLAY_MAX_ANSWERS = 64;      // changed key answers in one frame
constexpr int REPLAY_MAX_SEEDS = 64;        // new games in one frame
constexpr int REPLAY_MAX_CALL = 4095;       // key tests in one frame
// The most one frame can take: flags, a long move, buttons, every key,
// every answer, every seed (each with its count), the orders of both empires.
constexpr size_t REPLAY_MAX_FRAME_BYTES = 1 + 20 + 1 + (2 + 256) + (1 + REPLAY_MAX_ANSWERS * 3) +
                                          (1 + REPLAY_MAX_SEEDS * 10) + 1 + EMPIRES_WITH_ORDERS * EMPIRE_ORDERS_MAX_BYTES;
constexpr size_t REPLAY_MAX_BLOCK_BYTES = REPLAY_BLOCK_FRAMES * REPLAY_MAX_FRAME_BYTES;
// Nothing the game writes comes near this; a bigger file is refused before
// it is read.
constexpr uint64_t REPLAY_MAX_FILE_BYTES = 256ull << 20;
// The input delays a frame may change to (those a network game agrees on).
constexpr uint8_t REPLAY_MIN_INPUT_DELAY = 2;
constexpr uint8_t REPLAY_MAX_INPUT_DELAY = 30;

constexpr uint32_t REPLAY_FLAG_FINISHED = 1;
// Set when the recording finished: the game had been won (version 2 on).
constexpr uint32_t REPLAY_FLAG_GAME_OVER = 2;

struct ReplayHeader {
    uint32_t format_version;
    size_t header_bytes;     // 64 in version 1, 80 from version 2
    char game_version[16];   // NUL-padded, e.g. "1.0"
    uint32_t flags;          // REPLAY_FLAG_FINISHED once the recording was closed
    uint32_t frames;         // 0 until finished
    uint32_t blocks;         // 0 until finished
    uint64_t body_bytes;     // 0 until finished
    uint32_t body_crc;       // CRC-32 of every byte after the header; 0 until finished
    int64_t start_time;      // calendar seconds when the recording began
    uint8_t session;         // REPLAY_ONE_PLAYER, _NETWORK_HOST or _NETWORK_GUEST (0 in version 1)
    uint8_t local_empire;    // the empire of the side that recorded it
    uint8_t input_delay;     // frames between making orders and their frame (network games)
    uint8_t computer_level[2];  // the computer's level in each empire (LEVEL_NONE, normal before version 3)
};

// What a frame reads of the input flags.
struct ReplayInput {
    uint8_t key_down[256];   // 0 or 1
    int32_t mouse_x;
    int32_t mouse_y;
    uint8_t buttons;         // bit MOUSE_LEFT / MIDDLE / RIGHT
    uint8_t window_active;   // 0 or 1
};

// One key test whose answer differed from the one before for that key: at
// the call-th test of the frame (counted from 0), the key flips.
struct ReplayAnswer {
    uint16_t call;
    uint8_t key;
};

struct ReplayFrame {
    ReplayInput input;
    int answer_count;
    ReplayAnswer answers[REPLAY_MAX_ANSWERS];
    int seed_count;
    int64_t seeds[REPLAY_MAX_SEEDS];
    bool rules_ran;          // the frame's rules ran, with these orders (in version 1: while the
                             // window was not minimised)
    FrameOrders orders;
    uint8_t delay_change;    // version 4: the input delay from this frame on, or 0 when it stays
};

// What a frame is written against: the input, last seed and orders of the
// frames before it.
struct ReplayCarry {
    ReplayInput input;
    int64_t seed;
    FrameOrders orders;
};

uint32_t replay_crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// The input flags before anything happened (window_active 1, the rest 0).
void start_replay_input(ReplayInput& input);
// Before the first frame: that input, seed 0, both empires without orders.
void start_replay_carry(ReplayCarry& carry);

// REPLAY_HEADER_BYTES in the current version; the checksums are computed here.
void encode_replay_header(const ReplayHeader& header, uint8_t out[REPLAY_HEADER_BYTES]);
// Why the header cannot be read, or nullptr when it can.
const char* decode_replay_header(const uint8_t* data, size_t size, ReplayHeader& header);

// Appends one frame to out (at most REPLAY_MAX_FRAME_BYTES), written against
// the frames before it; moves `carry` on to this frame. Returns the bytes.
size_t encode_replay_frame(const ReplayFrame& frame, ReplayCarry& carry, uint8_t* out);
// Reads one frame of a file of the given format version from
// data[*at .. size): its input and orders start as those carried. Returns
// why it cannot, or nullptr; *at and `carry` move past the frame.
const char* decode_replay_frame(const uint8_t* data, size_t size, size_t* at, uint32_t format_version,
                                ReplayCarry& carry, ReplayFrame& frame);

struct ReplayBlockHead {
    uint32_t frames;
    uint32_t payload_bytes;
    uint64_t state_hash;
    uint32_t crc;
};
void encode_replay_block_head(ReplayBlockHead& head, const uint8_t* payload, uint8_t out[REPLAY_BLOCK_HEAD_BYTES]);
// Reads a block head; payload must be the payload_bytes that follow it.
// Returns why the block is bad, or nullptr.
const char* decode_replay_block_head(const uint8_t head_bytes[REPLAY_BLOCK_HEAD_BYTES], ReplayBlockHead& head);
bool replay_block_crc_ok(const ReplayBlockHead& head, const uint8_t head_bytes[REPLAY_BLOCK_HEAD_BYTES],
                         const uint8_t* payload);
