// The shared game state as one record: exactly what the state hash covers
// (sim/state_hash.h), field for field, so that two sides whose hashes
// differ can say where. One table names every field with its offset and
// type; the same table turns a snapshot into bytes, reads it back and
// compares two of them. The bytes after the slot count are the very bytes
// the state hash is taken over (the two level bytes at the end count only
// when they are not the default), so a snapshot's hash is the game's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/config.h"
#include "world/unit.h"

// The globals the hash covers, in its order.
struct SharedGlobals {
    uint32_t random_state;
    int32_t frame_counter;
    int32_t selected_unit;
    int32_t selected_unit_1;
    int32_t victory_empire_0;
    int32_t victory_empire_1;
    int32_t victory_tie;
    int32_t game_speed;
    // After the units, and hashed only when they are not the game's own
    // (no computer on empire 0, the normal computer on empire 1).
    uint8_t computer_level_0;
    uint8_t computer_level_1;
};

struct StateSnapshot {
    SharedGlobals globals;
    int32_t slot_count;  // unit slots held, at most UNIT_COUNT
    Unit units[UNIT_COUNT];
};

enum class SnapshotType : uint8_t { u8, i8, u16, i16, u32, i32, f32 };

struct SnapshotField {
    const char* name;
    size_t offset;  // in SharedGlobals or in Unit
    SnapshotType type;
};

// The globals' fields and each slot's, in the hash's order.
extern const SnapshotField snapshot_global_fields[];
extern const int snapshot_global_field_count;
extern const SnapshotField snapshot_unit_fields[];
extern const int snapshot_unit_field_count;
// The globals after the units: the computer's levels.
extern const SnapshotField snapshot_tail_fields[];
extern const int snapshot_tail_field_count;

// Bytes of the globals and of one slot, and the most a snapshot takes.
int snapshot_type_bytes(SnapshotType type);
size_t snapshot_globals_bytes();
size_t snapshot_unit_bytes();
constexpr size_t STATE_SNAPSHOT_MAX_BYTES = 2 + 8 * 4 + size_t(UNIT_COUNT) * 45 + 2;

// The current game's shared state.
void take_state_snapshot(StateSnapshot& snapshot);
// Its 64-bit hash: game_state_hash() of the game it was taken from.
uint64_t state_snapshot_hash(const StateSnapshot& snapshot);

// The bytes (at most STATE_SNAPSHOT_MAX_BYTES): the slot count (16 bits),
// then the globals and every slot as the hash reads them, little-endian.
size_t encode_state_snapshot(const StateSnapshot& snapshot, uint8_t* out);
// Reads a snapshot from data[*at ...]; moves *at past it. Why the bytes are
// no snapshot, or nullptr.
const char* decode_state_snapshot(const uint8_t* data, size_t size, size_t* at, StateSnapshot& snapshot);

// Where two snapshots part: the first differing field in the hash's order
// and how many fields differ in all. slot is -1 for a global; field is
// nullptr when the slot counts differ.
struct SnapshotDifference {
    int count;
    int slot;
    const SnapshotField* field;
    char here[32];
    char there[32];
};
// Compares field by field, floats by their bits (as the hash sees them).
// Calls each(difference) for every differing field, in order, when given.
SnapshotDifference compare_state_snapshots(const StateSnapshot& here, const StateSnapshot& there,
                                           void (*each)(const SnapshotDifference&, void*) = nullptr,
                                           void* context = nullptr);
// "units[37].hp" or "game_speed".
void snapshot_field_name(const SnapshotDifference& d, char* out, size_t size);
// "frame 4260: units[37].hp 12.5 here, 12.4 there", with "(and N more
// fields differ)" when more do; "frame 4260: the states agree" when none.
void describe_snapshot_difference(uint32_t frame, const SnapshotDifference& d, const char* here_word,
                                  const char* there_word, char* out, size_t size);

// For tests: changes the named field of the current game ("units[37].hp",
// "game_speed", "random_state") by one (floats by a tenth). False when no
// such field.
bool nudge_state_field(const char* name);
