// Start-up once the GL context is current: the pictures, the two floor
// textures, the world tables, the path grid, the map, the fixed GL state and
// the first game.
#include "assets/graphics_init.h"

#include <GL/gl.h>

#include <cstdio>

#include "assets/bmp_reader.h"
#include "assets/data_files.h"
#include "assets/image.h"
#include "overlay/hud.h"
#include "overlay/picture_runs.h"
#include "path/path_grid.h"
#include "render/gl_figures.h"
#include "render/map_cells.h"
#include "world/new_game.h"
#include "world/unit.h"
#include "world/world.h"

uint32_t texture_names[TEXTURE_NAME_COUNT];
PictureCount pictures_at_start;

namespace {

constexpr int BRICK_TEXTURE_SLOT = 0;
constexpr int GRASS_TEXTURE_SLOT = 1;

// Reads one picture into its slot. A missing or unreadable file leaves the
// slot empty and the game runs without it; the player is told on stderr.
void load_picture(const char* relative_name, int slot) {
    char path[4096];
    const bool found = find_data_file(relative_name, path, sizeof path);
    ++pictures_at_start.wanted;
    if (found && load_bmp_image(path, slot)) {
        ++pictures_at_start.loaded;
        return;
    }
    std::fprintf(stderr, "keldmark: cannot load %s\n", relative_name);
}

void load_figure(int unit_type) {
    const UnitType* type = find_unit_type(unit_type);
    if (type != nullptr) load_picture(type->figure_file, unit_type);
}

bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

// A floor picture is uploaded as a square texture of its width. It must have
// that many rows, and a power-of-two width of at least 4 (an OpenGL 1.1
// texture whose rows are read 4-byte aligned); anything else, or an empty
// slot, leaves the texture without a picture.
bool uploadable(const Image& img) {
    return img.pixels != nullptr && img.width >= 4 && power_of_two(img.width) && img.height >= img.width;
}

void upload_floor_texture(int texture_slot, int image_slot) {
    glBindTexture(GL_TEXTURE_2D, texture_names[texture_slot]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    const Image& img = images[image_slot];
    if (!uploadable(img)) return;
    glTexImage2D(GL_TEXTURE_2D, 0, 3, img.width, img.width, 0, GL_RGB, GL_UNSIGNED_BYTE, img.pixels);
}

void set_fixed_gl_state() {
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glColor3f(1.0f, 1.0f, 1.0f);
    // Blending itself stays off; the frame switches it on where it needs it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Drops the overlay pixels that nothing drew (alpha 0).
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    glEnable(GL_COLOR_MATERIAL);
}

}  // namespace

bool upload_floor_textures() {
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glGenTextures(TEXTURE_NAME_COUNT, texture_names);
    upload_floor_texture(BRICK_TEXTURE_SLOT, 0);
    upload_floor_texture(GRASS_TEXTURE_SLOT, 1);
    return true;
}

bool init_graphics() {
    // The system cursor is hidden by the platform layer, which owns the
    // window, just before it calls this; the game draws its own cursor square.
    images = new Image[image_capacity]();
    pictures_at_start = PictureCount{};
    forget_data_folders_report();

    load_picture("bmp_floor/brickold2.bmp", 0);
    load_picture("bmp_floor/grass1.bmp", 1);
    upload_floor_textures();

    load_picture("bmp_scr/intro1.bmp", TITLE_IMAGE_SLOT);
    load_picture("bmp_unit/unit_blood.bmp", CORPSE_IMAGE_SLOT);
    load_figure(UNIT_LEADER);
    for (int type = UNIT_FIRST_MONSTER; type <= UNIT_LAST_MONSTER; ++type) load_figure(type);
    load_figure(UNIT_MINE);
    // The figures' squares and the title picture's runs are listed once,
    // now that their pictures are in.
    build_figure_table();
    list_picture_runs(TITLE_IMAGE_SLOT);
    if (pictures_at_start.loaded < pictures_at_start.wanted) report_data_folders_once(stderr);

    allocate_world();
    path_grid = new PathGrid;
    path_grid->create();
    init_tile_types();
    init_map_cells();
    set_fixed_gl_state();
    new_game();
    return true;
}
