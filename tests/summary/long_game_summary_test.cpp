// The summary of a long game, after its table has halved again and again:
// the rows keep one period apart up to the game's end, the minutes along
// the bottom reach that end in at most six labelled steps, and every line
// of the SVG (the window's scales) starts at its first row and ends at the
// right place, inside its plot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "headless_game.h"
#include "summary/game_figures.h"
#include "summary/summary_graphs.h"
#include "summary_files.h"
#include "world/world.h"

namespace {

class LongGameSummary : public ::testing::Test {
protected:
    void SetUp() override { open_headless_world(1); }
    void TearDown() override { close_headless_world(); }

    // Samples frames 1..last as play_frame would after their rules, the
    // treasury telling each row's frame.
    static void play_until(int32_t last) {
        for (int32_t f = 1; f <= last; ++f) {
            frame_counter = f;
            units[0].gold = float(f);
            sample_game_figures();
        }
    }
};

std::string svg_of(const GameFigures& figures) {
    std::FILE* out = std::tmpfile();
    write_summary_svg(out, figures);
    std::string text;
    std::rewind(out);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, out)) > 0) text.append(chunk, n);
    std::fclose(out);
    return text;
}

struct Case {
    int32_t frames;      // the game's length
    int32_t period;      // frames between rows by then
    int32_t last_row;    // the frame of the last row
    int minutes, step;   // the time axis
};

TEST_F(LongGameSummary, TimeAxisAndLinesReachTheEndOfAHalvedTable) {
    const Case cases[] = {
        // Full at the first period, then halved once; the row due at 61500
        // waits for the doubled period.
        {61500, 120, 61440, 20, 5},
        // Two and a half hours: halved four times.
        {540000, 960, 539520, 150, 30},
        // Five hours: halved five times.
        {1080000, 1920, 1079040, 300, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames");
        start_game_figures();
        play_until(c.frames);
        const GameFigures& f = game_figures();
        ASSERT_EQ(f.period, c.period);
        ASSERT_GE(f.count, FIGURE_ROWS / 2);
        ASSERT_LE(f.count, FIGURE_ROWS);
        ASSERT_EQ(f.rows[f.count - 1].frame, c.last_row);
        for (int k = 0; k < f.count; ++k) {
            ASSERT_EQ(f.rows[k].frame, (k + 1) * c.period) << "row " << k;
            ASSERT_EQ(f.rows[k].gold[0], float(f.rows[k].frame)) << "row " << k << " holds another frame's figures";
        }
        const TimeAxis axis = time_axis(f.rows[f.count - 1].frame);
        EXPECT_EQ(axis.minutes, c.minutes);
        EXPECT_EQ(axis.step, c.step);

        const std::string svg = svg_of(f);
        // Each graph labels every step below its plot (centred), the last
        // with "min", and nothing beyond.
        const std::string below = "text-anchor=\"middle\" fill=\"rgb(24,24,24)\">";
        for (int minute = 0; minute <= c.minutes; minute += c.step) {
            const std::string label = below + std::to_string(minute) + (minute == c.minutes ? " min<" : "<");
            size_t found = 0;
            for (size_t at = svg.find(label); at != std::string::npos; at = svg.find(label, at + 1)) ++found;
            EXPECT_EQ(found, size_t(SUMMARY_GRAPH_COUNT)) << "the label " << label;
        }
        EXPECT_EQ(svg.find(below + std::to_string(c.minutes + c.step)), std::string::npos);

        // Every line: one point a row, the first at the first row, the last
        // where the last row's frame lies on the axis, all inside the plot.
        const std::regex polyline("data-figure=\"([a-z_]+)\"[^>]*points=\"([^\"]*)\"");
        int lines = 0;
        for (auto m = std::sregex_iterator(svg.begin(), svg.end(), polyline); m != std::sregex_iterator(); ++m) {
            std::vector<double> xs;
            const std::string points = (*m)[2];
            for (size_t at = 0; at < points.size();) {
                const size_t comma = points.find(',', at);
                xs.push_back(std::stod(points.substr(at, comma - at)));
                const size_t space = points.find(' ', comma);
                at = space == std::string::npos ? points.size() : space + 1;
            }
            ++lines;
            ASSERT_EQ(xs.size(), size_t(f.count)) << (*m)[1];
            // Graphs differ in where their plot lies; all share the width.
            const SummaryRect& plot = summary_graphs[0].plot;
            const double left = xs.front() - double(c.period) / (double(c.minutes) * FRAMES_PER_MINUTE) * plot.width;
            const double right = left + plot.width;
            const double expected_last = left + double(c.last_row) / (double(c.minutes) * FRAMES_PER_MINUTE) * plot.width;
            EXPECT_NEAR(xs.back(), expected_last, 0.11) << (*m)[1];
            EXPECT_LE(xs.back(), right + 0.05) << (*m)[1];
            EXPECT_GT(xs.back(), right - plot.width * double(c.step) / c.minutes) << (*m)[1] << ": the line ends a step short";
            bool inside = false;
            for (const SummaryGraph& g : summary_graphs) inside |= std::abs(left - g.plot.x) < 0.11;
            EXPECT_TRUE(inside) << (*m)[1] << " starts at " << xs.front() << ", not one period into a plot";
        }
        EXPECT_EQ(lines, 9) << "two lines in four graphs, one in the mines' graph";
    }
}

}  // namespace
