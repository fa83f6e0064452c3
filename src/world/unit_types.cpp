/*
 * Holds the fixed statistics of every unit type in one table ordered by code, and looks a type up
 * by its code.
 */
#include "world/unit.h"

// With odds 7, an attempt succeeds on draws whose remainder modulo 7 is 1, about one in seven, so
// higher odds make a type rarer.
const UnitType unit_types[] = {
    {UNIT_LEADER, "bmp_unit/unit_mage.bmp", 20.0f, 0, 0},
    {30, "bmp_unit/unit_mage_eye.bmp", 30.0f, 6, 7},
    {31, "bmp_unit/unit_floating_eye.bmp", 25.0f, 4, 7},
    {32, "bmp_unit/unit_minotor.bmp", 40.0f, 8, 11},
    {33, "bmp_unit/unit_dragon.bmp", 60.0f, 10, 19},
    {34, "bmp_unit/unit_medusa.bmp", 50.0f, 6, 9},
    {35, "bmp_unit/unit_mantis.bmp", 30.0f, 8, 10},
    {36, "bmp_unit/unit_ogre.bmp", 30.0f, 8, 8},
    {37, "bmp_unit/unit_squeletton_floating.bmp", 25.0f, 5, 7},
    {38, "bmp_unit/unit_serpent_fire.bmp", 15.0f, 2, 7},
    {39, "bmp_unit/unit_rust_monster.bmp", 20.0f, 3, 7},
    {40, "bmp_unit/unit_giant_worm.bmp", 28.0f, 4, 10},
    {41, "bmp_unit/unit_squeletton.bmp", 10.0f, 2, 6},
    {42, "bmp_unit/unit_dragon_basilic.bmp", 40.0f, 9, 21},
    {43, "bmp_unit/unit_dragon_hydra.bmp", 80.0f, 14, 26},
    {44, "bmp_unit/unit_catapult.bmp", 25.0f, 12, 13},
    // Only the player can recruit a mine; the computer skips type 90.
    {UNIT_MINE, "bmp_land/mine.bmp", 120.0f, 0, 60},
};

const int unit_type_count = sizeof(unit_types) / sizeof(unit_types[0]);

// A linear scan that returns the first match; code 0, which empty slots carry, and any code
// missing from the table give nullptr.
const UnitType* find_unit_type(int code) {
    for (int i = 0; i < unit_type_count; ++i)
        if (unit_types[i].code == code) return &unit_types[i];
    return nullptr;
}
