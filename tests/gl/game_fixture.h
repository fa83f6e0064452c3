// A started game in an offscreen context: fixture pictures in a temporary
// data folder, init_graphics as at start-up, and everything released after.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "assets/graphics_init.h"
#include "assets/image.h"
#include "offscreen_gl.h"
#include "path/path_grid.h"
#include "picture_files.h"
#include "platform/input_state.h"
#include "platform/scripted/scripted_platform.h"
#include "world/world.h"

// Colours of the fixture pictures.
constexpr Pixel BRICK{180, 90, 60};
constexpr Pixel GRASS{40, 160, 40};
constexpr Pixel TITLE{200, 100, 50};
constexpr Pixel TITLE_SEE_THROUGH{255, 0, 246};
constexpr Pixel CORPSE{120, 0, 120};
constexpr Pixel LEADER{250, 250, 0};
constexpr Pixel MONSTER{0, 200, 255};
constexpr Pixel MINE{128, 128, 128};

inline Rgb rgb(Pixel p) { return {p.r, p.g, p.b}; }

class GameGlTest : public ::testing::Test {
protected:
    // The pictures of the data folder; tests change them before start-up.
    virtual void write_pictures() {
        data.solid("bmp_floor/brickold2.bmp", 8, BRICK);
        data.solid("bmp_floor/grass1.bmp", 8, GRASS);
        // The title's lower-left 4 x 4 pixels are see-through.
        data.picture("bmp_scr/intro1.bmp", 16, 16,
                     [](int c, int r) { return c < 4 && r < 4 ? TITLE_SEE_THROUGH : TITLE; });
        data.solid("bmp_unit/unit_blood.bmp", 4, CORPSE);
        data.solid("bmp_unit/unit_mage.bmp", 4, LEADER);
        // Monsters 30 to 35 only: the others are missing.
        for (const char* name : {"unit_mage_eye", "unit_floating_eye", "unit_minotor", "unit_dragon",
                                 "unit_medusa", "unit_mantis"})
            data.solid(std::string("bmp_unit/") + name + ".bmp", 4, MONSTER);
        data.solid("bmp_land/mine.bmp", 8, MINE);
    }

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << "no offscreen OpenGL context";
        reset_scripted_platform();
        reset_input_state();
        write_pictures();
        testing::internal::CaptureStderr();
        started = init_graphics();
        start_messages = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started);
    }

    void TearDown() override {
        if (texture_names[0] != 0) glDeleteTextures(TEXTURE_NAME_COUNT, texture_names);
        for (uint32_t& name : texture_names) name = 0;
        release_world();
        if (path_grid) {
            path_grid->destroy();
            delete path_grid;
            path_grid = nullptr;
        }
        help_shown = 0;
        selected_unit = 0;
    }

    OffscreenGl gl;
    DataFolder data;
    bool started = false;
    std::string start_messages;
};
