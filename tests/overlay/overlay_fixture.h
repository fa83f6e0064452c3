// Gives a test an overlay with guard bytes on both sides (any write outside
// the overlay shows up in them) and an empty image table.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "assets/image.h"
#include "world/world.h"

using PixelSet = std::set<std::pair<int, int>>;

class OverlayTest : public ::testing::Test {
protected:
    static constexpr size_t GUARD = 4096;
    static constexpr uint8_t GUARD_BYTE = 0xCD;

    void SetUp() override {
        storage_.assign(GUARD + overlay_bytes() + GUARD, GUARD_BYTE);
        overlay = storage_.data() + GUARD;
        wipe();
        images = new Image[image_capacity]();
    }
    void TearDown() override {
        for (size_t i = 0; i < GUARD; ++i) {
            ASSERT_EQ(storage_[i], GUARD_BYTE) << "written before the overlay";
            ASSERT_EQ(storage_[GUARD + overlay_bytes() + i], GUARD_BYTE) << "written after the overlay";
        }
        overlay = nullptr;
        for (int i = 0; i < image_capacity; ++i) std::free(images[i].pixels);
        delete[] images;
        images = nullptr;
    }

    static size_t overlay_bytes() { return static_cast<size_t>(screen_width) * screen_height * 4; }
    static void wipe() { std::memset(overlay, 0, overlay_bytes()); }

    const uint8_t* pixel(int x, int y) const { return overlay + (static_cast<size_t>(y) * screen_width + x) * 4; }

    // Every pixel with alpha set.
    PixelSet lit_pixels() const {
        PixelSet lit;
        const size_t count = static_cast<size_t>(screen_width) * screen_height;
        for (size_t i = 0; i < count; ++i)
            if (overlay[i * 4 + 3] != 0) lit.insert({int(i % screen_width), int(i / screen_width)});
        return lit;
    }

    // Puts a picture into a slot; rgb holds side * side pixels, bottom row first.
    void put_image(int slot, int side, const std::vector<uint8_t>& rgb) {
        ASSERT_EQ(rgb.size(), static_cast<size_t>(side) * side * 3);
        Image& image = images[slot];
        std::free(image.pixels);
        image.pixels = static_cast<uint8_t*>(std::malloc(rgb.size()));
        std::copy(rgb.begin(), rgb.end(), image.pixels);
        image.width = image.height = side;
        image.channels = 3;
    }

    std::vector<uint8_t> storage_;
};
