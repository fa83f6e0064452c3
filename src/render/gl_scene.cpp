// The OpenGL side of the scene: the visible terrain triangles, the unit
// figures built of one flat square per picture pixel (gl_figures.cpp), and
// the projection of a point to window coordinates.
#include "render/gl_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "assets/graphics_init.h"
#include "render/gl_figures.h"
#include "render/pools.h"
#include "world/world.h"

uint32_t texture_name(int texture_slot) {
    // A slot past the table binds no texture rather than a stray name.
    if (texture_slot < 0 || texture_slot >= TEXTURE_NAME_COUNT) return 0;
    return texture_names[texture_slot];
}

namespace {

bool literal_drawing = false;

void send_corner(const Vertex& w) {
    glTexCoord2f(w.u, w.v);
    glVertex3f(w.x, w.y, w.z);
}

void send_triangle(const Triangle& t) {
    send_corner(vertex_pool[t.a]);
    send_corner(vertex_pool[t.b]);
    send_corner(vertex_pool[t.c]);
}

}  // namespace

void use_literal_drawing(bool literal) { literal_drawing = literal; }

// Consecutive triangles with the same texture go in one bind and one
// begin/end: the same corners in the same order light the same pixels.
void draw_visible_triangles() {
    if (literal_drawing) {
        draw_visible_triangles_literal();
        return;
    }
    glEnable(GL_TEXTURE_2D);
    // The floor textures carry no alpha and the colour is opaque white, so
    // blending would write each textured pixel unchanged: it is switched off
    // for the terrain, which spares reading the colour buffer back.
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    const bool blend_was_on = glIsEnabled(GL_BLEND) == GL_TRUE;
    const bool skip_blend = blend_was_on && colour[3] == 1.0f;
    if (skip_blend) glDisable(GL_BLEND);
    int i = 0;
    while (i < visible_triangle_count) {
        const int slot = triangle_pool[visible_triangles[i]].texture_slot;
        glBindTexture(GL_TEXTURE_2D, texture_name(slot));
        glBegin(GL_TRIANGLES);
        for (; i < visible_triangle_count && triangle_pool[visible_triangles[i]].texture_slot == slot; ++i)
            send_triangle(triangle_pool[visible_triangles[i]]);
        glEnd();
    }
    if (skip_blend) glEnable(GL_BLEND);
}

void draw_visible_triangles_literal() {
    glEnable(GL_TEXTURE_2D);
    for (int i = 0; i < visible_triangle_count; ++i) {
        const Triangle& t = triangle_pool[visible_triangles[i]];
        glBindTexture(GL_TEXTURE_2D, texture_name(t.texture_slot));
        glBegin(GL_TRIANGLES);
        send_triangle(t);
        glEnd();
    }
}

void project_point(float x, float y, float z) {
    GLint viewport[4];
    GLdouble modelview[16];
    GLdouble projection[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    // A failed projection (point at the eye's plane) leaves these at 0.
    GLdouble wx = 0.0, wy = 0.0, wz = 0.0;
    gluProject(x, y, z, modelview, projection, viewport, &wx, &wy, &wz);
    Vertex& scratch = vertex_pool[vertex_capacity - 1];
    scratch.screen_x = static_cast<float>(wx);
    scratch.screen_y = static_cast<float>(wy);
    scratch.screen_z = static_cast<float>(wz);
}

namespace {

void draw_squares(int slot, float size) {
    if (literal_drawing)
        draw_figure_squares_literal(slot, size);
    else
        draw_figure_squares(slot, size);
}

}  // namespace

void draw_unit_figure(int slot, float size) {
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    // Turn back against the view spin so the figure keeps facing the same
    // way while the view spins, then stand the picture up.
    glRotatef(view_spin, 0.0f, 0.0f, -1.0f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    draw_squares(slot, size);
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);
}

void draw_flat_figure(int slot, float size) {
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    draw_squares(slot, size);
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);
}
