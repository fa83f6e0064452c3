/*
 * Lays every built picture and the sound out on one sheet for review. make_contact_sheet turns
 * each item into a labelled panel chosen by its path prefix, adds a waveform panel last, then
 * flows the panels left to right in rows of at most 1280 pixels and copies each onto the sheet.
 * Every drawing goes through blit, which enlarges by repeating pixels and replaces see-through
 * pixels with a checkerboard or a tiled floor texture.
 */
#include "contact_sheet.h"

#include <algorithm>

#include "label_font.h"

namespace {

constexpr int SHEET_WIDTH = 1280;
constexpr int GAP = 16;
constexpr int LABEL_HEIGHT = 14;
const Rgb BACKGROUND{24, 24, 28};
const Rgb LABEL_COLOUR{230, 230, 210};

bool transparent_in_figure(Rgb c) { return c == TRANSPARENT_BLACK; }
// The title also treats TITLE_KEY as see-through; figures only pure black.
bool transparent_in_overlay(Rgb c) { return c == TRANSPARENT_BLACK || c == TITLE_KEY; }

// Squares of 8 pixels alternate: (0, 0) gives the lighter shade, (8, 0) the darker.
Rgb checker(int x, int y) { return ((x / 8 + y / 8) % 2) ? Rgb{44, 44, 54} : Rgb{64, 64, 76}; }

// First picture with that path, or null, in which case the panels skip the views needing it.
const Picture* find(const std::vector<NamedPicture>& pictures, const std::string& file) {
    for (const NamedPicture& p : pictures)
        if (p.file == file) return &p.picture;
    return nullptr;
}

// Copies src enlarged by zoom to (x, y); pixels that are see-through show
// a checkerboard or, when given, the tiled backdrop.
void blit(Picture& dst, int x, int y, const Picture& src, int zoom, bool (*see_through)(Rgb),
          const Picture* backdrop) {
    // Loops over destination pixels and reads the source at sx / zoom; the backdrop and
    // checkerboard use destination offsets, so they stay at 1x whatever the zoom.
    for (int sy = 0; sy < src.height * zoom; ++sy)
        for (int sx = 0; sx < src.width * zoom; ++sx) {
            Rgb c = src.at(sx / zoom, sy / zoom);
            if (see_through && see_through(c))
                c = backdrop ? backdrop->at(sx % backdrop->width, sy % backdrop->height) : checker(sx, sy);
            dst.put(x + sx, y + sy, c);
        }
}

// "bmp_unit/unit_mage.bmp" becomes "unit_mage"; the dot is searched only after the last slash.
std::string base_name(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Fixed layout: the 4x view at the left, the 2x view over grass at column 140, and 1x views over
// grass and bricks side by side 70 rows lower.
Picture figure_panel(const NamedPicture& item, const Picture* grass, const Picture* bricks) {
    Picture panel(208, LABEL_HEIGHT + 128, BACKGROUND);
    draw_label(panel, 0, 0, base_name(item.file), 2, LABEL_COLOUR);
    blit(panel, 0, LABEL_HEIGHT, item.picture, 4, transparent_in_figure, nullptr);
    if (grass) blit(panel, 140, LABEL_HEIGHT, item.picture, 2, transparent_in_figure, grass);
    if (grass) blit(panel, 140, LABEL_HEIGHT + 70, item.picture, 1, transparent_in_figure, grass);
    if (bricks) blit(panel, 176, LABEL_HEIGHT + 70, item.picture, 1, transparent_in_figure, bricks);
    return panel;
}

Picture floor_panel(const NamedPicture& item) {
    const int n = item.picture.width;
    // Enlarged copy, an 8-pixel gap, then a 2 x 2 tiling; for n = 64 that is 256 + 8 + 128 = 392
    // wide and 14 + 256 = 270 tall.
    Picture panel(4 * n + 8 + 2 * n, LABEL_HEIGHT + 4 * n, BACKGROUND);
    draw_label(panel, 0, 0, base_name(item.file) + " 4* and tiled 2*2", 2, LABEL_COLOUR);
    blit(panel, 0, LABEL_HEIGHT, item.picture, 4, nullptr, nullptr);
    // t % 2 picks the column and t / 2 the row of the tiling.
    for (int t = 0; t < 4; ++t)
        blit(panel, 4 * n + 8 + (t % 2) * n, LABEL_HEIGHT + (t / 2) * n, item.picture, 1, nullptr, nullptr);
    return panel;
}

Picture title_panel(const NamedPicture& item, const Picture* grass) {
    const int n = item.picture.width;
    // Both dimensions come from the picture's width.
    Picture panel(2 * n + 8, LABEL_HEIGHT + n, BACKGROUND);
    draw_label(panel, 0, 0, base_name(item.file) + " over grass and over checks", 2, LABEL_COLOUR);
    blit(panel, 0, LABEL_HEIGHT, item.picture, 1, transparent_in_overlay, grass);
    blit(panel, n + 8, LABEL_HEIGHT, item.picture, 1, transparent_in_overlay, nullptr);
    return panel;
}

Picture sound_panel(const std::vector<int16_t>& sound) {
    constexpr int W = 480, H = 120;
    Picture panel(W, LABEL_HEIGHT + H, BACKGROUND);
    // Length in tenths of a second: 26460 samples give 264600 / 22050 = 12, shown as "1.2 S".
    const int tenths = static_cast<int>(sound.size() * 10 / 22050);
    draw_label(panel, 0, 0, std::string(SOUND_FILE) + " " + std::to_string(tenths / 10) + "." +
                                std::to_string(tenths % 10) + " S", 2, LABEL_COLOUR);
    // The centre line is drawn before the empty check, so an empty sound still shows its axis.
    for (int x = 0; x < W; ++x) panel.put(x, LABEL_HEIGHT + H / 2, Rgb{70, 70, 80});
    if (sound.empty()) return panel;
    for (int x = 0; x < W; ++x) {
        // Column x covers samples a to b - 1, with at least one sample even for sounds shorter
        // than 480; with 26460 samples column 0 covers 0..54.
        const size_t a = sound.size() * x / W, b = std::max(a + 1, sound.size() * (x + 1) / W);
        // Starting at 0 makes every bar reach the centre line.
        int lo = 0, hi = 0;
        for (size_t i = a; i < b && i < sound.size(); ++i) {
            lo = std::min<int>(lo, sound[i]);
            hi = std::max<int>(hi, sound[i]);
        }
        // Full scale maps to 59 pixels, positive upward: hi = 32767 gives y0 = 74 - 58 = 16, and
        // lo = -32768 gives y1 = 74 + 59 = 133, the panel's last row.
        const int y0 = LABEL_HEIGHT + H / 2 - hi * (H / 2 - 1) / 32768;
        const int y1 = LABEL_HEIGHT + H / 2 - lo * (H / 2 - 1) / 32768;
        for (int y = y0; y <= y1; ++y) panel.put(x, y, Rgb{240, 170, 60});
    }
    return panel;
}

}  // namespace

Picture make_contact_sheet(const std::vector<NamedPicture>& pictures, const std::vector<int16_t>& sound) {
    const Picture* grass = find(pictures, "bmp_floor/grass1.bmp");
    const Picture* bricks = find(pictures, "bmp_floor/brickold2.bmp");
    std::vector<Picture> panels;
    for (const NamedPicture& item : pictures) {
        // rfind with position 0 tests whether the path starts with the prefix.
        if (item.file.rfind("bmp_floor/", 0) == 0) panels.push_back(floor_panel(item));
        else if (item.file.rfind("bmp_scr/", 0) == 0) panels.push_back(title_panel(item, grass));
        else panels.push_back(figure_panel(item, grass, bricks));
    }
    panels.push_back(sound_panel(sound));

    // Flow the panels into rows.
    struct Placed { int x, y; };
    std::vector<Placed> places;
    int x = GAP, y = GAP, row_height = 0;
    for (const Picture& p : panels) {
        // Wraps only when the panel overflows and the row already holds one; the x > GAP test
        // keeps an over-wide panel from leaving an empty row, placing it anyway.
        if (x + p.width + GAP > SHEET_WIDTH && x > GAP) {
            x = GAP;
            y += row_height + GAP;
            row_height = 0;
        }
        places.push_back({x, y});
        x += p.width + GAP;
        row_height = std::max(row_height, p.height);
    }
    // Height follows the last row placed.
    Picture sheet(SHEET_WIDTH, y + row_height + GAP, BACKGROUND);
    for (size_t i = 0; i < panels.size(); ++i) blit(sheet, places[i].x, places[i].y, panels[i], 1, nullptr, nullptr);
    return sheet;
}
