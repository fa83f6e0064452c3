#include "overlay/hud.h"

#include <cstdint>
#include <cstdio>

#include "overlay/overlay.h"
#include "overlay/picture_runs.h"
#include "overlay/text.h"
#include "summary/summary_graphs.h"
#include "world/world.h"

namespace {

constexpr int LINE_X = 40;

void text_line(int x, int y, const char* text) {
    std::snprintf(text_buffer, sizeof text_buffer, "%s", text);
    draw_text(x, y, 255, 255, 255);
}

const char* const help_lines[] = {
    "WIN32KELDMARKREZUVURAR006 HELP",
    "F1 start new game.",
    "F2-F4 different unit size.",
    "SHIFT-Dir. change view, PGDWN-PGUP zoom.",
    "Dir. move map.",
    "Space rotate with mouse.",
    "0 and backspace, move screen over last unit.",
    "Left click recruit.",
    "Right click move and attack.",
    "ESC quit.",
    "F5-F8 change speed.",
};
// Shown below the M line, or in its place where M cannot work.
const char* const help_lines_after_move[] = {
    "Tab summary, once a game is over.",
    "N board map, click it to move there.",
    "E pause half a second.",
};
const char* const window_move_line = "M move window.";

bool any_victory() { return victory_empire_0 || victory_empire_1 || victory_tie; }

void victory_line(const char* who) {
    std::snprintf(text_buffer, sizeof text_buffer, "%s VICTORY VICTORY VICTORY", who);
    draw_text(100, 280, 255, 255, 255);
}

}  // namespace

void draw_status_lines(int cursor_cx, int cursor_cy) {
    text_line(LINE_X, 420, "WIN32KELDMARKREZUVURAR006");
    text_line(LINE_X, 400, "Press H for help.");
    std::snprintf(text_buffer, sizeof text_buffer, "map_sx=%d map_sy=%d", map_sx, map_sy);
    draw_text(LINE_X, 380, 255, 255, 255);
    // Each side sees its own empire's selection and gold.
    const int own = local_empire == 1 ? 1 : 0;
    std::snprintf(text_buffer, sizeof text_buffer, "selected_unit=%d", selection_of(own));
    draw_text(LINE_X, 360, 255, 255, 255);
    // The cell under the cursor, unclamped; summed in 64 bits since the view
    // centre can be scrolled anywhere.
    std::snprintf(text_buffer, sizeof text_buffer, "map_ex=%lld map_ey=%lld",
                  static_cast<long long>(map_sx) + cursor_cx, static_cast<long long>(map_sy) + cursor_cy);
    draw_text(LINE_X, 340, 255, 255, 255);
    std::snprintf(text_buffer, sizeof text_buffer, "empire_%d_gold=%2.2f", own, units[own].gold);
    draw_text(LINE_X, 320, 255, 255, 255);
}

bool help_offers_window_move = true;

void draw_help_screen() {
    int y = 420;
    for (const char* line : help_lines) {
        text_line(LINE_X, y, line);
        y -= 20;
    }
    if (help_offers_window_move) {
        text_line(LINE_X, y, window_move_line);
        y -= 20;
    }
    for (const char* line : help_lines_after_move) {
        text_line(LINE_X, y, line);
        y -= 20;
    }
}

// Listed as runs when the pictures were loaded, the title picture is copied
// a run at a time: the same pixels as draw_image, which is left for a
// picture put in its slot since.
void draw_title_picture() {
    if (!draw_picture_runs(200, 200, TITLE_IMAGE_SLOT)) draw_image(200, 200, TITLE_IMAGE_SLOT);
}


void draw_victory_messages() {
    // Each flag has its own line, all in one place: a tie shows the three
    // one over the other.
    char who[96];
    for (int empire = 0; empire < 2; ++empire) {
        if (!(empire == 0 ? victory_empire_0 : victory_empire_1)) continue;
        std::snprintf(who, sizeof who, "Victory for empire %d. (%s)", empire, empire_side_name(empire));
        victory_line(who);
    }
    if (victory_tie) {
        std::snprintf(who, sizeof who, "Victory is a tie. (%s and %s)", empire_side_name(local_empire),
                      empire_side_name(1 - local_empire));
        victory_line(who);
    }
    if (any_victory()) {
        draw_title_picture();
        text_line(100, 260, "Press F1 to start a new game.");
        help_shown = 0;
    }
}

void draw_heads_up(int cursor_cx, int cursor_cy) {
    if (help_shown == 0) draw_status_lines(cursor_cx, cursor_cy);
    else draw_help_screen();
    if (frame_counter < TITLE_FRAMES && help_shown == 0) draw_title_picture();
    draw_victory_messages();
}
