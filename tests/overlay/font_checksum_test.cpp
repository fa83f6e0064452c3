// Both fonts' glyph tables pinned by a checksum, so that changing a glyph is
// a deliberate act: the frame tests of the real program draw their expected
// text with these same tables and would not notice a stray pixel.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "overlay/fonts.h"

namespace {

// After an intended change of a glyph, put the checksum the failing test
// prints here.
constexpr uint64_t LABEL_FONT_CHECKSUM = 0x6c44a495ee094042;
constexpr uint64_t HUD_FONT_CHECKSUM = 0x5b7706e5309c94b1;

// FNV-1a over every code of the table: the code, then its glyph string with
// its terminating zero, or one 0xFF byte where the code has no glyph.
uint64_t table_checksum(const char* const (&table)[128]) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3ull;
    };
    for (int code = 0; code < 128; ++code) {
        mix(static_cast<uint8_t>(code));
        if (table[code] == nullptr) {
            mix(0xFF);
            continue;
        }
        for (const char* p = table[code]; *p != '\0'; ++p) mix(static_cast<uint8_t>(*p));
        mix(0);
    }
    return h;
}

std::string hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
    return text;
}

void expect_pinned(const char* font, const char* constant, uint64_t actual, uint64_t pinned) {
    EXPECT_EQ(actual, pinned) << "The " << font << "'s glyphs changed: their checksum is " << hex(actual) << ", "
                              << hex(pinned) << " is pinned. If the change is intended, set " << constant
                              << " in tests/overlay/font_checksum_test.cpp to " << hex(actual)
                              << " (and re-record the golden frames, scripts/record-golden-frames.sh, if they show"
                              << " the glyph).";
}

}  // namespace

TEST(FontChecksum, LabelFontGlyphsAreThePinnedOnes) {
    expect_pinned("label font", "LABEL_FONT_CHECKSUM", table_checksum(label_font), LABEL_FONT_CHECKSUM);
}

TEST(FontChecksum, HudFontGlyphsAreThePinnedOnes) {
    expect_pinned("heads-up font", "HUD_FONT_CHECKSUM", table_checksum(hud_font), HUD_FONT_CHECKSUM);
}

// The checksum sees a single pixel, a glyph gained or lost, and a glyph
// moved to another code.
TEST(FontChecksum, ASinglePixelOrAMovedGlyphChangesTheChecksum) {
    const char* table[128] = {};
    std::string five = hud_font['5'];
    table['5'] = five.c_str();
    const uint64_t base = table_checksum(table);
    std::string stray = five;
    const size_t pixel = stray.find('0', 10);
    ASSERT_NE(pixel, std::string::npos);
    stray[pixel] = '1';
    table['5'] = stray.c_str();
    EXPECT_NE(table_checksum(table), base);
    table['5'] = nullptr;
    EXPECT_NE(table_checksum(table), base);
    table['6'] = five.c_str();
    EXPECT_NE(table_checksum(table), base);
}
