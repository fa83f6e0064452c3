// The unit record shared by leaders, monsters and mines, and the table of
// unit types with their fixed statistics and recruit odds.
#pragma once
#include <cstdint>

enum : uint16_t { ORDER_NONE = 0, ORDER_MOVE = 1, ORDER_ATTACK = 2, ORDER_MINE = 3 };

enum : uint16_t {
    UNIT_LEADER = 10,
    UNIT_FIRST_MONSTER = 30,
    UNIT_LAST_MONSTER = 44,
    UNIT_MINE = 90,
};

enum : uint16_t { CLASS_WALKER = 1, CLASS_MINE = 2 };

enum : int32_t { EMPIRE_PLAYER = 0, EMPIRE_COMPUTER = 1, EMPIRE_NEUTRAL = 2 };

// Image slot of the corpse figure drawn for every dead unit.
constexpr int CORPSE_IMAGE_SLOT = 9;

struct Unit {
    uint8_t active;        // 1 while the slot holds a unit
    int32_t empire;        // 0 player, 1 computer, 2 neutral; also the leader's slot
    uint16_t map_x;
    uint16_t map_y;
    uint16_t map_level;
    uint16_t goal_x;       // destination of a move order
    uint16_t goal_y;
    uint16_t step_x;       // next cell of the path, written by the step requests
    uint16_t step_y;
    int16_t target_unit;   // unit attacked (order 2) or mine walked to (order 3)
    uint16_t order;
    uint16_t unit_type;    // type code, also the image slot of the figure
    uint16_t unit_class;   // 1 walks, 2 is a mine
    int8_t at_mine;        // 1 while a computer unit collects at a mine
    float gold;            // treasury for a leader, gold left for a mine
    float max_hp;
    float hp;
    uint8_t dead;
    int32_t attack;
};

struct UnitType {
    uint16_t code;
    const char* figure_file;  // relative to the data folder
    float max_hp;
    int32_t attack;           // 0 for the leader and the mine: they keep another value
    int32_t recruit_odds;     // one attempt succeeds when draw % odds == 1; 0: never recruited
};

// The statistics of a type code, or nullptr for a code that is not a unit type.
const UnitType* find_unit_type(int code);

// Every unit type in code order: the leader, the fifteen monsters, the mine.
extern const UnitType unit_types[];
extern const int unit_type_count;
