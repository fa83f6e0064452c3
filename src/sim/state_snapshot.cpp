/*
 * Describes the shared game state as tables of fields, each a name, a byte offset and a width,
 * over SharedGlobals and Unit, and drives every operation from those tables. take_state_snapshot
 * copies the live globals and unit slots into a StateSnapshot. The snapshot can then be hashed,
 * written to bytes, read back, compared field by field, and named in text. Fields are always
 * visited in this order: the globals, then each slot's unit fields, then the two computer levels.
 * The hash uses the same order and widths as game_state_hash, and nudge_state_field changes one
 * live field, chosen by the names the comparison prints.
 */
#include "sim/state_snapshot.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "world/random.h"
#include "world/world.h"

// Each entry pairs a field's name as text with its offset and type, so one table serves the
// copying, the hash, the bytes and the printed names.
#define GLOBAL(name, type) {#name, offsetof(SharedGlobals, name), SnapshotType::type}
#define UNIT(name, type) {#name, offsetof(Unit, name), SnapshotType::type}

// The order of these entries is the order of the hash and of the encoded bytes; reordering them
// changes both.
const SnapshotField snapshot_global_fields[] = {
    GLOBAL(random_state, u32),     GLOBAL(frame_counter, i32),    GLOBAL(selected_unit, i32),
    GLOBAL(selected_unit_1, i32),  GLOBAL(victory_empire_0, i32), GLOBAL(victory_empire_1, i32),
    GLOBAL(victory_tie, i32),      GLOBAL(game_speed, i32),
};
const int snapshot_global_field_count = int(sizeof snapshot_global_fields / sizeof snapshot_global_fields[0]);

const SnapshotField snapshot_unit_fields[] = {
    UNIT(active, u8),       UNIT(empire, i32),    UNIT(map_x, u16),      UNIT(map_y, u16),
    UNIT(map_level, u16),   UNIT(goal_x, u16),    UNIT(goal_y, u16),     UNIT(step_x, u16),
    UNIT(step_y, u16),      UNIT(target_unit, i16), UNIT(order, u16),    UNIT(unit_type, u16),
    UNIT(unit_class, u16),  UNIT(at_mine, i8),    UNIT(gold, f32),       UNIT(max_hp, f32),
    UNIT(hp, f32),          UNIT(dead, u8),       UNIT(attack, i32),
};
const int snapshot_unit_field_count = int(sizeof snapshot_unit_fields / sizeof snapshot_unit_fields[0]);

// The levels sit after the units so that the hash can leave them out at the default, as
// game_state_hash does.
const SnapshotField snapshot_tail_fields[] = {GLOBAL(computer_level_0, u8), GLOBAL(computer_level_1, u8)};
const int snapshot_tail_field_count = int(sizeof snapshot_tail_fields / sizeof snapshot_tail_fields[0]);

#undef GLOBAL
#undef UNIT

namespace {

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

// A field's bits, zero-extended to 32.
uint32_t read_bits(const void* record, const SnapshotField& f) {
    // Copies the bytes with memcpy, so a field at any alignment can be read. Signed fields come
    // back zero-extended: an i16 of -1 reads as 0xffff. Every comparison works on these bits.
    const uint8_t* at = static_cast<const uint8_t*>(record) + f.offset;
    switch (f.type) {
        case SnapshotType::u8:
        case SnapshotType::i8: return *at;
        case SnapshotType::u16:
        case SnapshotType::i16: {
            uint16_t v;
            std::memcpy(&v, at, 2);
            return v;
        }
        case SnapshotType::u32:
        case SnapshotType::i32:
        case SnapshotType::f32: {
            uint32_t v;
            std::memcpy(&v, at, 4);
            return v;
        }
    }
    return 0;
}

void write_bits(void* record, const SnapshotField& f, uint32_t bits) {
    uint8_t* at = static_cast<uint8_t*>(record) + f.offset;
    const int n = snapshot_type_bytes(f.type);
    // Keeps only the field's low bytes, so a value that has grown past its width wraps within the
    // field.
    if (n == 1) *at = uint8_t(bits);
    if (n == 2) {
        const uint16_t v = uint16_t(bits);
        std::memcpy(at, &v, 2);
    }
    if (n == 4) std::memcpy(at, &bits, 4);
}

// A value as a person reads it: floats in the fewest digits that give the
// same bits back, so that two different values never print alike.
void format_value(SnapshotType type, uint32_t bits, char* out, size_t size) {
    switch (type) {
        case SnapshotType::u8:
        case SnapshotType::u16:
        case SnapshotType::u32: std::snprintf(out, size, "%" PRIu32, bits); return;
        case SnapshotType::i8: std::snprintf(out, size, "%d", int(int8_t(bits))); return;
        case SnapshotType::i16: std::snprintf(out, size, "%d", int(int16_t(bits))); return;
        case SnapshotType::i32: std::snprintf(out, size, "%" PRId32, int32_t(bits)); return;
        case SnapshotType::f32: {
            float v;
            std::memcpy(&v, &bits, 4);
            // Plain decimals where they are short ("120", "12.5"), else
            // the exponent form; each in as few digits as give the bits back.
            const double a = std::fabs(double(v));
            // For example, 12.5 is plain: at zero digits it prints as 12 or 13, which reads back
            // wrong, and at one digit it prints as 12.5, which matches.
            const bool plain = a == 0.0 || (a >= 1e-4 && a < 1e9);
            for (int digits = plain ? 0 : 1; digits <= 9; ++digits) {
                std::snprintf(out, size, plain ? "%.*f" : "%.*g", digits, double(v));
                const float back = std::strtof(out, nullptr);
                uint32_t back_bits;
                std::memcpy(&back_bits, &back, 4);
                if (back_bits == bits) return;
            }
            // A plain value with more than nine decimals of fraction still fails the loop above;
            // nine significant digits in %g form bring any finite float back.
            if (plain) {
                std::snprintf(out, size, "%.9g", double(v));
                const float back = std::strtof(out, nullptr);
                uint32_t back_bits;
                std::memcpy(&back_bits, &back, 4);
                if (back_bits == bits) return;
            }
            // A NaN or -0 that prints like another: its bits too.
            const size_t n = std::strlen(out);
            std::snprintf(out + n, size - n, " (0x%08" PRIx32 ")", bits);
            return;
        }
    }
}

template <typename Visit>
void each_field(const StateSnapshot& s, Visit visit) {
    // Globals and the tail are visited with slot -1; unit fields are visited with their slot
    // index.
    for (int k = 0; k < snapshot_global_field_count; ++k) visit(-1, &s.globals, snapshot_global_fields[k]);
    for (int i = 0; i < s.slot_count; ++i)
        for (int k = 0; k < snapshot_unit_field_count; ++k) visit(i, &s.units[i], snapshot_unit_fields[k]);
    for (int k = 0; k < snapshot_tail_field_count; ++k) visit(-1, &s.globals, snapshot_tail_fields[k]);
}

// The levels join the hash only away from the default, as in the game's.
bool levels_hashed(const StateSnapshot& s) {
    return s.globals.computer_level_0 != LEVEL_NONE || s.globals.computer_level_1 != LEVEL_NORMAL;
}
bool is_tail_field(const SnapshotField& f) {
    // Recognises a tail field by its address in the table, so only entries of snapshot_tail_fields
    // count.
    return &f >= snapshot_tail_fields && &f < snapshot_tail_fields + snapshot_tail_field_count;
}

}  // namespace

int snapshot_type_bytes(SnapshotType type) {
    switch (type) {
        case SnapshotType::u8:
        case SnapshotType::i8: return 1;
        case SnapshotType::u16:
        case SnapshotType::i16: return 2;
        case SnapshotType::u32:
        case SnapshotType::i32:
        case SnapshotType::f32: return 4;
    }
    return 0;
}

size_t snapshot_globals_bytes() {
    size_t n = 0;
    for (int k = 0; k < snapshot_global_field_count; ++k) n += size_t(snapshot_type_bytes(snapshot_global_fields[k].type));
    return n;
}

size_t snapshot_unit_bytes() {
    size_t n = 0;
    for (int k = 0; k < snapshot_unit_field_count; ++k) n += size_t(snapshot_type_bytes(snapshot_unit_fields[k].type));
    return n;
}

size_t snapshot_tail_bytes() {
    size_t n = 0;
    for (int k = 0; k < snapshot_tail_field_count; ++k) n += size_t(snapshot_type_bytes(snapshot_tail_fields[k].type));
    return n;
}

void take_state_snapshot(StateSnapshot& s) {
    // Zeroing first leaves every slot past slot_count, and any byte no field names, at zero. The
    // brace list fills SharedGlobals in the order its members are declared.
    std::memset(&s, 0, sizeof s);
    s.globals = {random_state(),    frame_counter,    selected_unit, selected_unit_1,
                 victory_empire_0,  victory_empire_1, victory_tie,   game_speed,
                 computer_level[0], computer_level[1]};
    // A missing unit table gives no slots; otherwise the count is capped at the size of the
    // snapshot's unit array.
    s.slot_count = units == nullptr ? 0 : (unit_count < UNIT_COUNT ? unit_count : UNIT_COUNT);
    for (int i = 0; i < s.slot_count; ++i)
        for (int k = 0; k < snapshot_unit_field_count; ++k)
            write_bits(&s.units[i], snapshot_unit_fields[k], read_bits(&units[i], snapshot_unit_fields[k]));
}

uint64_t state_snapshot_hash(const StateSnapshot& s) {
    uint64_t h = FNV_OFFSET;
    const bool levels = levels_hashed(s);
    each_field(s, [&](int, const void* record, const SnapshotField& f) {
        // The levels join the hash only when they are not the default, the same rule
        // game_state_hash follows.
        if (is_tail_field(f) && !levels) return;
        const uint32_t bits = read_bits(record, f);
        // FNV-1a step: each byte is XORed in and then multiplied by the prime, low byte first.
        for (int i = 0; i < snapshot_type_bytes(f.type); ++i) {
            h ^= (bits >> (8 * i)) & 0xffu;
            h *= FNV_PRIME;
        }
    });
    return h;
}

size_t encode_state_snapshot(const StateSnapshot& s, uint8_t* out) {
    size_t n = 0;
    // The slot count goes out as two bytes, low byte first. The tail is always written, unlike in
    // the hash, so a record is 2 + globals + slots × unit + tail bytes.
    out[n++] = uint8_t(s.slot_count);
    out[n++] = uint8_t(s.slot_count >> 8);
    each_field(s, [&](int, const void* record, const SnapshotField& f) {
        const uint32_t bits = read_bits(record, f);
        for (int i = 0; i < snapshot_type_bytes(f.type); ++i) out[n++] = uint8_t(bits >> (8 * i));
    });
    return n;
}

const char* decode_state_snapshot(const uint8_t* data, size_t size, size_t* at, StateSnapshot& s) {
    // Checking *at against size first keeps the subtraction from wrapping.
    if (*at > size || size - *at < 2) return "a state cut short";
    const int slots = int(data[*at]) | int(data[*at + 1]) << 8;
    // Bounding the slot count first keeps need small and every slot index within the snapshot's
    // array.
    if (slots > UNIT_COUNT) return "a state of more unit slots than the game has";
    const size_t need = snapshot_globals_bytes() + size_t(slots) * snapshot_unit_bytes() + snapshot_tail_bytes();
    // The whole record is checked before anything is read, so take never reads past size. On an
    // error, neither *at nor the snapshot has changed.
    if (size - *at - 2 < need) return "a state cut short";
    std::memset(&s, 0, sizeof s);
    s.slot_count = slots;
    size_t n = *at + 2;
    auto take = [&](void* record, const SnapshotField& f) {
        uint32_t bits = 0;
        for (int i = 0; i < snapshot_type_bytes(f.type); ++i) bits |= uint32_t(data[n++]) << (8 * i);
        write_bits(record, f, bits);
    };
    for (int k = 0; k < snapshot_global_field_count; ++k) take(&s.globals, snapshot_global_fields[k]);
    for (int i = 0; i < slots; ++i)
        for (int k = 0; k < snapshot_unit_field_count; ++k) take(&s.units[i], snapshot_unit_fields[k]);
    for (int k = 0; k < snapshot_tail_field_count; ++k) take(&s.globals, snapshot_tail_fields[k]);
    *at = n;
    return nullptr;
}

SnapshotDifference compare_state_snapshots(const StateSnapshot& here, const StateSnapshot& there,
                                           void (*each)(const SnapshotDifference&, void*), void* context) {
    // A count of zero means the states agree; otherwise first holds the earliest difference in
    // field order, and count holds the total.
    SnapshotDifference first{};
    first.slot = -1;
    auto note = [&](const SnapshotDifference& d) {
        if (first.count == 0) first = d;
        ++first.count;
        if (each != nullptr) each(d, context);
    };
    auto field = [&](int slot, const void* a, const void* b, const SnapshotField& f) {
        // Compared as bits, so 0 and -0 differ, while two NaNs with the same bits agree.
        const uint32_t x = read_bits(a, f), y = read_bits(b, f);
        if (x == y) return;
        SnapshotDifference d{};
        d.slot = slot;
        d.field = &f;
        format_value(f.type, x, d.here, sizeof d.here);
        format_value(f.type, y, d.there, sizeof d.there);
        note(d);
    };
    for (int k = 0; k < snapshot_global_field_count; ++k)
        field(-1, &here.globals, &there.globals, snapshot_global_fields[k]);
    // Only slots present in both snapshots are compared field by field. A difference in slot count
    // is noted last, with no field, and snapshot_field_name prints it as "unit slots".
    const int common = here.slot_count < there.slot_count ? here.slot_count : there.slot_count;
    for (int i = 0; i < common; ++i)
        for (int k = 0; k < snapshot_unit_field_count; ++k)
            field(i, &here.units[i], &there.units[i], snapshot_unit_fields[k]);
    for (int k = 0; k < snapshot_tail_field_count; ++k)
        field(-1, &here.globals, &there.globals, snapshot_tail_fields[k]);
    if (here.slot_count != there.slot_count) {
        SnapshotDifference d{};
        d.slot = -1;
        std::snprintf(d.here, sizeof d.here, "%d", int(here.slot_count));
        std::snprintf(d.there, sizeof d.there, "%d", int(there.slot_count));
        note(d);
    }
    return first;
}

void snapshot_field_name(const SnapshotDifference& d, char* out, size_t size) {
    if (d.field == nullptr) std::snprintf(out, size, "unit slots");
    else if (d.slot < 0) std::snprintf(out, size, "%s", d.field->name);
    else std::snprintf(out, size, "units[%d].%s", d.slot, d.field->name);
}

void describe_snapshot_difference(uint32_t frame, const SnapshotDifference& d, const char* here_word,
                                  const char* there_word, char* out, size_t size) {
    // A count of zero is the undifferenced result of compare_state_snapshots.
    if (d.count == 0) {
        std::snprintf(out, size, "frame %" PRIu32 ": the states agree", frame);
        return;
    }
    char name[64];
    snapshot_field_name(d, name, sizeof name);
    const int n = std::snprintf(out, size, "frame %" PRIu32 ": %s %s %s, %s %s", frame, name, d.here, here_word,
                                d.there, there_word);
    // The tail is added only when the first part fit. For example, a count of 2 adds "(and 1 more
    // field differs)", and a count of 3 adds "(and 2 more fields differ)".
    if (d.count > 1 && n > 0 && size_t(n) < size)
        std::snprintf(out + n, size - size_t(n), " (and %d more field%s differ%s)", d.count - 1,
                      d.count > 2 ? "s" : "", d.count > 2 ? "" : "s");
}

// Changes one live field by a small step, found by the name snapshot_field_name would print, and
// returns whether the name was known. Names that are not listed, the two levels among them, return
// false.
bool nudge_state_field(const char* name) {
    auto nudge = [](void* record, const SnapshotField& f) {
        uint32_t bits = read_bits(record, f);
        if (f.type == SnapshotType::f32) {
            float v;
            std::memcpy(&v, &bits, 4);
            // Floats grow by 0.1; every other type grows by 1 and wraps within its width, so a u8
            // at 255 becomes 0.
            v += 0.1f;
            std::memcpy(&bits, &v, 4);
        } else {
            bits += 1;
        }
        write_bits(record, f, bits);
    };
    if (std::strcmp(name, "random_state") == 0) {
        // Reseeds the generator from its state plus one.
        seed_random(random_state() + 1);
        return true;
    }
    struct Global {
        const char* name;
        int32_t* value;
    };
    const Global globals[] = {{"frame_counter", &frame_counter},       {"selected_unit", &selected_unit},
                              {"selected_unit_1", &selected_unit_1},   {"victory_empire_0", &victory_empire_0},
                              {"victory_empire_1", &victory_empire_1}, {"victory_tie", &victory_tie},
                              {"game_speed", &game_speed}};
    for (const Global& g : globals)
        if (std::strcmp(name, g.name) == 0) {
            *g.value += 1;
            return true;
        }
    int slot = -1;
    int used = 0;
    // %n is reached only once "units[", a number, "]" and "." have all matched, so used stays 0
    // otherwise. For "units[3].hp", slot is 3, used is 9, and the field name read at name + used
    // is "hp".
    if (std::sscanf(name, "units[%d].%n", &slot, &used) != 1 || used == 0 || slot < 0 || slot >= unit_count ||
        units == nullptr)
        return false;
    for (int k = 0; k < snapshot_unit_field_count; ++k)
        if (std::strcmp(name + used, snapshot_unit_fields[k].name) == 0) {
            nudge(&units[slot], snapshot_unit_fields[k]);
            return true;
        }
    return false;
}
