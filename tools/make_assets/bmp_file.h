// Writes pictures as the game reads them: 24-bit BMP, 54-byte header,
// bottom row first, rows packed (width a multiple of 4).
#pragma once
#include <string>

#include "picture.h"

// False (with a message on stderr) when the picture cannot be written in
// that layout or the file cannot be created.
bool write_bmp(const std::string& path, const Picture& picture);
