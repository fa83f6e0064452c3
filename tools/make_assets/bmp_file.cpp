#include "bmp_file.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "little_endian.h"


bool write_bmp(const std::string& path, const Picture& picture) {
    // The game reads rows back to back from byte 54, so a row must be a
    // whole number of 4-byte words already: width * 3 divisible by 4.
    if (picture.width <= 0 || picture.height <= 0 || picture.width % 4 != 0) {
        std::fprintf(stderr, "make_assets: %s: width %d is not a positive multiple of 4\n",
                     path.c_str(), picture.width);
        return false;
    }
    const uint32_t pixel_bytes = static_cast<uint32_t>(picture.width) * picture.height * 3;
    std::vector<uint8_t> out;
    out.reserve(54 + pixel_bytes);
    out.push_back('B');
    out.push_back('M');
    put_u32(out, 54 + pixel_bytes);  // file size
    put_u32(out, 0);                 // reserved
    put_u32(out, 54);                // pixel data offset
    put_u32(out, 40);                // info header size
    put_u32(out, static_cast<uint32_t>(picture.width));
    put_u32(out, static_cast<uint32_t>(picture.height));  // positive: bottom row first
    put_u16(out, 1);                 // planes
    put_u16(out, 24);                // bits per pixel
    put_u32(out, 0);                 // no compression
    put_u32(out, pixel_bytes);
    put_u32(out, 2835);              // 72 dots per inch
    put_u32(out, 2835);
    put_u32(out, 0);                 // palette colours
    put_u32(out, 0);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& c = picture.at(x, y);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
