// A 3 x 5 pixel font for the labels of the contact sheet.
#pragma once
#include <string>

#include "picture.h"

// Writes text with its top-left corner at (x, y), each font pixel drawn as
// a scale x scale block. Letters are shown as capitals; unknown characters
// leave a gap.
void draw_label(Picture& p, int x, int y, const std::string& text, int scale, Rgb colour);
int label_width(const std::string& text, int scale);
