// Fuzz target of the picture reader: any bytes, read from memory into a slot
// chosen by the input, twice over so that the second read replaces the
// first picture. The slot is emptied again afterwards, so every input starts
// from the same table and memory stays flat over millions of runs.
//
// Input: two bytes choose the slot (a few values fall outside the table on
// either side), the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/bmp_reader.h"
#include "assets/image.h"

namespace {

// Values of the slot bytes beyond the table, spread on both sides of it.
constexpr int SLOTS_OUTSIDE = 16;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "picture reader fault: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what) {
    if (!holds) fail(what);
}

bool make_image_table() {
    images = new Image[image_capacity]();
    return true;
}

bool same_picture(const Image& a, const Image& b) {
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.channels == b.channels;
}

bool slot_is_empty(const Image& image) {
    return image.pixels == nullptr && image.width == 0 && image.height == 0 && image.channels == 0;
}

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads every byte of the picture (a buffer smaller than the picture says is
// caught by AddressSanitizer here) and checks that the bottom-left pixel is
// the first one of the file's pixel data, turned from blue-green-red.
void check_loaded(const Image& image, const uint8_t* file) {
    check(image.pixels != nullptr, "loaded picture without pixels");
    check(image.channels == 3, "loaded picture without 3 channels");
    check(image.width > 0 && image.width == image.height, "loaded picture not square");
    const size_t bytes = size_t(image.width) * size_t(image.height) * 3;
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum += image.pixels[i];
    const uint8_t* first = file + read_u32(file + 10);
    check(image.pixels[0] == first[2] && image.pixels[1] == first[1] && image.pixels[2] == first[0],
          "bottom-left pixel is not the first pixel of the file");
    // Keeps the sum (and so every read) from being optimised away.
    if (sum == 0xFFFFFFFFu) std::fputc('\0', stderr);
}

// After a refusal the slot holds what it held before, or nothing.
void check_refused(const Image& image, const Image& before) {
    check(same_picture(image, before) || slot_is_empty(image), "refused file changed the slot");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool table_ready = make_image_table();
    (void)table_ready;
    if (size < 2) return 0;
    const int slot = int((data[0] | data[1] << 8) % (image_capacity + 2 * SLOTS_OUTSIDE)) - SLOTS_OUTSIDE;
    const uint8_t* file = data + 2;
    const size_t file_size = size - 2;
    const bool slot_in_table = slot >= 0 && slot < image_capacity;

    // Twice into the same slot: the second read releases the first picture.
    bool results[2];
    for (bool& loaded : results) {
        const Image before = slot_in_table ? images[slot] : Image{};
        loaded = load_bmp_from_memory(file, file_size, slot);
        if (!slot_in_table) {
            check(!loaded, "slot outside the table accepted");
            continue;
        }
        if (loaded) {
            check_loaded(images[slot], file);
        } else {
            check_refused(images[slot], before);
        }
    }
    check(results[0] == results[1], "the same file read twice gave two results");

    if (slot_in_table) {
        std::free(images[slot].pixels);
        images[slot] = Image{};
    }
    return 0;
}
