// Records of the per-frame vertex and triangle pools. The terrain builder
// fills them from index 0 every frame; the last vertex record is the scratch
// slot where a projected point is written.
#pragma once
#include <cstdint>

// No member initialisers: the pool of a million records comes zeroed from
// calloc (x, y and z start at 0), and pages the mesh never reaches are then
// never written, so they cost no memory.
struct Vertex {
    float x, y, z;                       // mesh position around the view centre
    float screen_x, screen_y, screen_z;  // window coordinates of a projected point
    float u, v;                          // texture coordinates
};

struct Triangle {
    int32_t a = 0, b = 0, c = 0;  // corners in vertex_pool, in drawing order
    int32_t texture_slot = 0;     // index into texture_names
};

constexpr float CULL_DISTANCE = 20.0f;
constexpr int MAX_VISIBLE_TRIANGLES = 29999;
constexpr int UNIT_VIEW_DISTANCE = 20;
constexpr int MAX_VISIBLE_UNITS = 255;
