// State files: the shared state of a game after one frame, as two sides of
// a network game send it when their hashes part. keldmark-sim writes them
// (--state-out), a desync report keeps both sides' beside it, and
// keldmark-sim --diff names where two of them differ.
//
// Little-endian: 8 bytes "KMSTATE1", the frame (32 bits, counted as the
// network game and the replays count them), the state hash (64 bits), then
// the snapshot (sim/state_snapshot.h). The hash is checked on reading, so a
// damaged file says so instead of naming a field that never differed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sim/state_snapshot.h"

constexpr size_t STATE_FILE_HEAD_BYTES = 8 + 4 + 8;
constexpr size_t STATE_FILE_MAX_BYTES = STATE_FILE_HEAD_BYTES + STATE_SNAPSHOT_MAX_BYTES;

size_t encode_state_file(uint32_t frame, const StateSnapshot& state, uint8_t* out);
// Why the bytes are no state file, or nullptr.
const char* decode_state_file(const uint8_t* data, size_t size, uint32_t* frame, StateSnapshot& state);
// True when the bytes begin as a state file does.
bool looks_like_state_file(const uint8_t* data, size_t size);

// False, with why in error, when the file cannot be written or read.
bool write_state_file(const char* path, uint32_t frame, const StateSnapshot& state, char* error, size_t error_size);
bool read_state_file(const char* path, uint32_t* frame, StateSnapshot& state, char* error, size_t error_size);

// The text of a report into an open file: the frame, both hashes, the
// first difference and then every one; the words name the two sides
// ("here", "there").
void print_state_differences(FILE* out, uint32_t frame, const StateSnapshot& here, const StateSnapshot& there,
                             const char* here_word, const char* there_word);
