/*
 * Writes the game's figures to a file, chosen by the path's ending. An SVG redraws the window's
 * summary page; a CSV has one row per sample. The SVG is built from the shared layout
 * (summary_panel, summary_graphs, summary_totals_cell) in the page's y-up units, and every drawing
 * helper passes y through svg_y, so callers stay in page units. Each graph scales x by one time
 * axis fitted to the last sample's frame, and y by a rounded maximum of its own figure.
 * write_summary_file opens the file, picks the writer and turns any stdio failure into an error
 * message.
 */
#include "summary_files.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "summary/game_figures.h"
#include "summary/summary_graphs.h"

namespace {

constexpr int PAGE_HEIGHT = 480;

// The summary's page has y upwards, like the overlay; SVG has it downwards.
double svg_y(double y) { return PAGE_HEIGHT - y; }

// Indexed by g.figure, so its order has to follow the figure numbering.
const char* const FIGURE_NAMES[] = {"gold", "living", "recruited", "lost", "mines_gold"};

bool ends_with(const char* text, const char* ending) {
    const size_t n = std::strlen(text), m = std::strlen(ending);
    // Compares without case, so "GAME.SVG" matches ".svg"; a text shorter than the ending never
    // matches.
    return n >= m && strcasecmp(text + n - m, ending) == 0;
}

void colour(std::FILE* out, SummaryColour c) { std::fprintf(out, "rgb(%d,%d,%d)", c.red, c.green, c.blue); }

// Text as the window draws it: the 8-pixel font's lines are given by the top
// of their cell (baseline 10 below), the label font's by the row 5 above
// its baseline.
enum class Font { hud, label };
void text(std::FILE* out, Font font, double x, double y, const char* anchor, SummaryColour c, const char* what) {
    // The baseline is found in page units and flipped afterwards: a HUD line at y 200 gets
    // baseline 190, which is SVG y 290.
    const double baseline = font == Font::hud ? y - 10 : y - 5;
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%d\" text-anchor=\"%s\" fill=\"", x, svg_y(baseline),
                 font == Font::hud ? 12 : 9, anchor);
    colour(out, c);
    std::fprintf(out, "\">%s</text>\n", what);
}

void line(std::FILE* out, double x1, double y1, double x2, double y2, SummaryColour c) {
    std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"", x1, svg_y(y1), x2, svg_y(y2));
    colour(out, c);
    std::fputs("\"/>\n", out);
}

double exact_x(const SummaryRect& plot, const TimeAxis& axis, int32_t frame) {
    // Maps a frame linearly across the plot's width over the axis's whole span. Frame 0 lands on
    // plot.x, a frame of minutes times FRAMES_PER_MINUTE on the right edge, and half of that in
    // the middle.
    return plot.x + double(frame) / (double(axis.minutes) * FRAMES_PER_MINUTE) * plot.width;
}

double exact_y(const SummaryRect& plot, double maximum, double value) {
    // In page units, y upwards; a value equal to maximum lands at the plot's top, and callers flip
    // the result through svg_y.
    return plot.y + value / maximum * plot.height;
}

void title_and_legend(std::FILE* out) {
    const SummaryRect& page = summary_panel;
    // The rect's SVG top edge is the flipped top of the page, page.y + page.height.
    std::fprintf(out, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"", page.x,
                 int(svg_y(page.y + page.height)), page.width, page.height);
    colour(out, SUMMARY_BACKGROUND);
    std::fputs("\" stroke=\"", out);
    colour(out, SUMMARY_AXIS);
    std::fputs("\"/>\n", out);
    text(out, Font::hud, page.x + 12, SUMMARY_TITLE_Y, "start", SUMMARY_INK, "How the game went");
    char what[64];
    double x = page.x + 12;
    const int y = SUMMARY_LEGEND_Y;
    // Each empire gets a coloured line and a label, each SUMMARY_LEGEND_STEP further right; the
    // mines entry follows at the x the loop leaves.
    for (int e = 0; e < FIGURE_EMPIRES; ++e) {
        line(out, x, y - 3, x + SUMMARY_LEGEND_LINE, y - 3, summary_empire_colour(e));
        std::snprintf(what, sizeof what, "empire %d (%s)", e, empire_side_name(e));
        text(out, Font::label, x + SUMMARY_LEGEND_LINE + 4, y, "start", SUMMARY_INK, what);
        x += SUMMARY_LEGEND_STEP;
    }
    line(out, x, y - 3, x + SUMMARY_LEGEND_LINE, y - 3, SUMMARY_MINES_COLOUR);
    text(out, Font::label, x + SUMMARY_LEGEND_LINE + 4, y, "start", SUMMARY_INK, "gold in the mines");
}

void axes(std::FILE* out, const SummaryGraph& g, double maximum, const TimeAxis& axis) {
    const SummaryRect& p = g.plot;
    // Both axes run one unit below and left of the plot, meeting at p.x-1, p.y-1.
    line(out, p.x - 1, p.y - 1, p.x + p.width, p.y - 1, SUMMARY_AXIS);
    line(out, p.x - 1, p.y - 1, p.x - 1, p.y + p.height, SUMMARY_AXIS);
    char what[32];
    // Three ticks, at 0, half and the full maximum, each with its value right-aligned to the left
    // of the axis.
    for (double value : {0.0, maximum / 2, maximum}) {
        const double y = exact_y(p, maximum, value);
        line(out, p.x - 4, y, p.x - 1, y, SUMMARY_AXIS);
        format_axis_value(value, what, sizeof what);
        text(out, Font::label, p.x - 6, y + 3, "end", SUMMARY_INK, what);
    }
    for (int minute = 0; minute <= axis.minutes; minute += axis.step) {
        const double x = exact_x(p, axis, minute * FRAMES_PER_MINUTE);
        line(out, x, p.y - 1, x, p.y - 4, SUMMARY_AXIS);
        // Only the last tick carries the unit. With minutes 10 and step 5, ticks 0 and 5 read "0"
        // and "5", and tick 10 reads "10 min" because 10 + 5 passes 10.
        std::snprintf(what, sizeof what, minute + axis.step > axis.minutes ? "%d min" : "%d", minute);
        text(out, Font::label, x, p.y - 6, "middle", SUMMARY_INK, what);
    }
}

void polyline(std::FILE* out, const GameFigures& f, const SummaryGraph& g, double maximum, const TimeAxis& axis,
              int series) {
    std::fprintf(out, "<polyline class=\"figure\" data-figure=\"%s\"", FIGURE_NAMES[g.figure]);
    // The mines' gold belongs to no empire, so only the other figures carry data-empire.
    if (g.figure != FIGURE_MINES_GOLD) std::fprintf(out, " data-empire=\"%d\"", series);
    std::fputs(" fill=\"none\" stroke=\"", out);
    colour(out, series_colour(g.figure, series));
    std::fputs("\" points=\"", out);
    // One point per sample, separated by spaces with none before the first; zero samples give an
    // empty points list.
    for (int k = 0; k < f.count; ++k) {
        const FigureRow& row = f.rows[k];
        std::fprintf(out, "%s%.1f,%.1f", k == 0 ? "" : " ", exact_x(g.plot, axis, row.frame),
                     svg_y(exact_y(g.plot, maximum, figure_value(row, g.figure, series))));
    }
    std::fputs("\"/>\n", out);
}

void totals(std::FILE* out, const GameFigures& f) {
    const SummaryRect& cell = summary_totals_cell;
    const double x = cell.x + 8;
    const double columns[FIGURE_EMPIRES] = {cell.x + 118.0, cell.x + 208.0};
    // Lines go down from the cell's top, 15 units each, in page coordinates.
    double y = cell.y + cell.height - 2;
    if (f.count == 0) {
        text(out, Font::hud, x, y, "start", SUMMARY_INK, "No figures yet.");
        return;
    }
    const FigureRow& last = f.rows[f.count - 1];
    char what[64];
    // Divides by 60 for seconds, as the CSV's seconds column does: frame 7530 gives 125 s, printed
    // as After 2:05.
    const int seconds = last.frame / 60;
    std::snprintf(what, sizeof what, "After %d:%02d", seconds / 60, seconds % 60);
    text(out, Font::hud, x, y, "start", SUMMARY_INK, what);
    y -= 15;
    for (int e = 0; e < FIGURE_EMPIRES; ++e) {
        std::snprintf(what, sizeof what, "empire %d", e);
        text(out, Font::hud, columns[e], y, "start", summary_empire_colour(e), what);
    }
    static const SummaryFigure rows[] = {FIGURE_GOLD, FIGURE_LIVING, FIGURE_RECRUITED, FIGURE_LOST};
    static const char* const names[] = {"gold", "living", "recruited", "lost"};
    for (int r = 0; r < 4; ++r) {
        y -= 15;
        text(out, Font::hud, x, y, "start", SUMMARY_INK, names[r]);
        for (int e = 0; e < FIGURE_EMPIRES; ++e) {
            format_axis_value(figure_value(last, rows[r], e), what, sizeof what);
            text(out, Font::hud, columns[e], y, "start", SUMMARY_INK, what);
        }
    }
    y -= 15;
    text(out, Font::hud, x, y, "start", SUMMARY_INK, "in the mines");
    // The mines' gold is a single value, shown in the first empire's column.
    format_axis_value(last.mines_gold, what, sizeof what);
    text(out, Font::hud, columns[0], y, "start", SUMMARY_INK, what);
}

}  // namespace

SummaryFormat summary_format_of(const char* path) {
    if (ends_with(path, ".svg")) return SUMMARY_SVG;
    if (ends_with(path, ".csv")) return SUMMARY_CSV;
    return SUMMARY_UNKNOWN;
}

void write_summary_svg(std::FILE* out, const GameFigures& f) {
    const SummaryRect& page = summary_panel;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", out);
    // Twice the window's pixels, the page alone.
    std::fprintf(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"%d %d %d %d\" "
                 "font-family=\"monospace\">\n",
                 2 * page.width, 2 * page.height, page.x, int(svg_y(page.y + page.height)), page.width, page.height);
    title_and_legend(out);
    // The axis is fitted to the last sample's frame, or to 0 when there are no samples.
    const TimeAxis axis = time_axis(f.count > 0 ? f.rows[f.count - 1].frame : 0);
    for (const SummaryGraph& g : summary_graphs) {
        std::fprintf(out, "<g id=\"%s\">\n", FIGURE_NAMES[g.figure]);
        text(out, Font::label, g.plot.x, g.cell.y + g.cell.height - 3, "start", SUMMARY_INK, g.title);
        // Each graph has its own maximum, from its figure's largest value passed through
        // nice_maximum, so graphs are scaled apart.
        const double maximum = nice_maximum(largest_value(f, g.figure));
        axes(out, g, maximum, axis);
        for (int s = 0; s < series_count(g.figure); ++s) polyline(out, f, g, maximum, axis, s);
        std::fputs("</g>\n", out);
    }
    totals(out, f);
    std::fputs("</svg>\n", out);
}

void write_summary_csv(std::FILE* out, const GameFigures& f) {
    std::fputs("frame,seconds", out);
    for (int e = 0; e < FIGURE_EMPIRES; ++e)
        std::fprintf(out, ",empire_%d_gold,empire_%d_living,empire_%d_recruited,empire_%d_lost", e, e, e, e);
    std::fputs(",mines_gold\n", out);
    for (int k = 0; k < f.count; ++k) {
        const FigureRow& r = f.rows[k];
        // seconds is frame / 60 with two decimals, e.g. frame 90 gives 1.50.
        std::fprintf(out, "%d,%.2f", r.frame, r.frame / 60.0);
        for (int e = 0; e < FIGURE_EMPIRES; ++e)
            std::fprintf(out, ",%.1f,%d,%d,%d", double(r.gold[e]), r.living[e], r.recruited[e], r.lost[e]);
        std::fprintf(out, ",%.1f\n", double(r.mines_gold));
    }
}

bool write_summary_file(const char* path, const GameFigures& figures, char* error, size_t error_size) {
    const SummaryFormat format = summary_format_of(path);
    if (format == SUMMARY_UNKNOWN) {
        std::snprintf(error, error_size, "the name ends neither in .svg nor in .csv");
        return false;
    }
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        std::snprintf(error, error_size, "%s", std::strerror(errno));
        return false;
    }
    if (format == SUMMARY_SVG) write_summary_svg(out, figures);
    else write_summary_csv(out, figures);
    // ferror is read and errno saved before fclose, which can change both. A failed close reports
    // its own errno, and a failed write reports the saved one.
    const bool written = std::ferror(out) == 0;
    const int saved = errno;
    if (std::fclose(out) != 0 || !written) {
        std::snprintf(error, error_size, "%s", std::strerror(written ? errno : saved));
        return false;
    }
    return true;
}
