// One-time start-up after the GL context is current: pictures, the two floor
// textures, the world tables, the path grid, the map, the fixed GL state and
// the first game.
#pragma once
#include <cstdint>

constexpr int TEXTURE_NAME_COUNT = 32;
extern uint32_t texture_names[TEXTURE_NAME_COUNT];

// How many pictures init_graphics could load, of how many it tried.
struct PictureCount {
    int wanted = 0;
    int loaded = 0;
};
extern PictureCount pictures_at_start;

bool init_graphics();
bool upload_floor_textures();
