#include "sim/state_hash.h"

#include <cstring>
#include <initializer_list>

#include "world/random.h"
#include "world/world.h"

namespace {

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

struct Fnv {
    uint64_t h = FNV_OFFSET;
    // Little-endian whatever the machine, so the figures travel.
    void bytes(uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            h ^= (value >> (8 * i)) & 0xffu;
            h *= FNV_PRIME;
        }
    }
    void u8(uint8_t v) { bytes(v, 1); }
    void u16(uint16_t v) { bytes(v, 2); }
    void i16(int16_t v) { bytes(uint16_t(v), 2); }
    void i32(int32_t v) { bytes(uint32_t(v), 4); }
    void u32(uint32_t v) { bytes(v, 4); }
    void f32(float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        bytes(b, 4);
    }
};

void hash_unit(Fnv& f, const Unit& u) {
    f.u8(u.active);
    f.i32(u.empire);
    f.u16(u.map_x);
    f.u16(u.map_y);
    f.u16(u.map_level);
    f.u16(u.goal_x);
    f.u16(u.goal_y);
    f.u16(u.step_x);
    f.u16(u.step_y);
    f.i16(u.target_unit);
    f.u16(u.order);
    f.u16(u.unit_type);
    f.u16(u.unit_class);
    f.u8(uint8_t(u.at_mine));
    f.f32(u.gold);
    f.f32(u.max_hp);
    f.f32(u.hp);
    f.u8(u.dead);
    f.i32(u.attack);
}

void hash_units(Fnv& f) {
    if (units != nullptr)
        for (int i = 0; i < unit_count; ++i) hash_unit(f, units[i]);
}

}  // namespace

uint64_t game_state_hash() {
    Fnv f;
    f.u32(random_state());
    for (int32_t v :
         {frame_counter, selected_unit, selected_unit_1, victory_empire_0, victory_empire_1, victory_tie, game_speed})
        f.i32(v);
    hash_units(f);
    // The computer's levels, when they are not the game's own (empire 0
    // unplayed, empire 1 at normal): so the hashes of every game played at
    // the default stay what they always were, and two sides at different
    // levels part at once.
    if (computer_level[0] != LEVEL_NONE || computer_level[1] != LEVEL_NORMAL) {
        f.u8(computer_level[0]);
        f.u8(computer_level[1]);
    }
    return f.h;
}

uint64_t legacy_state_hash() {
    Fnv f;
    f.u32(random_state());
    for (int32_t v : {frame_counter, selected_unit, victory_empire_0, victory_empire_1, victory_tie, game_speed,
                      map_sx, map_sy, cursor_cx, cursor_cy})
        f.i32(v);
    for (float v : {view_zoom, view_tilt, view_turn, view_spin, unit_scale}) f.f32(v);
    hash_units(f);
    return f.h;
}
