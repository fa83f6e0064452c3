#include "assets/bmp_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "assets/image.h"

namespace {

constexpr size_t HEADER_BYTES = 54;
// Largest side we accept: 4096 x 4096 x 3 is 48 MiB, far above any picture
// of the game, and small enough that the byte count cannot overflow.
constexpr int32_t MAX_SIDE = 4096;

// Where a file's pixels are and how they are laid out, once the header has
// been found sound.
struct PixelLayout {
    int32_t side;       // width and height (pictures are square)
    uint64_t offset;    // first byte of the bottom row in the file
    size_t row_bytes;   // width * 3: one packed row in memory
    size_t row_stride;  // one row in the file, padded to 4 bytes
    size_t data_bytes;  // bytes the rows span in the file (last row unpadded)
};

enum class HeaderVerdict {
    refused,    // not a picture we can read: the slot stays as it was
    cut_short,  // a sound header, but the file ends inside the pixel data
    ok,
};

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t read_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Judges the 54-byte header of a file of file_size bytes. Only the fields
// the decoding needs are trusted; the file size, image size and colour
// counts written in the header are ignored.
HeaderVerdict check_header(const uint8_t* h, uint64_t file_size, PixelLayout& layout) {
    if (h[0] != 'B' || h[1] != 'M') return HeaderVerdict::refused;
    const uint32_t offset = read_u32(h + 10);
    const uint32_t info_size = read_u32(h + 14);
    const int32_t width = static_cast<int32_t>(read_u32(h + 18));
    const int32_t height = static_cast<int32_t>(read_u32(h + 22));
    const uint16_t bits = read_u16(h + 28);
    const uint32_t compression = read_u32(h + 30);

    // Older 12-byte core headers put other fields at these offsets.
    if (info_size < 40) return HeaderVerdict::refused;
    if (bits != 24 || compression != 0) return HeaderVerdict::refused;
    // Positive height only (bottom row first); every reader of the image
    // table draws width x width, so the picture must be square.
    if (width <= 0 || width > MAX_SIDE || height != width) return HeaderVerdict::refused;
    if (offset < HEADER_BYTES || offset > file_size) return HeaderVerdict::refused;

    layout.side = width;
    layout.offset = offset;
    layout.row_bytes = static_cast<size_t>(width) * 3;
    layout.row_stride = (layout.row_bytes + 3) & ~static_cast<size_t>(3);
    layout.data_bytes = layout.row_stride * static_cast<size_t>(height - 1) + layout.row_bytes;
    if (file_size - offset < layout.data_bytes) return HeaderVerdict::cut_short;
    return HeaderVerdict::ok;
}

bool slot_usable(int slot) { return images != nullptr && slot >= 0 && slot < image_capacity; }

void empty_slot(Image& image) {
    std::free(image.pixels);
    image = Image{};
}

// Stores a fully read picture (rows still blue, green, red) in the slot,
// releasing what the slot held before.
void commit_picture(Image& image, uint8_t* pixels, const PixelLayout& layout) {
    const size_t total = layout.row_bytes * static_cast<size_t>(layout.side);
    for (size_t i = 0; i < total; i += 3) {
        const uint8_t blue = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = blue;
    }
    std::free(image.pixels);
    image.pixels = pixels;
    image.width = layout.side;
    image.height = layout.side;
    image.channels = 3;
}

// Reads exactly size bytes at offset; false on error or end of file.
bool read_fully_at(int fd, uint8_t* out, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// Judges the header and, when it is sound, fills the slot row by row
// through read_row(destination, file offset, byte count), which returns
// false when the file ends early. Shared by the file and memory loaders.
template <typename ReadRow>
bool decode_into_slot(const uint8_t* header, uint64_t file_size, int slot, ReadRow read_row) {
    Image& image = images[slot];
    PixelLayout layout;
    const HeaderVerdict verdict = check_header(header, file_size, layout);
    if (verdict == HeaderVerdict::refused) return false;
    if (verdict == HeaderVerdict::cut_short) {
        empty_slot(image);
        return false;
    }
    // Only now, with the sizes sane and the file long enough, is memory taken.
    auto* pixels = static_cast<uint8_t*>(std::malloc(layout.row_bytes * static_cast<size_t>(layout.side)));
    if (!pixels) return false;
    for (int32_t row = 0; row < layout.side; ++row) {
        const uint64_t at = layout.offset + static_cast<uint64_t>(row) * layout.row_stride;
        if (!read_row(pixels + layout.row_bytes * static_cast<size_t>(row), at, layout.row_bytes)) {
            std::free(pixels);
            empty_slot(image);
            return false;
        }
    }
    commit_picture(image, pixels, layout);
    return true;
}

bool load_from_open_file(int fd, int slot) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const uint64_t file_size = static_cast<uint64_t>(info.st_size);
    uint8_t header[HEADER_BYTES];
    if (file_size < HEADER_BYTES || !read_fully_at(fd, header, HEADER_BYTES, 0)) return false;
    // The file may still shrink between the size check and the reads; a
    // short read then counts as pixel data cut short.
    return decode_into_slot(header, file_size, slot, [fd](uint8_t* out, uint64_t at, size_t bytes) {
        return read_fully_at(fd, out, bytes, at);
    });
}

}  // namespace

bool load_bmp_from_memory(const uint8_t* data, size_t size, int slot) {
    if (!slot_usable(slot) || data == nullptr || size < HEADER_BYTES) return false;
    return decode_into_slot(data, size, slot, [data](uint8_t* out, uint64_t at, size_t bytes) {
        std::memcpy(out, data + at, bytes);  // the header check proved the bytes are there
        return true;
    });
}

bool load_bmp_image(const char* path, int slot) {
    if (!slot_usable(slot) || path == nullptr) return false;
    // Read only, never create; O_NONBLOCK keeps a named pipe from hanging
    // the open (it is then refused as not a regular file).
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool loaded = load_from_open_file(fd, slot);
    close(fd);
    return loaded;
}
