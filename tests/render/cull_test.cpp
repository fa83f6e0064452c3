#include <cstdint>

#include "render/pools.h"
#include "render/terrain.h"
#include "world/world_fixture.h"

namespace {

using CullTest = WorldTest;

void build_and_cull(int cx, int cy) {
    vertex_count = 0;
    triangle_count = 0;
    visible_triangle_count = 0;
    build_terrain(0, cx, cy, 20);
    cull_triangles();
}

TEST_F(CullTest, NewMapKeepsTheDiamondAroundTheViewCentre) {
    struct Case {
        int cx, cy, built, kept;
    };
    const Case cases[] = {{32, 32, 3200, 1483}, {5, 5, 1152, 688}, {60, 60, 1058, 592}, {-19, 32, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.cx << "," << c.cy);
        build_and_cull(c.cx, c.cy);
        EXPECT_EQ(triangle_count, c.built);
        ASSERT_EQ(visible_triangle_count, c.kept);
        // Ascending, and exactly the triangles whose first corner is near.
        int next = 0;
        for (int j = 0; j < triangle_count; ++j) {
            const Vertex& a = vertex_pool[triangle_pool[j].a];
            const bool near = std::abs(a.x) + std::abs(a.y) + std::abs(a.z) < 20.0f;
            if (near) {
                ASSERT_LT(next, visible_triangle_count);
                ASSERT_EQ(visible_triangles[next], j);
                ++next;
            }
        }
        EXPECT_EQ(next, visible_triangle_count);
    }
}

// A pool of count triangles, triangle k with its own three corners, the
// first of them at the given position.
void synthetic_pool(int count, float x, float y, float z) {
    triangle_count = count;
    vertex_count = 3 * count;
    for (int k = 0; k < count; ++k) {
        triangle_pool[k] = Triangle{3 * k, 3 * k + 1, 3 * k + 2, 0};
        vertex_pool[3 * k] = Vertex{};
        vertex_pool[3 * k].x = x;
        vertex_pool[3 * k].y = y;
        vertex_pool[3 * k].z = z;
        vertex_pool[3 * k + 1] = Vertex{};  // the other corners at the centre
        vertex_pool[3 * k + 2] = Vertex{};
    }
}

TEST_F(CullTest, OnlyTheFirstCornerWithinStrictlyTwentyCounts) {
    struct Case {
        float x, y, z;
        bool kept;
    };
    const Case cases[] = {
        {20.0f, 0.0f, 0.0f, false},  {-10.0f, 10.0f, 0.0f, false}, {0.0f, -19.999f, 0.0f, true},
        {10.0f, 8.5f, 1.5f, false},  {10.0f, -8.25f, 1.5f, true},  {-19.0f, 0.0f, 1.5f, false},
        {0.0f, 0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        synthetic_pool(1, c.x, c.y, c.z);  // corners b and c lie at the centre
        cull_triangles();
        EXPECT_EQ(visible_triangle_count, c.kept ? 1 : 0);
    }
    // The far corner b does not drop a triangle whose corner a is near.
    synthetic_pool(1, 0.0f, 0.0f, 0.0f);
    vertex_pool[1].x = 50.0f;
    cull_triangles();
    EXPECT_EQ(visible_triangle_count, 1);
}

TEST_F(CullTest, ListStopsAtItsCap) {
    synthetic_pool(MAX_VISIBLE_TRIANGLES + 7, 1.0f, 1.0f, 0.0f);
    visible_triangles[MAX_VISIBLE_TRIANGLES] = -1;
    cull_triangles();
    ASSERT_EQ(visible_triangle_count, 29999);
    EXPECT_EQ(visible_triangles[0], 0);
    EXPECT_EQ(visible_triangles[29998], 29998);
    EXPECT_EQ(visible_triangles[MAX_VISIBLE_TRIANGLES], -1);  // nothing written past the cap
}

TEST_F(CullTest, EmptyPoolListsNothing) {
    triangle_count = 0;
    visible_triangle_count = 5;
    cull_triangles();
    EXPECT_EQ(visible_triangle_count, 0);
}

}  // namespace
