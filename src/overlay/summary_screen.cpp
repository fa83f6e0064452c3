/*
 * Draws the end-of-game summary into the overlay. It paints the panel and its border, the title
 * and legend, then every graph of summary_graphs, and finally the totals from the last figure row.
 * All graphs share one time axis built from the last row's frame, so their minutes line up. Every
 * piece of text is first formatted into text_buffer and then drawn, so each snprintf must come
 * just before the call that draws it. The small label font is used for axis values and legends,
 * and the 8-pixel HUD font for the title and totals.
 */
#include "overlay/summary_screen.h"

#include <cstdio>
#include <initializer_list>

#include "overlay/overlay.h"
#include "overlay/text.h"
#include "summary/game_figures.h"
#include "summary/summary_graphs.h"

namespace {

// Length in pixels of the tick marks on both axes.
constexpr int TICK = 3;

void line(int x1, int y1, int x2, int y2, SummaryColour c) { draw_line(x1, y1, x2, y2, c.red, c.green, c.blue); }

// The label font's capitals fill rows y - 1 to y - 5: centred on y - 3.
void label(int x, int y, SummaryColour c) { draw_label_text(x, y, c.red, c.green, c.blue); }
// label_text_width measures text_buffer, so the text must already be formatted when these are
// called.
void label_right_aligned(int right, int y, SummaryColour c) { label(right - label_text_width(), y, c); }
void label_centred(int centre, int y, SummaryColour c) { label(centre - label_text_width() / 2, y, c); }
void hud_line(int x, int y, SummaryColour c) { draw_text(x, y, c.red, c.green, c.blue); }

void fill(const SummaryRect& r, SummaryColour c) {
    // One horizontal line per row, from r.y to r.y + height - 1; a height of 0 draws nothing.
    for (int y = r.y; y < r.y + r.height; ++y) line(r.x, y, r.x + r.width - 1, y, c);
}

void frame_around(const SummaryRect& r, SummaryColour c) {
    const int right = r.x + r.width - 1;
    const int top = r.y + r.height - 1;
    line(r.x, r.y, right, r.y, c);
    line(r.x, top, right, top, c);
    line(r.x, r.y, r.x, top, c);
    line(right, r.y, right, top, c);
}

void draw_title_and_legend() {
    const SummaryRect& page = summary_panel;
    std::snprintf(text_buffer, sizeof text_buffer, "How the game went");
    hud_line(page.x + 12, SUMMARY_TITLE_Y, SUMMARY_INK);
    std::snprintf(text_buffer, sizeof text_buffer, "Tab hides it.");
    // "Tab hides it." is 13 characters of 8 pixels each, so this right-aligns it 12 pixels in from
    // the panel's right edge.
    hud_line(page.x + page.width - 12 - 8 * 13, SUMMARY_TITLE_Y, SUMMARY_INK);
    int x = page.x + 12;
    const int y = SUMMARY_LEGEND_Y;
    for (int e = 0; e < FIGURE_EMPIRES; ++e) {
        // The sample line sits at y - 3, level with the middle of the label's capitals.
        line(x, y - 3, x + SUMMARY_LEGEND_LINE, y - 3, summary_empire_colour(e));
        std::snprintf(text_buffer, sizeof text_buffer, "empire %d (%s)", e, empire_side_name(e));
        label(x + SUMMARY_LEGEND_LINE + 4, y, SUMMARY_INK);
        x += SUMMARY_LEGEND_STEP;
    }
    // The mines entry follows the last empire, one step further right.
    line(x, y - 3, x + SUMMARY_LEGEND_LINE, y - 3, SUMMARY_MINES_COLOUR);
    std::snprintf(text_buffer, sizeof text_buffer, "gold in the mines");
    label(x + SUMMARY_LEGEND_LINE + 4, y, SUMMARY_INK);
}

// The axes, 0, half and the top of the values on the left, minutes below.
void draw_axes(const SummaryGraph& g, double maximum, const TimeAxis& axis) {
    const SummaryRect& p = g.plot;
    line(p.x - 1, p.y - 1, p.x + p.width, p.y - 1, SUMMARY_AXIS);
    line(p.x - 1, p.y - 1, p.x - 1, p.y + p.height, SUMMARY_AXIS);
    char text[32];
    for (double value : {0.0, maximum / 2, maximum}) {
        const int y = plot_y(p, maximum, value);
        line(p.x - 1 - TICK, y, p.x - 1, y, SUMMARY_AXIS);
        format_axis_value(value, text, sizeof text);
        std::snprintf(text_buffer, sizeof text_buffer, "%s", text);
        // Raising the label by 3 centres its capitals on the tick; its right end stays 2 pixels
        // left of the tick's outer end.
        label_right_aligned(p.x - TICK - 3, y + 3, SUMMARY_INK);
    }
    for (int minute = 0; minute <= axis.minutes; minute += axis.step) {
        const int x = plot_x(p, axis, minute * FRAMES_PER_MINUTE);
        line(x, p.y - 1, x, p.y - 1 - TICK, SUMMARY_AXIS);
        // Only the last tick gets " min": with minutes 10 and step 5 the ticks are 0, 5 and 10,
        // and only at 10 does 10 + 5 pass 10.
        std::snprintf(text_buffer, sizeof text_buffer, minute + axis.step > axis.minutes ? "%d min" : "%d", minute);
        label_centred(x, p.y - 6, SUMMARY_INK);
    }
}

void draw_series(const GameFigures& f, const SummaryGraph& g, double maximum, const TimeAxis& axis, int series) {
    const SummaryColour c = series_colour(g.figure, series);
    int last_x = 0, last_y = 0;
    for (int k = 0; k < f.count; ++k) {
        const FigureRow& row = f.rows[k];
        const int x = plot_x(g.plot, axis, row.frame);
        const int y = plot_y(g.plot, maximum, figure_value(row, g.figure, series));
        // The first point has no predecessor, so it is a single pixel; each later point is joined
        // to the one before. With no rows nothing is drawn.
        if (k == 0) plot_pixel(x, y, c.red, c.green, c.blue);
        else line(last_x, last_y, x, y, c);
        last_x = x;
        last_y = y;
    }
}

void draw_graph(const GameFigures& f, const SummaryGraph& g, const TimeAxis& axis) {
    std::snprintf(text_buffer, sizeof text_buffer, "%s", g.title);
    label(g.plot.x, g.cell.y + g.cell.height - 3, SUMMARY_INK);
    // Axes and every series use this one maximum, so the ticks and curves share a scale.
    const double maximum = nice_maximum(largest_value(f, g.figure));
    draw_axes(g, maximum, axis);
    for (int s = 0; s < series_count(g.figure); ++s) draw_series(f, g, maximum, axis, s);
}

// The figures of the last row, one line each, in the 8-pixel font.
void draw_totals(const GameFigures& f) {
    const SummaryRect& cell = summary_totals_cell;
    const int x = cell.x + 8;
    const int columns[FIGURE_EMPIRES] = {cell.x + 118, cell.x + 208};
    // Lines go downwards from just under the cell's top, 15 pixels apart.
    int y = cell.y + cell.height - 2;
    if (f.count == 0) {
        std::snprintf(text_buffer, sizeof text_buffer, "No figures yet.");
        hud_line(x, y, SUMMARY_INK);
        return;
    }
    const FigureRow& last = f.rows[f.count - 1];
    // Example: frame 4530 gives 75 seconds and prints "After 1:15".
    const int seconds = last.frame / 60;
    std::snprintf(text_buffer, sizeof text_buffer, "After %d:%02d", seconds / 60, seconds % 60);
    hud_line(x, y, SUMMARY_INK);
    y -= 15;
    for (int e = 0; e < FIGURE_EMPIRES; ++e) {
        std::snprintf(text_buffer, sizeof text_buffer, "empire %d", e);
        hud_line(columns[e], y, summary_empire_colour(e));
    }
    // rows and names are parallel: names[r] labels the figure rows[r].
    static const SummaryFigure rows[] = {FIGURE_GOLD, FIGURE_LIVING, FIGURE_RECRUITED, FIGURE_LOST};
    static const char* const names[] = {"gold", "living", "recruited", "lost"};
    for (int r = 0; r < 4; ++r) {
        y -= 15;
        std::snprintf(text_buffer, sizeof text_buffer, "%s", names[r]);
        hud_line(x, y, SUMMARY_INK);
        for (int e = 0; e < FIGURE_EMPIRES; ++e) {
            // format_axis_value writes straight into text_buffer, ready for hud_line.
            format_axis_value(figure_value(last, rows[r], e), text_buffer, sizeof text_buffer);
            hud_line(columns[e], y, SUMMARY_INK);
        }
    }
    y -= 15;
    std::snprintf(text_buffer, sizeof text_buffer, "in the mines");
    hud_line(x, y, SUMMARY_INK);
    format_axis_value(last.mines_gold, text_buffer, sizeof text_buffer);
    // The mines figure is a single value, placed in the first empire's column.
    hud_line(columns[0], y, SUMMARY_INK);
}

}  // namespace

void draw_summary_screen(const GameFigures& figures) {
    fill(summary_panel, SUMMARY_BACKGROUND);
    frame_around(summary_panel, SUMMARY_AXIS);
    draw_title_and_legend();
    // With no rows yet, the axis is built for frame 0.
    const TimeAxis axis = time_axis(figures.count > 0 ? figures.rows[figures.count - 1].frame : 0);
    for (const SummaryGraph& g : summary_graphs) draw_graph(figures, g, axis);
    draw_totals(figures);
}
