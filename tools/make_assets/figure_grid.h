// Figures are kept as text: a small palette of one-character colour names
// and a grid of those characters, top row first. '.' is always transparent
// black; no other colour may be pure black, since the game would drop it.
// An outline line asks for a one-pixel rim around the figure: every
// transparent pixel beside a drawn one (left, right, above or below) takes
// the outline colour, so small figures stand out from the ground.
//
//   # comment
//   file bmp_unit/unit_mage.bmp
//   colour B 40 70 200     robe
//   outline 30 24 34       (optional: rims the figure with this colour)
//   picture
//   ....BB....
//   (as many rows as columns)
#pragma once
#include <string>

#include "picture.h"

struct Figure {
    std::string file;  // output path relative to the data folder
    Picture picture;
};

// Reads one figure file. On failure returns false and describes the fault
// (with the line number) in error.
bool read_figure(const std::string& path, Figure& figure, std::string& error);
// The same from text already in memory; name is used in messages.
bool parse_figure(const std::string& text, const std::string& name, Figure& figure,
                  std::string& error);
