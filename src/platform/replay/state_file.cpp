/*
 * Writes, reads and compares saved game-state snapshots, each stored with the frame it belongs to.
 * A file is an eight-byte magic, then the frame as four little-endian bytes, then the snapshot's
 * hash as eight little-endian bytes, then the encoded snapshot. Decoding checks the magic, the
 * size bounds, that the snapshot ends exactly at the file's end, and that it hashes to the stored
 * value. print_state_differences reports both hashes and the first difference, then lists every
 * differing field through a callback.
 */
#include "platform/replay/state_file.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr char MAGIC[8] = {'K', 'M', 'S', 'T', 'A', 'T', 'E', '1'};

// Reads bytes as a little-endian number, the first byte lowest: the bytes 01 02 give 0x0201. At
// most eight bytes fit the result.
uint64_t take(const uint8_t* data, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(data[i]) << (8 * i);
    return v;
}

// Carries the output stream through compare_state_snapshots' untyped context pointer to print_one.
struct Printer {
    FILE* out;
};

void print_one(const SnapshotDifference& d, void* context) {
    char name[64];
    snapshot_field_name(d, name, sizeof name);
    std::fprintf(static_cast<Printer*>(context)->out, "  %-24s %16s %16s\n", name, d.here, d.there);
}

}  // namespace

// out must hold the whole file; write_state_file gives it STATE_FILE_MAX_BYTES. Returns the total
// length, head and snapshot together.
size_t encode_state_file(uint32_t frame, const StateSnapshot& state, uint8_t* out) {
    size_t n = 0;
    std::memcpy(out, MAGIC, sizeof MAGIC);
    n += sizeof MAGIC;
    for (int i = 0; i < 4; ++i) out[n++] = uint8_t(frame >> (8 * i));
    const uint64_t hash = state_snapshot_hash(state);
    for (int i = 0; i < 8; ++i) out[n++] = uint8_t(hash >> (8 * i));
    return n + encode_state_snapshot(state, out + n);
}

bool looks_like_state_file(const uint8_t* data, size_t size) {
    return size >= sizeof MAGIC && std::memcmp(data, MAGIC, sizeof MAGIC) == 0;
}

const char* decode_state_file(const uint8_t* data, size_t size, uint32_t* frame, StateSnapshot& state) {
    if (!looks_like_state_file(data, size)) return "not a Keldmark state file";
    if (size < STATE_FILE_HEAD_BYTES) return "a state file cut short";
    // Refused before any decoding, so a file read in full past the limit never reaches the
    // snapshot decoder.
    if (size > STATE_FILE_MAX_BYTES) return "longer than any state file";
    *frame = uint32_t(take(data + 8, 4));
    const uint64_t hash = take(data + 12, 8);
    size_t at = STATE_FILE_HEAD_BYTES;
    // at starts past the head and is moved by the decoder to the end of the snapshot.
    if (const char* why = decode_state_snapshot(data, size, &at, state)) return why;
    if (at != size) return "a state file with bytes after its state";
    if (state_snapshot_hash(state) != hash) return "a damaged state file (its state does not match its hash)";
    return nullptr;
}

// On any failure the partly written file is removed, so a bad file is not left under path.
bool write_state_file(const char* path, uint32_t frame, const StateSnapshot& state, char* error, size_t error_size) {
    std::vector<uint8_t> bytes(STATE_FILE_MAX_BYTES);
    const size_t n = encode_state_file(frame, state, bytes.data());
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        std::snprintf(error, error_size, "cannot write %s: %s", path, std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, n, f) == n;
    // errno is kept right after fwrite because fclose may overwrite it.
    const int saved = errno;
    if (std::fclose(f) != 0 || !written) {
        std::snprintf(error, error_size, "cannot write %s: %s", path, std::strerror(written ? errno : saved));
        std::remove(path);
        return false;
    }
    return true;
}

bool read_state_file(const char* path, uint32_t* frame, StateSnapshot& state, char* error, size_t error_size) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::snprintf(error, error_size, "cannot read %s: %s", path, std::strerror(errno));
        return false;
    }
    // One byte more than the longest file, to tell a longer one.
    std::vector<uint8_t> bytes(STATE_FILE_MAX_BYTES + 1);
    // A file longer than any state file fills the buffer to STATE_FILE_MAX_BYTES plus one, and
    // decoding then refuses it as too long.
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        std::snprintf(error, error_size, "cannot read %s", path);
        return false;
    }
    if (const char* why = decode_state_file(bytes.data(), n, frame, state)) {
        std::snprintf(error, error_size, "%s: %s", path, why);
        return false;
    }
    return true;
}

void print_state_differences(FILE* out, uint32_t frame, const StateSnapshot& here, const StateSnapshot& there,
                             const char* here_word, const char* there_word) {
    std::fprintf(out, "frame %" PRIu32 ": state hash 0x%016" PRIx64 " %s, 0x%016" PRIx64 " %s\n", frame,
                 state_snapshot_hash(here), here_word, state_snapshot_hash(there), there_word);
    // This first call only finds the first difference and the count. The second call, with
    // print_one, prints every differing field.
    const SnapshotDifference first = compare_state_snapshots(here, there);
    char line[224];
    describe_snapshot_difference(frame, first, here_word, there_word, line, sizeof line);
    std::fprintf(out, "%s\n", line);
    // Equal snapshots get only the hash line and the description.
    if (first.count == 0) return;
    std::fprintf(out, "\n%d field%s differ%s, in the order the state hash reads them:\n", first.count,
                 first.count == 1 ? "" : "s", first.count == 1 ? "s" : "");
    std::fprintf(out, "  %-24s %16s %16s\n", "field", here_word, there_word);
    Printer printer{out};
    compare_state_snapshots(here, there, print_one, &printer);
}

