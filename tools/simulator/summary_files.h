// keldmark-sim --summary FILE: how the game just played went, as the SVG of
// the graphs the window's summary shows (same page, same scales), or as a
// CSV of the figures, one row per sample.
#pragma once
#include <cstddef>
#include <cstdio>

struct GameFigures;

enum SummaryFormat { SUMMARY_UNKNOWN, SUMMARY_SVG, SUMMARY_CSV };

// By the name's ending, .svg or .csv in any case.
SummaryFormat summary_format_of(const char* path);

void write_summary_svg(std::FILE* out, const GameFigures& figures);
void write_summary_csv(std::FILE* out, const GameFigures& figures);

// Writes the file in the format its name asks for. On a fault writes one
// line (without the program's name) into error and returns false.
bool write_summary_file(const char* path, const GameFigures& figures, char* error, size_t error_size);
