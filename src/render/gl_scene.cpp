// The OpenGL side of the scene, in immediate mode: the visible terrain
// triangles, the unit figures built of one flat square per picture pixel, and
// the projection of a point to window coordinates.
#include "render/gl_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "assets/graphics_init.h"
#include "assets/image.h"
#include "render/pools.h"
#include "world/world.h"

uint32_t texture_name(int texture_slot) {
    // A slot past the table binds no texture rather than a stray name.
    if (texture_slot < 0 || texture_slot >= TEXTURE_NAME_COUNT) return 0;
    return texture_names[texture_slot];
}

void draw_visible_triangles() {
    glEnable(GL_TEXTURE_2D);
    for (int i = 0; i < visible_triangle_count; ++i) {
        const Triangle& t = triangle_pool[visible_triangles[i]];
        glBindTexture(GL_TEXTURE_2D, texture_name(t.texture_slot));
        glBegin(GL_TRIANGLES);
        const Vertex& a = vertex_pool[t.a];
        glTexCoord2f(a.u, a.v);
        glVertex3f(a.x, a.y, a.z);
        const Vertex& b = vertex_pool[t.b];
        glTexCoord2f(b.u, b.v);
        glVertex3f(b.x, b.y, b.z);
        const Vertex& c = vertex_pool[t.c];
        glTexCoord2f(c.u, c.v);
        glVertex3f(c.x, c.y, c.z);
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

// The picture of an image slot as a figure: n columns and n rows where n is
// the picture's width. A slot outside the table or without a picture gives
// no rows; a picture less tall than wide gives only the rows it has, so
// nothing is read past its pixels.
struct FigurePicture {
    const uint8_t* pixels = nullptr;
    int n = 0;     // columns, and the figure's size in squares
    int rows = 0;  // rows that can be read
};

FigurePicture figure_picture(int slot) {
    FigurePicture f;
    if (images == nullptr || slot < 0 || slot >= image_capacity) return f;
    const Image& img = images[slot];
    if (img.pixels == nullptr || img.width <= 0 || img.height <= 0) return f;
    f.pixels = img.pixels;
    f.n = img.width;
    f.rows = std::min(img.width, img.height);
    return f;
}

// One square per pixel, centred on the pixel's place in a size-wide figure;
// the colour is set for every pixel, and black pixels draw no square.
void draw_figure_squares(const FigurePicture& f, float size) {
    const int n = f.n;
    const float nf = static_cast<float>(n);
    const float h = size / nf / 2.0;
    for (int i = 0; i < f.rows; ++i) {
        for (int j = 0; j < n; ++j) {
            glPushMatrix();
            glTranslatef(static_cast<float>(j - n / 2) * size / nf,
                         static_cast<float>(i - n / 2) * size / nf, 0.0f);
            const uint8_t* p = f.pixels + (static_cast<size_t>(i) * n + j) * 3;
            glColor3ub(p[0], p[1], p[2]);
            if (p[0] != 0 || p[1] != 0 || p[2] != 0) {
                glBegin(GL_QUADS);
                glNormal3f(0.0f, 0.0f, 1.0f);
                glVertex3f(-h, -h, 0.0f);
                glVertex3f(h, -h, 0.0f);
                glVertex3f(h, h, 0.0f);
                glVertex3f(-h, h, 0.0f);
                glEnd();
            }
            glPopMatrix();
        }
    }
}

}  // namespace

void draw_unit_figure(int slot, float size) {
    const FigurePicture f = figure_picture(slot);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    // Turn back against the view spin so the figure keeps facing the same
    // way while the view spins, then stand the picture up.
    glRotatef(view_spin, 0.0f, 0.0f, -1.0f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    if (f.rows > 0) draw_figure_squares(f, size);
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);
}

void draw_flat_figure(int slot, float size) {
    const FigurePicture f = figure_picture(slot);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    if (f.rows > 0) draw_figure_squares(f, size);
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);
}
