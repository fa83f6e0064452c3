// Unit figures: the squares of each figure picture listed once at load time,
// and drawn with the corners placed on the processor exactly as the GL
// matrix stack would place them square by square.
#include "render/gl_figures.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "assets/image.h"
#include "world/unit.h"

// The corner sums below must round step by step, as GL's own sums do:
// no fused multiply-add. The build turns contraction off for every target,
// after any flags a user adds; the pragma keeps clang from contracting here
// even if this file is ever compiled on its own.
#ifdef __clang__
#pragma clang fp contract(off)
#endif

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

// One non-black pixel: its column and row counted from the figure's centre
// (j - n/2, i - n/2) and its colour as GL makes floats of glColor3ub.
struct FigureSquare {
    int32_t column, row;
    float red, green, blue;
};

// The figure of one image slot, as listed from the picture it was built from.
struct FigureEntry {
    bool listed = false;
    int32_t width = 0, height = 0;
    size_t picture_first = 0;         // the picture's bytes as listed, in figure_pictures
    size_t picture_bytes = 0;
    int32_t first = 0, count = 0;     // its squares in figure_squares
    uint8_t last[3] = {0, 0, 0};      // colour of the last pixel visited
};

// Unit types are codes below 256, and so are the slots of their figures.
constexpr int FIGURE_SLOTS = 256;
FigureEntry figure_entries[FIGURE_SLOTS];
FigureSquare* figure_squares = nullptr;
// A copy of each listed picture: a picture changed since it was listed
// (tests do that) is drawn from what it is now.
uint8_t* figure_pictures = nullptr;

// Squares placed and not yet sent to GL. Within a batch the figures of a
// whole frame gather here and go in as few draws as clipping allows; a full
// buffer is sent and the next square starts it again, in the same order.
constexpr int BATCH_SQUARES = 8192;
struct CornerVertex {
    float x, y, z, w;      // clip coordinates
    float r, g, b, a;
};
CornerVertex corner_vertices[BATCH_SQUARES * 4];
int placed_squares = 0;
bool batching = false;

float colour_float(uint8_t c) { return static_cast<float>(c) / 255.0f; }

bool is_figure_slot(int slot) {
    if (slot == CORPSE_IMAGE_SLOT) return true;
    for (int k = 0; k < unit_type_count; ++k)
        if (unit_types[k].code == slot) return true;
    return false;
}

const FigureEntry* listed_figure(int slot) {
    if (slot < 0 || slot >= FIGURE_SLOTS || slot >= image_capacity || images == nullptr) return nullptr;
    const FigureEntry& e = figure_entries[slot];
    const Image& img = images[slot];
    if (!e.listed || img.pixels == nullptr || e.width != img.width || e.height != img.height ||
        std::memcmp(img.pixels, figure_pictures + e.picture_first, e.picture_bytes) != 0)
        return nullptr;
    return &e;
}

// A 4 x 4 GL matrix, column by column.
using Matrix = float[16];

// What GL computes for one square: glTranslatef(tx, ty, 0) on the
// model-view matrix mv (the last column becomes mv * (tx, ty, 0, 1), summed
// left to right), then the projection pr times that matrix for its last
// column; the first three columns (pm) are the same for every square. The
// corner (x, y, 0, 1) is then transformed row by row, summed left to right.
void place_square(const Matrix mv, const Matrix pr, const float pm[3][4], float tx, float ty, float h,
                  const FigureSquare& s, CornerVertex* out) {
    float t[4];
    for (int r = 0; r < 4; ++r) t[r] = ((mv[r] * tx + mv[4 + r] * ty) + mv[8 + r] * 0.0f) + mv[12 + r];
    float pt[4];
    for (int r = 0; r < 4; ++r) pt[r] = ((pr[r] * t[0] + pr[4 + r] * t[1]) + pr[8 + r] * t[2]) + pr[12 + r] * t[3];
    const float corner_x[4] = {-h, h, h, -h};
    const float corner_y[4] = {-h, -h, h, h};
    for (int k = 0; k < 4; ++k) {
        float clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = ((pm[0][r] * corner_x[k] + pm[1][r] * corner_y[k]) + pm[2][r] * 0.0f) + pt[r] * 1.0f;
        out[k] = {clip[0], clip[1], clip[2], clip[3], s.red, s.green, s.blue, 1.0f};
    }
}

// Whether a placed square lies wholly inside the view volume, so that GL
// needs to clip none of its corners.
bool needs_no_clipping(const CornerVertex* corners) {
    for (int k = 0; k < 4; ++k) {
        const CornerVertex& v = corners[k];
        if (!(v.w > 0.0f && std::fabs(v.x) < v.w && std::fabs(v.y) < v.w && std::fabs(v.z) < v.w)) return false;
    }
    return true;
}

// Whether a placed square lies wholly beyond one plane of the view volume
// (every corner strictly outside it): then no point of it is inside, and GL
// draws no pixel of it on any path.
bool wholly_outside(const CornerVertex* corners) {
    bool beyond[6] = {true, true, true, true, true, true};
    for (int k = 0; k < 4; ++k) {
        const CornerVertex& v = corners[k];
        beyond[0] = beyond[0] && v.x > v.w;
        beyond[1] = beyond[1] && v.x < -v.w;
        beyond[2] = beyond[2] && v.y > v.w;
        beyond[3] = beyond[3] && v.y < -v.w;
        beyond[4] = beyond[4] && v.z > v.w;
        beyond[5] = beyond[5] && v.z < -v.w;
    }
    return beyond[0] || beyond[1] || beyond[2] || beyond[3] || beyond[4] || beyond[5];
}

// Draws the first `count` placed squares in order. A draw in which GL must
// clip some primitive takes its clipping path for all of them, and that path
// rounds window coordinates apart from the plain one; so the squares that
// need no clipping go in runs, and each square that does goes alone, as it
// would square by square. A square wholly outside the view is not drawn at
// all: it would light nothing, and a figure beside the window has hundreds.
void draw_placed_squares(int count) {
    int run = 0;
    for (int q = 0; q < count; ++q) {
        const CornerVertex* corners = &corner_vertices[q * 4];
        if (needs_no_clipping(corners)) continue;
        if (q > run) glDrawArrays(GL_QUADS, run * 4, (q - run) * 4);
        if (!wholly_outside(corners)) glDrawArrays(GL_QUADS, q * 4, 4);
        run = q + 1;
    }
    if (count > run) glDrawArrays(GL_QUADS, run * 4, (count - run) * 4);
}

// Sends the placed squares with identity matrices (their corners are clip
// coordinates already) and texturing off, then leaves the GL state and the
// current colour as they were.
void send_placed_squares() {
    if (placed_squares == 0) return;
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    const bool textured = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    if (textured) glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glNormal3f(0.0f, 0.0f, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(4, GL_FLOAT, sizeof(CornerVertex), &corner_vertices[0].x);
    glColorPointer(4, GL_FLOAT, sizeof(CornerVertex), &corner_vertices[0].r);
    draw_placed_squares(placed_squares);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (textured) glEnable(GL_TEXTURE_2D);
    glColor4fv(colour);
    placed_squares = 0;
}

void place_listed_squares(const FigureEntry& e, float size) {
    const int n = e.width;
    const float nf = static_cast<float>(n);
    const float h = size / nf / 2.0;
    Matrix mv, pr;
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    float pm[3][4];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            pm[c][r] = ((pr[r] * mv[c * 4] + pr[4 + r] * mv[c * 4 + 1]) + pr[8 + r] * mv[c * 4 + 2]) +
                       pr[12 + r] * mv[c * 4 + 3];
    const FigureSquare* squares = figure_squares + e.first;
    for (int k = 0; k < e.count; ++k) {
        if (placed_squares == BATCH_SQUARES) send_placed_squares();
        const FigureSquare& s = squares[k];
        const float tx = static_cast<float>(s.column) * size / nf;
        const float ty = static_cast<float>(s.row) * size / nf;
        place_square(mv, pr, pm, tx, ty, h, s, &corner_vertices[placed_squares * 4]);
        ++placed_squares;
    }
}

}  // namespace

void build_figure_table() {
    delete[] figure_squares;
    figure_squares = nullptr;
    delete[] figure_pictures;
    figure_pictures = nullptr;
    for (FigureEntry& e : figure_entries) e = FigureEntry{};

    size_t total = 0, total_bytes = 0;
    for (int slot = 0; slot < FIGURE_SLOTS; ++slot) {
        if (!is_figure_slot(slot)) continue;
        const FigurePicture f = figure_picture(slot);
        const size_t pixels = static_cast<size_t>(f.rows) * static_cast<size_t>(f.n);
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* p = f.pixels + i * 3;
            total += (p[0] | p[1] | p[2]) != 0;
        }
        total_bytes += pixels * 3;
    }
    // Pictures too big to count squares in an int32 stay unlisted and are
    // drawn the literal way.
    if (total > static_cast<size_t>(INT32_MAX)) return;
    figure_squares = new FigureSquare[std::max<size_t>(total, 1)];
    figure_pictures = new uint8_t[std::max<size_t>(total_bytes, 1)];
    size_t next_byte = 0;

    int next = 0;
    for (int slot = 0; slot < FIGURE_SLOTS; ++slot) {
        if (!is_figure_slot(slot)) continue;
        const FigurePicture f = figure_picture(slot);
        if (f.rows == 0) continue;
        FigureEntry& e = figure_entries[slot];
        e.listed = true;
        e.width = images[slot].width;
        e.height = images[slot].height;
        e.picture_first = next_byte;
        e.picture_bytes = static_cast<size_t>(f.rows) * f.n * 3;
        std::memcpy(figure_pictures + next_byte, f.pixels, e.picture_bytes);
        next_byte += e.picture_bytes;
        e.first = next;
        for (int i = 0; i < f.rows; ++i) {
            for (int j = 0; j < f.n; ++j) {
                const uint8_t* p = f.pixels + (static_cast<size_t>(i) * f.n + j) * 3;
                if ((p[0] | p[1] | p[2]) == 0) continue;
                figure_squares[next++] = {j - f.n / 2, i - f.n / 2, colour_float(p[0]), colour_float(p[1]),
                                          colour_float(p[2])};
            }
        }
        e.count = next - e.first;
        const uint8_t* last = f.pixels + (static_cast<size_t>(f.rows - 1) * f.n + f.n - 1) * 3;
        std::copy(last, last + 3, e.last);
    }
}

bool figure_listed(int slot) { return listed_figure(slot) != nullptr; }

void draw_figure_squares(int slot, float size) {
    const FigureEntry* e = listed_figure(slot);
    if (e == nullptr) {
        // The figures placed before it go first.
        send_placed_squares();
        draw_figure_squares_literal(slot, size);
        return;
    }
    place_listed_squares(*e, size);
    if (!batching) send_placed_squares();
    glColor3ub(e->last[0], e->last[1], e->last[2]);
}

void begin_figure_batch() { batching = true; }

void end_figure_batch() {
    send_placed_squares();
    batching = false;
}

// One square per pixel, centred on the pixel's place in a size-wide figure;
// the colour is set for every pixel, and black pixels draw no square.
void draw_figure_squares_literal(int slot, float size) {
    const FigurePicture f = figure_picture(slot);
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
