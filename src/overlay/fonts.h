// The two bitmap fonts, one glyph string per character code ('0' no ink,
// '1' ink); nullptr where a code has no glyph.
#pragma once

// Rows of 8 chars: row 0 is the header (advance width digit), rows 1 to 9
// are drawn, row 10 is never drawn.
extern const char* const label_font[128];
// Rows of 10 chars: row 0 is the header, rows 1 to 12 are drawn, columns 0
// to 7 only.
extern const char* const hud_font[128];
