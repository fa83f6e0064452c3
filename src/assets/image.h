// Decoded pictures: packed RGB, bottom row first, square.
#pragma once
#include <cstdint>

struct Image {
    uint8_t* pixels;   // width * height * 3 bytes, owned by the slot; null when empty
    int32_t width;
    int32_t height;
    int32_t channels;  // 3 once loaded, 0 while empty
};

extern int32_t image_capacity;  // 2048 slots
extern Image* images;           // created by init_graphics, freed by release_world
