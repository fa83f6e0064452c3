// The two floor textures, 64 x 64, drawn by routine. Both wrap around at
// their edges (every pattern is computed modulo the side), so the terrain
// shows no seams where tiles meet.
#pragma once
#include "picture.h"

constexpr int FLOOR_SIZE = 64;

// Weathered stone bricks in staggered courses with dark mortar.
Picture draw_old_bricks();
// Short grass with a few darker tufts and lighter blades.
Picture draw_grass();
