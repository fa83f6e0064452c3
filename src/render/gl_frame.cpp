// One frame of the game: pacing, the window key, the scene with its units,
// the rules, the cursor square, the heads-up text and the overlay. Drawing
// draws no random numbers and changes no rule state, so the rules run in
// exactly the order and with exactly the draws of a headless frame.
#include "render/frame.h"
#include "render/frame_steps.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "overlay/board_map.h"
#include "overlay/gl_overlay_transfer.h"
#include "overlay/hud.h"
#include "overlay/overlay.h"
#include "overlay/summary_screen.h"
#include "overlay/text.h"
#include "render/gl_figures.h"
#include "render/gl_scene.h"
#include "render/pools.h"
#include "render/terrain.h"
#include "render/unit_marks.h"
#include "platform/game_frame.h"
#include "platform/local_input.h"
#include "sim/frame_rules.h"
#include "summary/game_figures.h"
#include "world/world.h"

namespace {

constexpr int VIEW_RADIUS = 20;

char notice[2][96];
char banner[16];
constexpr int BANNER_SCALE = 6;

// Each line of the notice wrapped to keep a margin of 40 pixels on both
// sides: a long line takes a second row below it.
void draw_notice() {
    if (banner[0] != '\0') {
        std::snprintf(text_buffer, sizeof text_buffer, "%s", banner);
        const int width = int(std::strlen(banner)) * 8 * BANNER_SCALE;
        draw_large_text((640 - width) / 2, 200, BANNER_SCALE, 255, 255, 0);
    }
    constexpr int LEFT = 40, TOP = 60, ROW = 16;
    int y = TOP;
    for (int line = 0; line < 2; ++line) {
        if (notice[line][0] == '\0') {
            y -= ROW;
            continue;
        }
        std::snprintf(text_buffer, sizeof text_buffer, "%s", notice[line]);
        y -= ROW * draw_text_wrapped(LEFT, y, screen_width - LEFT, ROW, 255, 255, 255);
    }
}

char corner_line[96];

void draw_corner_line() {
    if (corner_line[0] == '\0') return;
    std::snprintf(text_buffer, sizeof text_buffer, "%s", corner_line);
    const int width = 8 * int(std::strlen(text_buffer));
    draw_text(screen_width - 8 - width, 20, 255, 255, 255);
}

}  // namespace

void set_frame_corner_line(const char* line) {
    std::snprintf(corner_line, sizeof corner_line, "%s", line != nullptr ? line : "");
}

void set_frame_notice(const char* line1, const char* line2) {
    std::snprintf(notice[0], sizeof notice[0], "%s", line1 != nullptr ? line1 : "");
    std::snprintf(notice[1], sizeof notice[1], "%s", line2 != nullptr ? line2 : "");
}

void set_frame_banner(const char* text) {
    std::snprintf(banner, sizeof banner, "%s", text != nullptr ? text : "");
}

void clear_frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    clear_overlay();
}

void apply_camera() {
    glTranslatef(0.0f, 0.0f, view_zoom);
    glRotatef(view_tilt, 1.0f, 0.0f, 0.0f);
    glRotatef(view_turn, 0.0f, 1.0f, 0.0f);
    glRotatef(view_spin, 0.0f, 0.0f, 0.5f);
}

void draw_terrain() {
    vertex_count = 0;
    triangle_count = 0;
    visible_triangle_count = 0;
    visible_unit_count = 0;
    build_terrain(0, map_sx, map_sy, VIEW_RADIUS);
    cull_triangles();
    collect_visible_units();
    glEnable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    draw_visible_triangles();
    glDisable(GL_BLEND);
}

// Each unit near the view centre: its figure (a corpse lies flat, lowered to
// just above the ground) and, in the overlay at its projected point, its
// label, health bar, flag, mine gold and hit points. Nothing else draws in
// 3D in between, so the figures gather in one batch and go to GL together.
void draw_units() {
    begin_figure_batch();
    for (int k = 0; k < visible_unit_count; ++k) {
        const int u = visible_units[k];
        const Unit& unit = units[u];
        if (unit.active != 1) continue;
        glPushMatrix();
        glTranslatef(unit.map_x - map_sx + 0.5, unit.map_y - map_sy + 0.5, unit_scale / 2.0);
        project_point(0.0f, 0.0f, 0.0f);
        const Vertex& projected = vertex_pool[vertex_capacity - 1];
        const int sx = window_pixel(projected.screen_x);
        const int sy = window_pixel(projected.screen_y);
        draw_unit_label(u, sx, sy);
        if (unit.dead == 0) {
            draw_unit_figure(unit.unit_type, unit_scale);
        } else {
            glTranslatef(0.0f, 0.0f, -unit_scale / 2.1);
            draw_flat_figure(CORPSE_IMAGE_SLOT, unit_scale);
        }
        draw_unit_marks(unit, sx, sy);
        glPopMatrix();
    }
    end_figure_batch();
}

// The red square 0.1 above the cell under the pointer. The frame's input
// finds the cursor cell before the rules run; the square is drawn here,
// after them, which lights the same pixels: the model-view matrix is still
// the frame's camera, nothing else draws in 3D after it, and the rules
// neither draw nor change the GL state.
void draw_cursor_square() {
    glTranslatef(static_cast<float>(cursor_cx), static_cast<float>(cursor_cy), 0.0f);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBindTexture(GL_TEXTURE_2D, texture_name(cursor_texture_slot));
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.1f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.1f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, 1.0f, 0.1f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(0.0f, 1.0f, 0.1f);
    glEnd();
}

void draw_overlay() {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    draw_heads_up(cursor_cx, cursor_cy);
    draw_board_map();
    // Only when asked for (Tab), so every other frame stays as it was.
    if (summary_shown) draw_summary_screen(game_figures());
    draw_notice();
    draw_corner_line();
    transfer_overlay();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void draw_still_frame() {
    clear_frame();
    apply_camera();
    draw_terrain();
    draw_units();
    draw_cursor_square();
    draw_overlay();
}

void draw_progress_frame(const char* line, uint32_t done, uint32_t total) {
    constexpr int LEFT = 100, RIGHT = 540, BOTTOM = 220, TOP = 236;
    clear_frame();
    std::snprintf(text_buffer, sizeof text_buffer, "%s", line);
    draw_text(LEFT, TOP + 20, 255, 255, 255);
    for (int y : {BOTTOM, TOP}) draw_line(LEFT, y, RIGHT, y, 255, 255, 255);
    for (int x : {LEFT, RIGHT}) draw_line(x, BOTTOM, x, TOP, 255, 255, 255);
    const int filled = total == 0 ? 0 : int(int64_t(RIGHT - LEFT - 4) * done / total);
    for (int y = BOTTOM + 2; y <= TOP - 2; ++y)
        if (filled > 0) draw_line(LEFT + 2, y, LEFT + 2 + filled, y, 0, 255, 0);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    transfer_overlay();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

bool run_frame() {
    pace_frame();
    follow_window_key();

    clear_frame();
    apply_camera();

    draw_terrain();
    draw_units();

    // The player's input and orders, then frame counter, wandering, update
    // slice, the orders, victory count, income, mines and the computer's
    // rules; then the jump and help keys.
    play_frame();
    draw_cursor_square();

    draw_overlay();
    return true;
}
