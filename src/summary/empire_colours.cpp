/*
 * Keeps the chosen palette in one file-level value, so use_palette changes what every later
 * empire_colour call returns.
 */
#include "summary/empire_colours.h"

namespace {

ColourPalette in_use = ColourPalette::standard;

}  // namespace

const EmpireColour* palette_colours(ColourPalette palette) {
    return palette == ColourPalette::safe ? SAFE_COLOURS : STANDARD_COLOURS;
}

void use_palette(ColourPalette palette) { in_use = palette; }

ColourPalette palette_in_use() { return in_use; }

EmpireColour empire_colour(int empire) {
    const EmpireColour* colours = palette_colours(in_use);
    // A side such as -1 or 5 gets the last entry, the neutrals' colour.
    return empire >= 0 && empire < PALETTE_SIDES ? colours[empire] : colours[PALETTE_SIDES - 1];
}
