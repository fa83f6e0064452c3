// Allocates the world for a test and frees it afterwards.
#pragma once
#include <gtest/gtest.h>

#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "render/map_cells.h"
#include "world/world.h"

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_scripted_platform();
        reset_input_state();
        allocate_world();
        init_tile_types();
        init_map_cells();
    }
    void TearDown() override { release_world(); }
};
