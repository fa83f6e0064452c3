// Reads an uncompressed 24-bit BMP file into a slot of the image table.
#pragma once
#include <cstddef>
#include <cstdint>

// True when the slot now holds the picture. A refused file leaves the slot
// untouched, except pixel data cut short, which empties it.
bool load_bmp_image(const char* path, int slot);
// The same from bytes in memory (the file's whole content).
bool load_bmp_from_memory(const uint8_t* data, size_t size, int slot);
