// What the summary of a game shows and where, shared by the screen (drawn
// into the overlay) and by keldmark-sim's SVG, so both show the same graphs:
// the five graphs and the totals on a 640 x 480 page, y upwards as in the
// overlay; the values each graph plots; its colours; and the scales.
#pragma once
#include <cstdint>

#include "summary/game_figures.h"

enum SummaryFigure { FIGURE_GOLD, FIGURE_LIVING, FIGURE_RECRUITED, FIGURE_LOST, FIGURE_MINES_GOLD };

struct SummaryRect {
    int x, y, width, height;  // left, bottom
};

struct SummaryColour {
    uint8_t red, green, blue;
};

struct SummaryGraph {
    SummaryFigure figure;
    const char* title;
    SummaryRect cell;  // the whole graph with its title and labels
    SummaryRect plot;  // the area inside the axes
};

constexpr int SUMMARY_GRAPH_COUNT = 5;
extern const SummaryGraph summary_graphs[SUMMARY_GRAPH_COUNT];
// The sixth cell: the totals at the last row.
extern const SummaryRect summary_totals_cell;
// The page behind it all, and the lines of its title and legend.
extern const SummaryRect summary_panel;
constexpr int SUMMARY_TITLE_Y = 466;
constexpr int SUMMARY_LEGEND_Y = 444;
// Each entry of the legend: a short line in its colour, then its name.
constexpr int SUMMARY_LEGEND_LINE = 14;
constexpr int SUMMARY_LEGEND_STEP = 170;

constexpr SummaryColour SUMMARY_BACKGROUND = {236, 233, 222};
constexpr SummaryColour SUMMARY_INK = {24, 24, 24};
constexpr SummaryColour SUMMARY_AXIS = {96, 96, 96};
// The mines' gold; each empire's lines have its flags' colour
// (summary/empire_colours.h).
constexpr SummaryColour SUMMARY_MINES_COLOUR = {204, 153, 0};
SummaryColour summary_empire_colour(int empire);

// Who an empire is, seen from this side: the player is the one at this
// screen; the other empire is the computer or the other player.
const char* empire_side_name(int empire);

// One line per empire, or the one line of the mines.
int series_count(SummaryFigure figure);
SummaryColour series_colour(SummaryFigure figure, int series);
double figure_value(const FigureRow& row, SummaryFigure figure, int series);
// The largest value of the figure over the table.
double largest_value(const GameFigures& figures, SummaryFigure figure);

// The top of a value axis: the smallest 1, 2 or 5 times a power of ten that
// is at least `largest` (and at least 1).
double nice_maximum(double largest);

// The time along the bottom: whole minutes from 0 to `minutes`, labelled
// every `step` minutes (at most six steps).
struct TimeAxis {
    int minutes;
    int step;
};
TimeAxis time_axis(int32_t last_frame);
constexpr int FRAMES_PER_MINUTE = 3600;

// Positions inside a graph's plot area, rounded to whole pixels.
int plot_x(const SummaryRect& plot, const TimeAxis& axis, int32_t frame);
int plot_y(const SummaryRect& plot, double maximum, double value);

// An axis label: whole numbers without decimals, halves with one.
void format_axis_value(double value, char* text, int size);
