#include "summary/summary_graphs.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "summary/empire_colours.h"
#include "world/world.h"

namespace {

// Three rows of two cells below the legend. The page stops above the
// bottom strip, where the replay viewer's two lines stay readable. Inside a cell: the title on
// top, value labels on the left, minutes below the plot.
constexpr int GRID_LEFT = 16;
constexpr int GRID_BOTTOM = 72;
constexpr int CELL_WIDTH = 306;
constexpr int CELL_HEIGHT = 120;
constexpr int PLOT_LEFT = 40;
constexpr int PLOT_RIGHT = 10;
constexpr int PLOT_BOTTOM = 18;
constexpr int PLOT_TOP = 18;

constexpr SummaryRect cell_at(int column, int row) {
    return {GRID_LEFT + column * CELL_WIDTH, GRID_BOTTOM + (2 - row) * CELL_HEIGHT, CELL_WIDTH - 4, CELL_HEIGHT - 4};
}

constexpr SummaryRect plot_in(SummaryRect cell) {
    return {cell.x + PLOT_LEFT, cell.y + PLOT_BOTTOM, cell.width - PLOT_LEFT - PLOT_RIGHT,
            cell.height - PLOT_BOTTOM - PLOT_TOP};
}

constexpr SummaryGraph graph(SummaryFigure figure, const char* title, int column, int row) {
    return {figure, title, cell_at(column, row), plot_in(cell_at(column, row))};
}

}  // namespace

const SummaryGraph summary_graphs[SUMMARY_GRAPH_COUNT] = {
    graph(FIGURE_GOLD, "Gold in the treasury", 0, 0),
    graph(FIGURE_MINES_GOLD, "Gold left in the mines", 1, 0),
    graph(FIGURE_LIVING, "Living units", 0, 1),
    graph(FIGURE_RECRUITED, "Units recruited", 1, 1),
    graph(FIGURE_LOST, "Units lost", 0, 2),
};
const SummaryRect summary_totals_cell = cell_at(1, 2);
const SummaryRect summary_panel = {8, 66, 624, 406};

const char* empire_side_name(int empire) {
    if (empire == local_empire) return "player";
    // Who played it in the game shown, not who plays it now: after a won
    // game the guest may have left, and the computer taken empire 1 back.
    return empire == 1 && !game_figures().person_played_1 && computer_plays_empire_1 ? "computer" : "other player";
}

int series_count(SummaryFigure figure) { return figure == FIGURE_MINES_GOLD ? 1 : FIGURE_EMPIRES; }

SummaryColour summary_empire_colour(int empire) {
    const EmpireColour c = empire_colour(empire);
    return {c.red, c.green, c.blue};
}

SummaryColour series_colour(SummaryFigure figure, int series) {
    return figure == FIGURE_MINES_GOLD ? SUMMARY_MINES_COLOUR : summary_empire_colour(series);
}

double figure_value(const FigureRow& row, SummaryFigure figure, int series) {
    switch (figure) {
        case FIGURE_GOLD: return row.gold[series];
        case FIGURE_LIVING: return row.living[series];
        case FIGURE_RECRUITED: return row.recruited[series];
        case FIGURE_LOST: return row.lost[series];
        case FIGURE_MINES_GOLD: return row.mines_gold;
    }
    return 0.0;
}

double largest_value(const GameFigures& figures, SummaryFigure figure) {
    double largest = 0.0;
    for (int k = 0; k < figures.count; ++k)
        for (int s = 0; s < series_count(figure); ++s) {
            const double v = figure_value(figures.rows[k], figure, s);
            if (v > largest) largest = v;
        }
    return largest;
}

double nice_maximum(double largest) {
    double power = 1.0;
    // A treasury is a float: it cannot grow beyond about 3.4e38.
    while (power * 10.0 < largest) power *= 10.0;
    for (double multiple : {1.0, 2.0, 5.0, 10.0})
        if (largest <= multiple * power) return multiple * power;
    return 10.0 * power;
}

TimeAxis time_axis(int32_t last_frame) {
    constexpr int MAX_STEPS = 6;
    const int64_t frames = last_frame > 0 ? last_frame : 0;
    int64_t step = 1;
    for (int64_t candidate : {1, 2, 5, 10, 15, 20, 30, 60, 120, 240, 480, 960}) {
        step = candidate;
        if (frames <= step * MAX_STEPS * FRAMES_PER_MINUTE) break;
    }
    // Beyond 96 hours, whole days and more.
    while (frames > step * MAX_STEPS * FRAMES_PER_MINUTE) step *= 2;
    const int64_t step_frames = step * FRAMES_PER_MINUTE;
    int64_t steps = (frames + step_frames - 1) / step_frames;
    if (steps < 1) steps = 1;
    return {int(steps * step), int(step)};
}

int plot_x(const SummaryRect& plot, const TimeAxis& axis, int32_t frame) {
    const double across = double(frame) / (double(axis.minutes) * FRAMES_PER_MINUTE);
    return plot.x + int(std::lround(across * plot.width));
}

int plot_y(const SummaryRect& plot, double maximum, double value) {
    return plot.y + int(std::lround(value / maximum * plot.height));
}

void format_axis_value(double value, char* text, int size) {
    if (value == std::floor(value)) std::snprintf(text, size_t(size), "%.0f", value);
    else std::snprintf(text, size_t(size), "%.1f", value);
}
