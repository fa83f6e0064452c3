// Keeps the terrain triangles near the view centre: a diamond of Manhattan
// radius 20 in mesh coordinates, whatever the camera does.
#include <cmath>

#include "render/pools.h"
#include "render/terrain.h"
#include "world/world.h"

void cull_triangles() {
    int n = 0;
    for (int j = 0; j < triangle_count; ++j) {
        // A triangle is kept or dropped as a whole by its first corner.
        const Vertex& p = vertex_pool[triangle_pool[j].a];
        const float d = static_cast<float>(std::fabs(static_cast<double>(p.x)) +
                                           std::fabs(static_cast<double>(p.y)) +
                                           std::fabs(static_cast<double>(p.z)));
        if (d < CULL_DISTANCE) {
            visible_triangles[n] = j;
            ++n;
        }
        if (n == MAX_VISIBLE_TRIANGLES) break;
    }
    visible_triangle_count = n;
}
