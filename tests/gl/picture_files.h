// Small 24-bit BMP pictures written into a temporary data folder, which is
// made the current directory while the test runs.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Channels in red, green, blue order; picture reverses them into the file's blue-first order.
struct Pixel {
    uint8_t r, g, b;
};

// Owns a temporary folder and makes it the current directory; the destructor restores the previous
// one and deletes the folder, ignoring errors. Copying is deleted so that only one object restores
// and deletes.
class DataFolder {
public:
    DataFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "keldmark_gl_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder's name; on
        // failure the test is marked failed but construction carries on.
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temp folder";
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~DataFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    // A width x height picture; pixel(column, row) with row 0 at the bottom.
    void picture(const std::string& name, int width, int height, const std::function<Pixel(int, int)>& pixel) {
        // Each row is padded to a multiple of four bytes: width 6 gives 18 bytes, and (18 + 3) / 4
        // * 4 = 20.
        const int row_bytes = (width * 3 + 3) / 4 * 4;
        // The 54 bytes are the 14-byte file header plus the 40-byte info header; zero-filling
        // leaves unset fields and row padding at 0.
        std::vector<uint8_t> file(54 + static_cast<size_t>(row_bytes) * height, 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) file[at + k] = static_cast<uint8_t>(v >> (8 * k));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<uint32_t>(file.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, static_cast<uint32_t>(width));
        // A positive height makes the rows bottom-up, so row 0 written first is the bottom row.
        put32(22, static_cast<uint32_t>(height));
        file[26] = 1;
        file[28] = 24;
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const Pixel p = pixel(column, row);
                uint8_t* out = &file[54 + static_cast<size_t>(row) * row_bytes + column * 3];
                out[0] = p.b;
                out[1] = p.g;
                out[2] = p.r;
            }
        }
        const std::filesystem::path path = path_ / name;
        // Makes subfolders such as bmp_floor when the name includes them.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<std::streamsize>(file.size()));
    }
    void solid(const std::string& name, int n, Pixel colour) {
        picture(name, n, n, [colour](int, int) { return colour; });
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};
