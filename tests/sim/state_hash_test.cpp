/*
 * Checks that the shared state hash covers every slot field and every global the rules keep,
 * leaves out what one person sees on their own, and matches a hash rebuilt here byte by byte. The
 * two change tables are applied in order to one fixture state, so each change is measured against
 * the state left by all the ones before it. The helpers put, put_float, put_units and fnv1a
 * rebuild the documented byte stream: little-endian integers, floats by their bit pattern, the
 * globals and then every slot. The legacy hash is rebuilt the same way, without selected_unit_1
 * but with the map size, cursor and view fields before the slots.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rules_fixture.h"
#include "sim/state_hash.h"

namespace {

class StateHashTest : public RulesTest {};

// One named edit to the state; the name labels a failed expectation and decides whether the legacy
// check is skipped.
struct Change {
    std::string what;
    std::function<void()> apply;
};

// Every field of a slot and every global the rules keep must reach the hash:
// a trace that missed one would pass games that went apart.
TEST_F(StateHashTest, EveryFieldAndGlobalChangesTheHash) {
    // Slot 200 starts as a neutral walker at (10, 10). Because active = 0 is applied first and
    // every later slot change must still move the hash, fields of an inactive slot are shown to
    // reach it too.
    put_unit(200, EMPIRE_NEUTRAL, 10, 10);
    Unit& u = units[200];
    const std::vector<Change> changes = {
        {"active", [&] { u.active = 0; }},
        {"empire", [&] { u.empire = EMPIRE_COMPUTER; }},
        {"map_x", [&] { u.map_x += 1; }},
        {"map_y", [&] { u.map_y += 1; }},
        {"map_level", [&] { u.map_level += 1; }},
        {"goal_x", [&] { u.goal_x += 1; }},
        {"goal_y", [&] { u.goal_y += 1; }},
        {"step_x", [&] { u.step_x += 1; }},
        {"step_y", [&] { u.step_y += 1; }},
        {"target_unit", [&] { u.target_unit += 1; }},
        {"order", [&] { u.order = ORDER_MOVE; }},
        {"unit_type", [&] { u.unit_type += 1; }},
        {"unit_class", [&] { u.unit_class += 1; }},
        {"at_mine", [&] { u.at_mine = 1; }},
        {"gold", [&] { u.gold += 0.5f; }},
        {"max_hp", [&] { u.max_hp += 0.5f; }},
        {"hp", [&] { u.hp -= 0.01f; }},
        {"dead", [&] { u.dead = 1; }},
        {"attack", [&] { u.attack += 1; }},
        {"last slot", [&] { units[unit_count - 1].hp = 3.0f; }},
        {"random state", [&] { draw_random(); }},
        {"frame_counter", [&] { frame_counter += 1; }},
        {"selected_unit", [&] { selected_unit = 200; }},
        {"selected_unit_1", [&] { selected_unit_1 = 201; }},
        {"victory_empire_0", [&] { victory_empire_0 = 1; }},
        {"victory_empire_1", [&] { victory_empire_1 = 1; }},
        {"victory_tie", [&] { victory_tie = 1; }},
        {"game_speed", [&] { game_speed = 3; }},
    };
    for (const Change& c : changes) {
        // The changes stay in place, so each before-value is the state after all earlier changes,
        // not the fixture's start.
        const uint64_t before = game_state_hash();
        const uint64_t legacy_before = legacy_state_hash();
        c.apply();
        EXPECT_NE(game_state_hash(), before) << c.what << " does not reach the hash";
        // Hashing must not change state itself, for example by drawing from the generator, so two
        // calls in a row agree.
        EXPECT_EQ(game_state_hash(), game_state_hash()) << "hashing twice differs after " << c.what;
        // Version 1 replays knew no second selection.
        if (c.what != "selected_unit_1") {
            EXPECT_NE(legacy_state_hash(), legacy_before) << c.what << " does not reach the old hash";
        }
    }
}

// What one person sees on their own differs between the two sides of a
// network game: it must not reach the shared hash. The old hash of version
// 1 replays held the camera and the cursor cell.
TEST_F(StateHashTest, ThePersonsOwnViewIsNotGameState) {
    const std::vector<Change> view = {
        {"map_sx", [&] { map_sx += 1; }},        {"map_sy", [&] { map_sy += 1; }},
        {"cursor_cx", [&] { cursor_cx += 1; }},  {"cursor_cy", [&] { cursor_cy += 1; }},
        {"view_zoom", [&] { view_zoom -= 1.0f; }}, {"view_tilt", [&] { view_tilt += 1.0f; }},
        {"view_turn", [&] { view_turn += 1.0f; }}, {"view_spin", [&] { view_spin += 1.0f; }},
        {"unit_scale", [&] { unit_scale = 1.0f; }},
    };
    for (const Change& c : view) {
        const uint64_t before = game_state_hash();
        const uint64_t legacy_before = legacy_state_hash();
        c.apply();
        EXPECT_EQ(game_state_hash(), before) << c.what << " reaches the shared hash";
        EXPECT_NE(legacy_state_hash(), legacy_before) << c.what << " does not reach the old hash";
    }
    // help_shown, local_empire and computer_plays_empire_1 are changed together, so this proves
    // only that none of the three moves either hash.
    const uint64_t before = game_state_hash();
    const uint64_t legacy_before = legacy_state_hash();
    help_shown = 1 - help_shown;
    local_empire = 1;
    computer_plays_empire_1 = false;
    EXPECT_EQ(game_state_hash(), before);
    EXPECT_EQ(legacy_state_hash(), legacy_before);
    // computer_plays_empire_1 is not set by this fixture's SetUp, so both it and local_empire are
    // put back by hand.
    local_empire = 0;
    computer_plays_empire_1 = true;
}

// The documented byte order, written out plainly: hashes travel between
// builds and machines, so the order is part of the recorded traces.
void put(std::vector<uint8_t>& out, uint64_t value, int width) {
    // Little-endian: byte i holds bits 8i to 8i+7, so 0x0102 at width 2 gives 02 01; bits above
    // the width are dropped.
    for (int i = 0; i < width; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
void put_float(std::vector<uint8_t>& out, float v) {
    uint32_t bits;
    // The float goes in by its bit pattern, so no rounding enters and -0.0f and 0.0f hash apart.
    std::memcpy(&bits, &v, 4);
    put(out, bits, 4);
}

void put_units(std::vector<uint8_t>& bytes) {
    // Every slot below unit_count is written, active or not, 45 bytes each: 1 + 4 + 11 × 2 + 1 + 3
    // × 4 + 1 + 4.
    for (int i = 0; i < unit_count; ++i) {
        const Unit& u = units[i];
        put(bytes, u.active, 1);
        // The signed empire goes in as 32-bit two's complement, so -7 gives F9 FF FF FF.
        put(bytes, uint32_t(u.empire), 4);
        for (uint16_t v : {u.map_x, u.map_y, u.map_level, u.goal_x, u.goal_y, u.step_x, u.step_y,
                           uint16_t(u.target_unit), u.order, u.unit_type, u.unit_class})
            put(bytes, v, 2);
        put(bytes, uint8_t(u.at_mine), 1);
        for (float v : {u.gold, u.max_hp, u.hp}) put_float(bytes, v);
        put(bytes, u.dead, 1);
        put(bytes, uint32_t(u.attack), 4);
    }
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Each byte is XORed in before the multiply, so the result depends on byte order as well as
    // content.
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

uint64_t documented_hash() {
    std::vector<uint8_t> bytes;
    // Generator state first, then seven 4-byte globals, then the slots.
    put(bytes, random_state(), 4);
    for (int32_t v :
         {frame_counter, selected_unit, selected_unit_1, victory_empire_0, victory_empire_1, victory_tie, game_speed})
        put(bytes, uint32_t(v), 4);
    put_units(bytes);
    return fnv1a(bytes);
}

uint64_t documented_legacy_hash() {
    std::vector<uint8_t> bytes;
    put(bytes, random_state(), 4);
    for (int32_t v : {frame_counter, selected_unit, victory_empire_0, victory_empire_1, victory_tie, game_speed,
                      map_sx, map_sy, cursor_cx, cursor_cy})
        put(bytes, uint32_t(v), 4);
    // The five view floats follow the ten integers and come before the slots.
    for (float v : {view_zoom, view_tilt, view_turn, view_spin, unit_scale}) put_float(bytes, v);
    put_units(bytes);
    return fnv1a(bytes);
}

TEST_F(StateHashTest, FollowsTheDocumentedByteOrder) {
    // The values reach each encoding case: a negative target_unit, a non-integer gold, a negative
    // empire in the last slot, a frame counter past 16 bits, a negative cursor and a negative view
    // float.
    put_unit(0, EMPIRE_PLAYER, 3, 4);
    put_unit(1, EMPIRE_COMPUTER, 60, 61).target_unit = -1;
    put_mine(7, EMPIRE_NEUTRAL, 20, 30, 1234.5f);
    units[255].active = 1;
    units[255].empire = -7;
    frame_counter = 123457;
    selected_unit_1 = 77;
    cursor_cx = -3;
    view_spin = -12.25f;
    EXPECT_EQ(game_state_hash(), documented_hash());
    EXPECT_EQ(legacy_state_hash(), documented_legacy_hash());
}

}  // namespace
