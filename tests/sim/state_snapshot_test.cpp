// The shared state as one record: it hashes as the game does, travels as
// bytes and back, and two of them name exactly the field where they part.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "rules_fixture.h"
#include "sim/orders.h"
#include "sim/state_hash.h"
#include "sim/state_snapshot.h"
#include "world/new_game.h"

namespace {

class StateSnapshotTest : public RulesTest {};

uint64_t fnv1a(const uint8_t* bytes, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

std::vector<uint8_t> encoded(const StateSnapshot& s) {
    std::vector<uint8_t> bytes(STATE_SNAPSHOT_MAX_BYTES);
    bytes.resize(encode_state_snapshot(s, bytes.data()));
    return bytes;
}

std::string described(uint32_t frame, const SnapshotDifference& d) {
    char line[256];
    describe_snapshot_difference(frame, d, "here", "there", line, sizeof line);
    return line;
}

// Through a whole game of the rules: the snapshot's hash is the game's, its
// bytes are the bytes the hash reads, and they read back to the same state.
TEST_F(StateSnapshotTest, HashesAsTheGameAndComesBackFromItsBytes) {
    new_game_seeded(1766000123);
    static StateSnapshot taken, back;
    for (int frame = 1; frame <= 3000; ++frame) {
        run_rules_frame(one_player_orders());
        if (frame % 250 != 0) continue;
        SCOPED_TRACE("frame " + std::to_string(frame));
        take_state_snapshot(taken);
        ASSERT_EQ(taken.slot_count, unit_count);
        EXPECT_EQ(state_snapshot_hash(taken), game_state_hash());
        const std::vector<uint8_t> bytes = encoded(taken);
        ASSERT_EQ(bytes.size(), STATE_SNAPSHOT_MAX_BYTES);
        // The two level bytes at the end count only away from the default.
        EXPECT_EQ(fnv1a(bytes.data() + 2, bytes.size() - 2 - 2), game_state_hash());
        size_t at = 0;
        ASSERT_EQ(decode_state_snapshot(bytes.data(), bytes.size(), &at, back), nullptr);
        EXPECT_EQ(at, bytes.size());
        EXPECT_EQ(compare_state_snapshots(taken, back).count, 0);
        EXPECT_EQ(state_snapshot_hash(back), game_state_hash());
    }
}

// Every field the hash covers is in the table: changed alone, it is the one
// named, with both values, and it changes the hash.
TEST_F(StateSnapshotTest, NamesEveryFieldChangedAlone) {
    new_game_seeded(1766000456);
    for (int f = 0; f < 100; ++f) run_rules_frame(one_player_orders());
    std::vector<std::string> names;
    for (int k = 0; k < snapshot_global_field_count; ++k) names.push_back(snapshot_global_fields[k].name);
    for (int slot : {0, 37, UNIT_COUNT - 1})
        for (int k = 0; k < snapshot_unit_field_count; ++k)
            names.push_back("units[" + std::to_string(slot) + "]." + snapshot_unit_fields[k].name);
    ASSERT_EQ(names.size(), size_t(8 + 3 * 19));
    static StateSnapshot before, after;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        take_state_snapshot(before);
        const uint64_t hash_before = game_state_hash();
        ASSERT_TRUE(nudge_state_field(name.c_str()));
        take_state_snapshot(after);
        EXPECT_NE(game_state_hash(), hash_before);
        EXPECT_EQ(state_snapshot_hash(after), game_state_hash());
        const SnapshotDifference d = compare_state_snapshots(after, before);
        EXPECT_EQ(d.count, 1);
        char named[64];
        snapshot_field_name(d, named, sizeof named);
        EXPECT_EQ(std::string(named), name);
        EXPECT_NE(std::string(d.here), std::string(d.there));
    }
}

TEST_F(StateSnapshotTest, SaysTheFrameTheFieldAndBothValues) {
    put_unit(37, EMPIRE_COMPUTER, 5, 5).hp = 12.5f;
    static StateSnapshot here, there;
    take_state_snapshot(here);
    units[37].hp = 12.4f;
    take_state_snapshot(there);
    EXPECT_EQ(described(4260, compare_state_snapshots(here, there)), "frame 4260: units[37].hp 12.5 here, 12.4 there");

    // The first in the hash's order is named, and how many more differ.
    units[37].map_x = 6;
    take_state_snapshot(there);
    EXPECT_EQ(described(60, compare_state_snapshots(here, there)),
              "frame 60: units[37].map_x 5 here, 6 there (and 1 more field differs)");
    game_speed = 3;
    units[200].attack += 7;
    take_state_snapshot(there);
    EXPECT_EQ(described(60, compare_state_snapshots(here, there)),
              "frame 60: game_speed 1 here, 3 there (and 3 more fields differ)");
    EXPECT_EQ(described(60, compare_state_snapshots(here, here)), "frame 60: the states agree");

    // Signed fields read as signed; floats one bit apart never print alike.
    units[37] = here.units[37];
    game_speed = 1;
    units[200].attack -= 7;
    units[37].target_unit = -1;
    units[37].at_mine = -1;
    take_state_snapshot(there);
    EXPECT_EQ(described(1, compare_state_snapshots(here, there)),
              "frame 1: units[37].target_unit 0 here, -1 there (and 1 more field differs)");
    units[37] = here.units[37];
    units[37].hp = std::nextafter(12.5f, 13.0f);
    take_state_snapshot(there);
    const SnapshotDifference d = compare_state_snapshots(here, there);
    EXPECT_EQ(d.count, 1);
    EXPECT_STREQ(d.here, "12.5");
    EXPECT_STREQ(d.there, "12.500001");
}

TEST_F(StateSnapshotTest, SlotCountsThatDifferAreNamed) {
    static StateSnapshot here, there;
    take_state_snapshot(here);
    there = here;
    there.slot_count = 100;
    const SnapshotDifference d = compare_state_snapshots(here, there);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(described(5, d), "frame 5: unit slots 256 here, 100 there");
}

TEST_F(StateSnapshotTest, NudgesOnlyFieldsThatExist) {
    for (const char* name : {"", "speed", "units", "units[0]", "units[0].", "units[256].hp", "units[-1].hp",
                             "units[3].nothing", "units[3].hpx", "Game_speed"}) {
        SCOPED_TRACE(name);
        const uint64_t before = game_state_hash();
        EXPECT_FALSE(nudge_state_field(name));
        EXPECT_EQ(game_state_hash(), before);
    }
    EXPECT_TRUE(nudge_state_field("units[255].attack"));
}

}  // namespace
