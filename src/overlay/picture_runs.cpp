/*
 * Lists a picture once as horizontal runs of its shown pixels and then draws it by copying those
 * runs into the overlay. list_picture_runs walks each row of the slot's RGB pixels and skips the
 * pixels draw_image leaves out. Each unbroken stretch of shown pixels becomes a Run, and its
 * colours are appended to one shared buffer as RGBA with alpha 255. draw_picture_runs uses the
 * single file-level `listed`, so list_picture_runs must run first. It draws only while the slot
 * still holds the same pixel pointer and size, and it clips each run to the screen before a
 * memcpy.
 */
#include "overlay/picture_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/image.h"
#include "world/world.h"

namespace {

struct Run {
    int32_t row, first_col, length;
    size_t colours;  // offset of the run's first RGBA pixel in listed.colours
};

struct ListedPicture {
    int slot = -1;
    const uint8_t* pixels = nullptr;  // the picture listed, to know it again
    int32_t width = 0, height = 0;
    std::vector<Run> runs;
    std::vector<uint8_t> colours;
};
ListedPicture listed;

// The pixels draw_image leaves out.
bool transparent(const uint8_t* p) {
    return (p[0] == 255 && p[1] == 0 && p[2] == 246) || (p[0] == 0 && p[1] == 0 && p[2] == 0);
}

}  // namespace

void list_picture_runs(int slot) {
    // Resetting first means every early return leaves slot at -1, so draw_picture_runs refuses
    // until a listing completes.
    listed = ListedPicture{};
    if (images == nullptr || slot < 0 || slot >= image_capacity) return;
    const Image& image = images[slot];
    if (image.pixels == nullptr || image.width <= 0) return;
    const int64_t n = image.width;
    // As draw_image: rows of width pixels, never past the picture's end.
    const int64_t rows = std::min<int64_t>(n, image.height);
    for (int64_t i = 0; i < rows; ++i) {
        // Source rows are RGB, 3 bytes per pixel, width pixels apart.
        const uint8_t* row = image.pixels + i * n * 3;
        for (int64_t j = 0; j < n;) {
            if (transparent(row + j * 3)) {
                ++j;
                continue;
            }
            // run.colours is the byte offset where this run's colours begin; each pixel then
            // appends 4 bytes.
            Run run{int32_t(i), int32_t(j), 0, listed.colours.size()};
            for (; j < n && !transparent(row + j * 3); ++j, ++run.length) {
                const uint8_t* p = row + j * 3;
                listed.colours.insert(listed.colours.end(), {p[0], p[1], p[2], 255});
            }
            listed.runs.push_back(run);
        }
    }
    listed.slot = slot;
    listed.pixels = image.pixels;
    listed.width = image.width;
    listed.height = image.height;
}

bool draw_picture_runs(int x, int y, int slot) {
    if (overlay == nullptr || images == nullptr || listed.slot < 0 || slot != listed.slot || slot >= image_capacity)
        return false;
    const Image& image = images[slot];
    // A reloaded or resized picture in the same slot changes the pointer or size, so the stale
    // listing is not drawn.
    if (image.pixels != listed.pixels || image.width != listed.width || image.height != listed.height) return false;
    const int64_t width = screen_width, height = screen_height;
    for (const Run& run : listed.runs) {
        const int64_t oy = int64_t(y) + run.row;
        if (oy < 0 || oy >= height) continue;
        const int64_t start = int64_t(x) + run.first_col;
        // Clipping example: x = -5, first_col 2, length 10 gives start -3, first 0 and end 7, so 7
        // pixels are copied, starting 3 pixels (12 bytes) into the run's colours.
        const int64_t first = std::max<int64_t>(start, 0);
        const int64_t end = std::min<int64_t>(start + run.length, width);
        if (first >= end) continue;
        // The overlay holds 4 bytes per pixel in rows of screen_width pixels.
        std::memcpy(overlay + (oy * width + first) * 4, listed.colours.data() + run.colours + (first - start) * 4,
                    size_t(end - first) * 4);
    }
    return true;
}
