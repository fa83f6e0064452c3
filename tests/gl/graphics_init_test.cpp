/*
 * Checks what the game's start-up leaves behind, read after the GameGlTest fixture has run it:
 * which picture slots hold pixels, which messages name the missing files, which texture names
 * exist and which hold floor textures, the fixed-function GL state, and the first world values.
 * texture_width binds a texture name and reads its level-0 width, so it also leaves that texture
 * bound; a name with no image reads as width 0. OddFloorTest overrides write_pictures to swap in a
 * 6-pixel-wide brick and delete the grass before start-up, then checks that frames still run with
 * an untextured floor.
 */
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "game_fixture.h"
#include "render/frame.h"
#include "render/map_cells.h"
#include "world/unit.h"

namespace {

using GraphicsInitTest = GameGlTest;

GLint texture_width(uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width;
}

TEST_F(GraphicsInitTest, LoadsEveryPictureFoundAndNamesTheMissingOnes) {
    std::set<int> loaded;
    // Every slot is visited: a slot without pixels must also report a 0 by 0 size, not a leftover
    // one.
    for (int slot = 0; slot < image_capacity; ++slot) {
        const Image& img = images[slot];
        if (img.pixels != nullptr) {
            loaded.insert(slot);
            EXPECT_EQ(img.channels, 3);
        } else {
            EXPECT_EQ(img.width, 0) << slot;
            EXPECT_EQ(img.height, 0) << slot;
        }
    }
    // Exactly these twelve slots load; every other slot must stay empty.
    EXPECT_EQ(loaded, (std::set<int>{0, 1, 3, 9, 10, 30, 31, 32, 33, 34, 35, 90}));
    EXPECT_EQ(images[3].width, 16);
    EXPECT_EQ(images[90].width, 8);
    // BMP files hold blue first (DataFolder writes b, g, r), so this compares the first stored
    // byte with LEADER's red channel.
    EXPECT_EQ(images[10].pixels[0], LEADER.r);

    std::ostringstream expected;
    // The nine unit pictures that fail, each on its own line and in this order.
    for (const char* name : {"unit_ogre", "unit_squeletton_floating", "unit_serpent_fire", "unit_rust_monster",
                             "unit_giant_worm", "unit_squeletton", "unit_dragon_basilic", "unit_dragon_hydra",
                             "unit_catapult"})
        expected << "keldmark: cannot load bmp_unit/" << name << ".bmp\n";
    // Then one line on where the files were looked for, the current folder first.
    expected << "keldmark: looked for pictures and sound in these folders, in order: the current folder ("
             << std::filesystem::current_path().string() << ")";
    // Only the prefix is compared, because the folder list goes on past the current folder.
    EXPECT_EQ(start_messages.substr(0, expected.str().size()), expected.str());
    // Nine line breaks come from the cannot-load lines, so the rest of the folder list must end in
    // exactly one more.
    EXPECT_EQ(std::count(start_messages.begin(), start_messages.end(), '\n'), 10) << start_messages;
}

TEST_F(GraphicsInitTest, UploadsTheTwoFloorTexturesAndNamesThirtyTwoSlots) {
    // The set drops duplicates, so a size of 32 means every slot got its own name; 0 is GL's
    // default texture and must not be among them.
    std::set<uint32_t> names(texture_names, texture_names + TEXTURE_NAME_COUNT);
    EXPECT_EQ(names.size(), 32u);
    EXPECT_EQ(names.count(0u), 0u);
    EXPECT_EQ(texture_width(texture_names[0]), 8);
    EXPECT_EQ(texture_width(texture_names[1]), 8);
    // Slot 2 has a name but no image bound to it, so its width reads 0.
    EXPECT_EQ(texture_width(texture_names[2]), 0);
    glBindTexture(GL_TEXTURE_2D, texture_names[1]);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
}

TEST_F(GraphicsInitTest, LeavesTheFixedStateAndAStartedGame) {
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &value);
    EXPECT_EQ(value, GL_GREATER);
    GLfloat reference = 0;
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_NEAR(reference, 0.1f, 1e-6f);
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // GL clamps clear components to 0..1, so a zero sum means red, green and blue are all 0.
    EXPECT_EQ(clear[0] + clear[1] + clear[2], 0.0f);
    EXPECT_EQ(clear[3], 0.5f);
    // Neither start-up nor the queries above may have left a GL error behind.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // ASSERT stops the test here, so the lines below never dereference a null table.
    ASSERT_NE(units, nullptr);
    ASSERT_NE(path_grid, nullptr);
    EXPECT_EQ(units[0].active, 1);
    EXPECT_EQ(units[1].active, 1);
    EXPECT_EQ(frame_counter, 0);
    EXPECT_EQ(map_sx, 32);
    EXPECT_EQ(tile_grid[0], TILE_FLOOR);
    EXPECT_EQ(tile_types[TILE_BLOCK].wall_x_plus, 2);
}

// Floor pictures that cannot be textures: the brick not a power of two
// wide, the grass missing.
class OddFloorTest : public GameGlTest {
protected:
    void write_pictures() override {
        // The base pictures are written first, so that only the two floor files differ from a
        // normal start.
        GameGlTest::write_pictures();
        data.solid("bmp_floor/brickold2.bmp", 6, BRICK);
        std::filesystem::remove("bmp_floor/grass1.bmp");
    }
};

TEST_F(OddFloorTest, LeavesTexturesWithoutPicturesAndFramesStillRun) {
    EXPECT_EQ(images[0].width, 6);
    EXPECT_EQ(images[1].pixels, nullptr);
    // Neither floor picture became a texture: 6 is not a power of two, and the grass file is
    // missing.
    EXPECT_EQ(texture_width(texture_names[0]), 0);
    EXPECT_EQ(texture_width(texture_names[1]), 0);
    // rfind with position 0 matches only at the start, so the grass message must be the very first
    // line.
    EXPECT_EQ(start_messages.rfind("keldmark: cannot load bmp_floor/grass1.bmp\n", 0), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(run_frame());
    const WindowPixels window;
    // The floor is drawn without a picture: plain white.
    EXPECT_EQ(window.count(rgb(GRASS)), 0);
    // Of the 640 x 480 window, more than 50000 pixels must be pure white.
    EXPECT_GT(window.count(Rgb{255, 255, 255}), 50000);
}

}  // namespace
