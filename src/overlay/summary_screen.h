// The summary of how the game went, drawn into the overlay over the board:
// the graphs of summary/summary_graphs.h on a light page, with the totals.
#pragma once

struct GameFigures;

void draw_summary_screen(const GameFigures& figures);
