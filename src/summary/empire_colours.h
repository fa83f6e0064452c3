// The colours that tell the three sides apart: the flags over the figures,
// the dots of the board map and the lines of the summary's graphs. Two
// palettes: the standard blue, red and green, and one whose colours stay
// clearly apart for the three common kinds of colour blindness. A setting
// of the person at the screen (colours = standard | safe): never in the
// rules, the state hash or a recording.
#pragma once
#include <cstdint>

struct EmpireColour {
    uint8_t red, green, blue;
};

enum class ColourPalette : uint8_t { standard = 0, safe = 1 };

constexpr int PALETTE_SIDES = 3;  // empire 0, empire 1, the neutrals (empire 2)

// By side: empire 0 blue, empire 1 red, neutrals green.
constexpr EmpireColour STANDARD_COLOURS[PALETTE_SIDES] = {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}};
// Empire 0 blue, empire 1 crimson, neutrals yellow: every pair stays at
// least 37 apart (CIEDE2000) for normal sight and under full protanopia,
// deuteranopia and tritanopia, where the standard red and green come
// within 19 of each other for deuteranopia.
constexpr EmpireColour SAFE_COLOURS[PALETTE_SIDES] = {{45, 120, 255}, {210, 15, 75}, {255, 255, 0}};

const EmpireColour* palette_colours(ColourPalette palette);

// The palette in use (standard until chosen).
void use_palette(ColourPalette palette);
ColourPalette palette_in_use();
// The colour of a side (0, 1 or 2) in the palette in use; any other value
// gets the neutrals' colour.
EmpireColour empire_colour(int empire);
