// The summary's scales: round tops for the values, whole minutes along the
// bottom, and positions inside a graph.
#include <gtest/gtest.h>

#include <cstring>

#include "summary/summary_graphs.h"

namespace {

// Pairs the largest value in a graph with the top its value axis should end at.
struct MaximumCase {
    double largest;
    double top;
};

// The top is the smallest of 1, 2, 5, 10, 20, 50, … that is at or above the largest value. An
// exact value keeps itself (2.0 gives 2.0), while just above moves on (2.001 gives 5.0). A largest
// of zero still gets a top of 1.
TEST(SummaryScales, TheValueAxisEndsAtTheNextOneTwoOrFive) {
    const MaximumCase cases[] = {
        {0.0, 1.0},      {0.5, 1.0},       {1.0, 1.0},        {1.5, 2.0},        {2.0, 2.0},
        {2.001, 5.0},    {5.0, 5.0},       {5.5, 10.0},       {10.0, 10.0},      {10.5, 20.0},
        {99.0, 100.0},   {100.0, 100.0},   {100.5, 200.0},    {1000.0, 1000.0},  {1000.5, 2000.0},
        {4999.0, 5000.0}, {5000.5, 10000.0}, {13337.0, 20000.0}, {123456.0, 200000.0},
    };
    for (const MaximumCase& c : cases) EXPECT_EQ(nice_maximum(c.largest), c.top) << c.largest;
}

// The last frame of a game, with the minute span and label step its time axis should get.
struct AxisCase {
    int32_t last_frame;
    int minutes;
    int step;
};

// The span is rounded up to a multiple of a step chosen so there are at most six steps. For
// example, 21601 frames is one past the 6-minute case: steps of 1 would need seven, so the step
// becomes 2 and the span 8.
TEST(SummaryScales, MinutesAlongTheBottomInAtMostSixSteps) {
    const AxisCase cases[] = {
        {0, 1, 1},          {1, 1, 1},           {3600, 1, 1},         {3601, 2, 1},
        {21600, 6, 1},      {21601, 8, 2},       {43200, 12, 2},       {43201, 15, 5},
        {108000, 30, 5},    {108001, 40, 10},    {216000, 60, 10},     {216001, 75, 15},
        {1296000, 360, 60}, {1296001, 480, 120},
    };
    for (const AxisCase& c : cases) {
        const TimeAxis axis = time_axis(c.last_frame);
        EXPECT_EQ(axis.minutes, c.minutes) << c.last_frame;
        EXPECT_EQ(axis.step, c.step) << c.last_frame;
        EXPECT_LE(axis.minutes / axis.step, 6) << c.last_frame;
        // The span must reach the last frame, so the last row falls inside the plot.
        EXPECT_GE(int64_t(axis.minutes) * FRAMES_PER_MINUTE, c.last_frame);
    }
}

// The plot is at x 100, y 50, with width 200 and height 80. Four minutes span the width, so 0
// gives 100, 4 minutes give 300 and 2 minutes give 200. With a top of 1000, 0 gives 50, 1000 gives
// 130 and 500 gives the midpoint 90.
TEST(SummaryScales, PositionsSpanThePlotArea) {
    const SummaryRect plot = {100, 50, 200, 80};
    const TimeAxis axis = {4, 1};
    EXPECT_EQ(plot_x(plot, axis, 0), 100);
    EXPECT_EQ(plot_x(plot, axis, 4 * FRAMES_PER_MINUTE), 300);
    EXPECT_EQ(plot_x(plot, axis, 2 * FRAMES_PER_MINUTE), 200);
    EXPECT_EQ(plot_y(plot, 1000.0, 0.0), 50);
    EXPECT_EQ(plot_y(plot, 1000.0, 1000.0), 130);
    EXPECT_EQ(plot_y(plot, 1000.0, 500.0), 90);
}

// Whole values print with no decimal point, and a half keeps ".5".
TEST(SummaryScales, AxisLabelsShowHalvesOnly) {
    char text[16];
    const struct {
        double value;
        const char* label;
    } cases[] = {{0.0, "0"}, {2.5, "2.5"}, {1000.0, "1000"}, {1174.5, "1174.5"}, {200000.0, "200000"}};
    for (const auto& c : cases) {
        format_axis_value(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.label);
    }
}

// Every graph's plot lies inside its cell, every cell inside the page, and
// no two cells overlap.
TEST(SummaryLayout, GraphsLieInsideThePageApart) {
    // Touching edges still count as inside.
    auto inside = [](const SummaryRect& in, const SummaryRect& out) {
        return in.x >= out.x && in.y >= out.y && in.x + in.width <= out.x + out.width &&
               in.y + in.height <= out.y + out.height;
    };
    // Rectangles that only share an edge count as apart.
    auto apart = [](const SummaryRect& a, const SummaryRect& b) {
        return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
    };
    // The extra slot holds the totals cell, so the page and overlap checks cover it too.
    SummaryRect cells[SUMMARY_GRAPH_COUNT + 1];
    for (int g = 0; g < SUMMARY_GRAPH_COUNT; ++g) {
        EXPECT_TRUE(inside(summary_graphs[g].plot, summary_graphs[g].cell)) << g;
        cells[g] = summary_graphs[g].cell;
    }
    cells[SUMMARY_GRAPH_COUNT] = summary_totals_cell;
    for (int a = 0; a <= SUMMARY_GRAPH_COUNT; ++a) {
        EXPECT_TRUE(inside(cells[a], summary_panel)) << a;
        // Every cell must end more than 10 units above the legend.
        EXPECT_LT(cells[a].y + cells[a].height, SUMMARY_LEGEND_Y - 10) << a;
        for (int b = a + 1; b <= SUMMARY_GRAPH_COUNT; ++b) EXPECT_TRUE(apart(cells[a], cells[b])) << a << " " << b;
    }
    // The replay viewer's two lines (tops at 60 and 44) stay below the page.
    EXPECT_GT(summary_panel.y, 60);
}

}  // namespace
