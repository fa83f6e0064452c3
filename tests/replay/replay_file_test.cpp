// Bad replay files, one case per way a file can be wrong: each is refused
// with its own reason (or, for a run that was killed, loads what it holds),
// the same way from memory and from a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "assets/temp_folder.h"
#include "platform/replay/replay.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/seam_tap.h"

namespace {

// One block of a built file: the frame count written in its head, the frame records that form its
// payload, and the state hash its head carries. The hash is a fixed value because nothing here
// replays the frames to compare states.
struct Block {
    // Written into the head as given, not counted from the payload. This lets a case make the two
    // disagree, as the blocks of 0 and 61 frames do.
    uint32_t frames;
    std::vector<uint8_t> payload;
    uint64_t hash = 0x1234;
};

// A whole file for build(): its blocks in order, whether its header is completed as a finished
// recording, and two optional edits applied at different stages of sealing.
struct Build {
    // f is false only for a killed run. build() then leaves the header's totals and body checksum
    // at zero, as a recording that never finished would have them.
    explicit Build(std::vector<Block> b, bool f = true) : blocks(std::move(b)), finished(f) {}
    std::vector<Block> blocks;
    bool finished = true;
    // Changes the header before it is sealed with its checksum.
    std::function<void(ReplayHeader&)> edit_header;
    // Changes the bytes after everything is sealed.
    std::function<void(std::vector<uint8_t>&)> edit_bytes;
};

// A file as the recorder writes it, every checksum right unless edited.
std::vector<uint8_t> build(const Build& b) {
    // The body is each block's head followed by its payload, in block order. frames sums the
    // heads' counts for the header, so the three blocks of 60, 60 and 7 frames give 127.
    std::vector<uint8_t> body;
    uint32_t frames = 0;
    for (const Block& block : b.blocks) {
        // Zero-initialised so the encoded head depends only on the three fields set below.
        ReplayBlockHead head{};
        head.frames = block.frames;
        head.payload_bytes = uint32_t(block.payload.size());
        head.state_hash = block.hash;
        uint8_t head_bytes[REPLAY_BLOCK_HEAD_BYTES];
        // The payload goes to the encoder along with the head. A payload byte changed later is
        // refused for a block's checksum, as the killed case with a damaged block expects.
        encode_replay_block_head(head, block.payload.data(), head_bytes);
        body.insert(body.end(), head_bytes, head_bytes + sizeof head_bytes);
        body.insert(body.end(), block.payload.begin(), block.payload.end());
        frames += block.frames;
    }
    // Fields shared by every built file. Levels NONE on empire 0 and NORMAL on empire 1 are what
    // an older file without level bytes reads as, so a file converted to an older version keeps
    // the same meaning.
    ReplayHeader h{};
    h.format_version = REPLAY_FORMAT_VERSION;
    std::strcpy(h.game_version, "1.0");
    h.start_time = 1700000000;
    h.computer_level[0] = LEVEL_NONE;
    h.computer_level[1] = LEVEL_NORMAL;
    // Only a finished file gets its totals and body checksum. A killed run's header keeps them
    // zero, and the killed cases below still load the frames of their whole blocks.
    if (b.finished) {
        h.flags = REPLAY_FLAG_FINISHED;
        h.frames = frames;
        h.blocks = uint32_t(b.blocks.size());
        // For the three-block good file: frames 127, blocks 3, and body_bytes equal to the three
        // heads plus 127 payload bytes.
        h.body_bytes = body.size();
        h.body_crc = replay_crc32(body.data(), body.size());
    }
    // The header edit runs after the totals are filled and before encoding, so the edited values
    // are sealed with a correct header checksum. For example, h.frames -= 1 gives 126 under a
    // valid seal, so the file is judged by its body and not by its header's checksum.
    if (b.edit_header) b.edit_header(h);
    std::vector<uint8_t> bytes(REPLAY_HEADER_BYTES);
    encode_replay_header(h, bytes.data());
    bytes.insert(bytes.end(), body.begin(), body.end());
    // The byte edit runs last, after every checksum is computed. A change to header bytes is
    // therefore refused for the header's checksum unless the edit calls reseal_header itself.
    if (b.edit_bytes) b.edit_bytes(bytes);
    return bytes;
}

// The header's checksum (after byte 187 from format 4, after byte 75 in
// formats 2 and 3) made to fit its bytes again.
void reseal_header(std::vector<uint8_t>& bytes) {
    // Byte 8 is the format version, as the version converters below write it. The choice of offset
    // has to be made after that byte is set, or the checksum lands in the wrong place.
    const size_t crc_at = bytes[8] >= 4 ? 188 : 76;
    const uint32_t crc = replay_crc32(bytes.data(), crc_at);
    // Stored low byte first: a checksum of 0x11223344 becomes the bytes 44 33 22 11.
    for (int i = 0; i < 4; ++i) bytes[crc_at + i] = uint8_t(crc >> (8 * i));
}

// The same file in format version 1: a 64-byte header, its checksum after
// byte 59, and nothing of how the game was played.
std::vector<uint8_t> as_version_1(std::vector<uint8_t> bytes) {
    // Removes the header bytes from 64 up to the current header's length, so the body follows
    // directly after byte 63.
    bytes.erase(bytes.begin() + 64, bytes.begin() + REPLAY_HEADER_BYTES);
    // The version is set before the checksum is computed because byte 8 is one of the bytes it
    // covers.
    bytes[8] = 1;
    const uint32_t crc = replay_crc32(bytes.data(), 60);
    // Writing the checksum into bytes 60 to 63 overwrites the bytes that later formats use for the
    // kind of game, the side, the input delay and a level. That is how the version 1 file loses
    // them.
    for (int i = 0; i < 4; ++i) bytes[60 + i] = uint8_t(crc >> (8 * i));
    return bytes;
}

// The same file in format version 3: an 80-byte header without a way back.
std::vector<uint8_t> as_version_3(std::vector<uint8_t> bytes) {
    // Keeps the first 80 bytes. Bytes 65 to 79, where the current format keeps the way back, are
    // zeroed. Bytes 76 to 79 then receive the version 3 checksum, because byte 8 is set to 3
    // before reseal_header picks its offset.
    bytes.erase(bytes.begin() + 80, bytes.begin() + REPLAY_HEADER_BYTES);
    std::memset(bytes.data() + 65, 0, 15);
    bytes[8] = 3;
    reseal_header(bytes);
    return bytes;
}

// The same file in format version 2: the levels' bytes zero.
std::vector<uint8_t> as_version_2(std::vector<uint8_t> bytes) {
    // Built on the version 3 form. The version byte is lowered and both level bytes at 63 and 64
    // are zeroed, then the header is sealed again because both edits change bytes the checksum
    // covers.
    bytes = as_version_3(bytes);
    bytes[8] = 2;
    bytes[63] = 0;
    bytes[64] = 0;
    reseal_header(bytes);
    return bytes;
}

// A frame record with the orders part: both empires' orders bytes.
std::vector<uint8_t> with_orders(std::vector<uint8_t> empire_0, std::vector<uint8_t> empire_1) {
    // Brace-initialisation makes a vector of one element, the value 64, not 64 zero bytes. That
    // single byte is the frame's flag byte marking the orders part, and the two empires' orders
    // bytes follow it unchanged.
    std::vector<uint8_t> frame{64};
    frame.insert(frame.end(), empire_0.begin(), empire_0.end());
    frame.insert(frame.end(), empire_1.begin(), empire_1.end());
    return frame;
}

// n frames that change nothing, in one block.
Block quiet(uint32_t n) { return Block{n, std::vector<uint8_t>(n, 0)}; }

// A finished file of one block. frames defaults to 1, so the case decides whether the payload
// fits: one_block({0, 0}) is one frame with a byte left over.
Build one_block(std::vector<uint8_t> payload, uint32_t frames = 1) { return Build{{Block{frames, std::move(payload)}}}; }

// One file and its expected outcome. refusal is a substring searched for in the loader's message;
// frames is the count replay_status() must report after a successful load.
struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    const char* refusal;  // nullptr: loads
    uint32_t frames = 0;  // when it loads
};

// Stops at the first zero byte because it uses strlen. A literal with an embedded \x00, as in the
// BMP case, contributes only the bytes before that zero.
std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

// Every case is built fresh from the same good file, so each edit starts from bytes that load and
// changes one thing.
std::vector<Case> all_cases() {
    // Three blocks of 60, 60 and 7 frames, 127 in all, which is the count every loading case
    // derived from it expects.
    const Build good{{quiet(60), quiet(60), quiet(7)}};
    std::vector<Case> cases;
    // frames defaults to 0 because a refused case never reads it.
    auto add = [&](std::string name, std::vector<uint8_t> bytes, const char* refusal, uint32_t frames = 0) {
        cases.push_back({std::move(name), std::move(bytes), refusal, frames});
    };
    // The two helpers copy good and attach one edit. edited changes raw bytes after sealing;
    // header changes fields before sealing.
    auto edited = [&](std::function<void(std::vector<uint8_t>&)> edit) {
        Build b = good;
        b.edit_bytes = std::move(edit);
        return build(b);
    };
    auto header = [&](std::function<void(ReplayHeader&)> edit) {
        Build b = good;
        b.edit_header = std::move(edit);
        return build(b);
    };

    add("good", build(good), nullptr, 127);
    // The smallest file that loads: one block of one frame whose payload is a single zero byte.
    add("one frame", build(one_block({0})), nullptr, 1);

    // Foreign files and files cut inside the header.
    add("empty", {}, "not a Keldmark replay");
    add("a text file", text("frames 120\nseed 7\n"), "not a Keldmark replay");
    add("a BMP file", text("BM6\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00"), "not a Keldmark replay");
    add("magic cut", text("KMREP"), "not a Keldmark replay");
    // The eight magic bytes alone are recognised, so the refusal moves from a foreign file to a
    // header cut short. The five-byte prefix in the case before is still foreign.
    add("magic alone", text("KMREPLAY"), "cut short in its header");
    add("header cut at 40", edited([](auto& b) { b.resize(40); }), "cut short in its header");
    // Older format versions still load, with all 127 frames.
    add("format version 1", as_version_1(build(good)), nullptr, 127);
    add("format version 2", as_version_2(build(good)), nullptr, 127);
    add("format version 3", as_version_3(build(good)), nullptr, 127);
    // The checksum is not resealed here, yet the expected reason is the version. Together with the
    // version 0 case below, this shows an unknown version is reported ahead of a header that fails
    // its checksum.
    add("format version 5", edited([](auto& b) { b[8] = 5; }), "written in another format version");
    // In a version 3 file byte 65 lies in the range that as_version_3 cleared. Setting it and
    // resealing leaves only that field wrong.
    add("a version 3 file with the byte after the levels set", edited([](auto& b) {
            b = as_version_3(b);
            b[65] = 1;
            reseal_header(b);
        }),
        "unknown header fields");
    // A host with an address, a port and a secret loads with all its frames.
    add("a network game's way back to its host", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_HOST;
            h.way_back.kind = REPLAY_WAY_BACK_ADDRESS;
            h.way_back.port = 7455;
            h.way_back.secret = 0xFEDCBA9876543210ull;
            std::snprintf(h.way_back.address, sizeof h.way_back.address, "192.168.1.20");
        }),
        nullptr, 127);
    // Byte 65 holds the kind of way back, the same byte as_version_3 clears. The value 3 is not a
    // kind the reader accepts, and resealing makes the kind the only fault.
    add("an unknown way back", edited([](auto& b) {
            b[65] = 3;
            reseal_header(b);
        }),
        "unknown way back");
    // The session is left at the default single-player kind, and a way back in such a game is
    // refused.
    add("a way back in a game of one player", header([](ReplayHeader& h) {
            h.way_back.kind = REPLAY_WAY_BACK_ADDRESS;
            h.way_back.port = 7455;
            std::snprintf(h.way_back.address, sizeof h.way_back.address, "host");
        }),
        "leads nowhere");
    // A guest's way back needs an address. The host case that follows loads with its port alone,
    // so the address rule depends on the side that recorded.
    add("a guest's way back without an address", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_GUEST;
            h.local_empire = 1;
            h.way_back.kind = REPLAY_WAY_BACK_ADDRESS;
            h.way_back.port = 7455;
        }),
        "leads nowhere");
    add("a host's way back: its port alone", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_HOST;
            h.way_back.kind = REPLAY_WAY_BACK_ADDRESS;
            h.way_back.port = 7455;
            h.way_back.secret = 99;
        }),
        nullptr, 127);
    // A way back whose port is still zero is refused as leading nowhere.
    add("a way back without a port", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_HOST;
            h.way_back.kind = REPLAY_WAY_BACK_ADDRESS;
        }),
        "leads nowhere");
    // With the kind still NONE, a nonzero secret is an unknown field: the way back's other fields
    // must stay zero when there is none.
    add("a secret without a way back", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_HOST;
            h.way_back.secret = 1;
        }),
        "unknown header fields");
    // A meeting server with an empty code is refused.
    add("a meeting server without a code", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_HOST;
            h.way_back.kind = REPLAY_WAY_BACK_MEETING;
            h.way_back.port = 7456;
            std::snprintf(h.way_back.address, sizeof h.way_back.address, "meet.example.org");
        }),
        "invite code without a meeting server");
    // A host met through a meeting server may carry a token. Setting the token's top bit shows a
    // token using the whole 64 bits still loads.
    add("a host met through a meeting server, with its token there", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_HOST;
            h.way_back.kind = REPLAY_WAY_BACK_MEETING;
            h.way_back.port = 7456;
            h.way_back.secret = 5;
            h.way_back.token = 0x8000000000000001ull;
            std::snprintf(h.way_back.address, sizeof h.way_back.address, "meet.example.org");
            std::snprintf(h.way_back.code, sizeof h.way_back.code, "K7M2QX");
        }),
        nullptr, 127);
    // The same way back as the host case above, but on a guest's recording. A token there is
    // refused as an unknown field, so only a host's recording carries one.
    add("a guest's recording with a host's token", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_GUEST;
            h.local_empire = 1;
            h.way_back.kind = REPLAY_WAY_BACK_MEETING;
            h.way_back.port = 7456;
            h.way_back.secret = 5;
            h.way_back.token = 1;
            std::snprintf(h.way_back.address, sizeof h.way_back.address, "meet.example.org");
            std::snprintf(h.way_back.code, sizeof h.way_back.code, "K7M2QX");
        }),
        "unknown header fields");
    // A token is refused with a way back to an address; only the meeting kind carries one.
    add("a token with a way back to an address", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_HOST;
            h.way_back.kind = REPLAY_WAY_BACK_ADDRESS;
            h.way_back.port = 7455;
            h.way_back.secret = 5;
            h.way_back.token = 1;
        }),
        "unknown header fields");
    // Written as raw bytes: byte 60 is the kind of game, byte 65 the kind of way back, and a 1 at
    // byte 66 gives the port a nonzero value. The address starts at byte 76, and here its second
    // byte is a control character.
    add("the host's address not text", edited([](auto& b) {
            b[60] = REPLAY_NETWORK_HOST;
            b[65] = REPLAY_WAY_BACK_ADDRESS;
            b[66] = 1;
            b[76] = 'h';
            b[77] = 0x07;
            reseal_header(b);
        }),
        "address is not text");
    // A terminated address ('h' then a zero at 77) with 'x' at 78. Bytes after the end of the text
    // must be zero, or the address is refused as not text.
    add("the host's address with bytes after its end", edited([](auto& b) {
            b[60] = REPLAY_NETWORK_HOST;
            b[65] = REPLAY_WAY_BACK_ADDRESS;
            b[66] = 1;
            b[76] = 'h';
            b[78] = 'x';
            reseal_header(b);
        }),
        "address is not text");
    // Version 2 has no level fields, so a nonzero byte at 63 is refused as an unknown field rather
    // than read as a level.
    add("a version 2 file with a level", edited([](auto& b) {
            b = as_version_2(b);
            b[63] = LEVEL_EASY;
            reseal_header(b);
        }),
        "unknown header fields");
    // Levels 0 and 4 lie outside the known levels on either empire. Only empire 0 may be
    // LEVEL_NONE, as the round-trip test's level lists show.
    add("the computer at level 0", header([](ReplayHeader& h) { h.computer_level[1] = 0; }),
        "unknown level of the computer");
    add("the computer at level 4", header([](ReplayHeader& h) { h.computer_level[1] = 4; }),
        "unknown level of the computer");
    add("empire 0's computer at level 4", header([](ReplayHeader& h) { h.computer_level[0] = 4; }),
        "unknown level of the computer");
    add("both empires played by the computer", header([](ReplayHeader& h) {
            h.computer_level[0] = LEVEL_HARD;
            h.computer_level[1] = LEVEL_EASY;
        }),
        nullptr, 127);
    // In a network game the computer may not play empire 0.
    add("the computer on empire 0 of a network game", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_HOST;
            h.computer_level[0] = LEVEL_NORMAL;
        }),
        "plays empire 0 in a network game");
    add("format version 0", edited([](auto& b) { b[8] = 0; }), "written in another format version");
    // Byte 13 lies inside the game version text, which starts at 12. It is flipped without a
    // reseal, so the header checksum refuses it.
    add("header byte changed", edited([](auto& b) { b[13] ^= 1; }), "header's checksum");
    // Sixteen non-zero bytes from 12 leave the game version field without a terminator.
    add("game version not text", edited([](auto& b) {
            std::memset(b.data() + 12, 'x', 16);
            reseal_header(b);
        }),
        "game version is not text");
    // Flag bit 4 is not among the flags the reader knows.
    add("unknown header flag", header([](ReplayHeader& h) { h.flags |= 4; }), "unknown header flags");
    // The first value past REPLAY_WATCHED, so the accepted kinds end at watched.
    add("unknown kind of game, the first after a watched one",
        header([](ReplayHeader& h) { h.session = REPLAY_WATCHED + 1; }), "unknown kind of game");
    add("a watched game", header([](ReplayHeader& h) { h.session = REPLAY_WATCHED; }), nullptr, 127);
    // local_empire must fit the kind: 0 for a watched game and for a host, 1 for a guest. The next
    // two cases break that rule from the other sides.
    add("a watched game seen from empire 1", header([](ReplayHeader& h) {
            h.session = REPLAY_WATCHED;
            h.local_empire = 1;
        }),
        "does not fit the kind of game");
    add("a guest's file seen from empire 0", header([](ReplayHeader& h) { h.session = REPLAY_NETWORK_GUEST; }),
        "does not fit the kind of game");
    add("a host's file seen from empire 1", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_HOST;
            h.local_empire = 1;
        }),
        "does not fit the kind of game");
    // A guest's file on empire 1 with an input delay of 3 loads.
    add("a guest's file", header([](ReplayHeader& h) {
            h.session = REPLAY_NETWORK_GUEST;
            h.local_empire = 1;
            h.input_delay = 3;
        }),
        nullptr, 127);
    // Byte 183 lies in the reserved range 180 to 187, which must stay zero in a header without a
    // token.
    add("a reserved header byte set", edited([](auto& b) {
            b[183] = 1;
            reseal_header(b);
        }),
        "unknown header fields");

    // A finished file whose body does not agree with its header.
    add("cut by one byte", edited([](auto& b) { b.pop_back(); }), "cut short");
    add("cut inside a block head", edited([](auto& b) { b.resize(REPLAY_HEADER_BYTES + 10); }), "cut short");
    // One byte past the body size the finished header records is refused, not ignored.
    add("one byte too many", edited([](auto& b) { b.push_back(0); }), "bytes after the recorded end");
    // Every quiet payload byte is zero, so setting this one changes the body. The header's body
    // checksum then fails.
    add("body byte changed", edited([](auto& b) { b[REPLAY_HEADER_BYTES + 20 + 3] = 1; }), "checksum of the frames");
    // A frame count the file's size cannot cover is refused by that reason, not reported as a
    // mismatch.
    add("frame count beyond the file", header([](ReplayHeader& h) { h.frames = 0xFFFFFFFFu; }),
        "more frames than the file can hold");
    // Off by one in frames or in blocks gives the same reason.
    add("frame count one off", header([](ReplayHeader& h) { h.frames -= 1; }), "frame count does not match");
    add("block count one off", header([](ReplayHeader& h) { h.blocks += 1; }), "frame count does not match");
    // A body size of 2^62 bytes, far past the file, is reported as a file cut short.
    add("body size beyond the file", header([](ReplayHeader& h) { h.body_bytes = 1ull << 62; }), "cut short");
    // A finished file with no blocks: the header's totals are all zero.
    add("no frames", build(Build{{}}), "holds no frames");

    // Blocks that lie about themselves (every checksum made to fit).
    add("block of 0 frames", build(Build{{Block{0, {0}}}}), "wrong frame count");
    add("block of 61 frames", build(Build{{quiet(61)}}), "wrong frame count");
    // One byte over REPLAY_MAX_BLOCK_BYTES is refused by its size alone.
    add("block bigger than any block", build(Build{{Block{1, std::vector<uint8_t>(REPLAY_MAX_BLOCK_BYTES + 1, 0)}}}),
        "wrong size");
    // The largest payload is accepted by size, but 60 frames of one zero byte each use only 60 of
    // its bytes.
    add("block of the biggest size", build(Build{{Block{60, std::vector<uint8_t>(REPLAY_MAX_BLOCK_BYTES, 0)}}}),
        "holds more than its frames");
    // Two bytes cannot hold five frames, so the block is refused by its size.
    add("block with fewer bytes than frames", build(Build{{Block{5, {0, 0}}}}), "wrong size");
    add("block holding more than its frames", build(one_block({0, 0})), "holds more than its frames");
    // Two bytes that do not make two whole frames, with the block's head claiming 2.
    add("block with too few frames' bytes", build(one_block({8, 1}, 2)), "cut short");

    // Frames that cannot be.
    add("a part unknown to version 1", as_version_1(build(one_block({128}))), "unknown parts");
    add("a frame without rules", build(one_block({128})), nullptr, 1);
    // Both bits: before version 4 no frame, from version 4 on a change of the input delay.
    add("a frame without rules but with orders, version 3", as_version_3(build(one_block({128 | 64, 1, 0}))),
        "without rules has orders");
    add("a frame without rules but with orders, version 2", as_version_2(build(one_block({128 | 64, 1, 0}))),
        "without rules has orders");
    add("both bits in version 1", as_version_1(build(one_block({128 | 64, 1, 0}))), "unknown parts");
    // Delays 2 and 30 load; 1 and 31 are refused. The accepted range is 2 to 30, matching the
    // least and most used in DelayChangesReadBackWithTheirOrders.
    add("delay changed to 2", build(one_block({128 | 64, 2, 1, 0})), nullptr, 1);
    add("delay changed to 30", build(one_block({128 | 64, 30, 1, 0})), nullptr, 1);
    add("delay changed to 1", build(one_block({128 | 64, 1, 1, 0})), "changes the input delay out of range");
    add("delay changed to 31", build(one_block({128 | 64, 31, 1, 0})), "changes the input delay out of range");
    // The flag byte alone, with the delay byte missing.
    add("delay changed without its byte", build(one_block({128 | 64})), "a frame is cut short");
    // A delay byte present but no orders after it.
    add("delay changed without the orders", build(one_block({128 | 64, 8})), "orders cut short");
    // The extra flag bits add the seed and button parts, and the frame still counts as one.
    add("delay changed with a seed and a button", build(one_block({32 | 4 | 128 | 64, 1, 1, 2, 8, 1, 0})), nullptr, 1);
    add("orders in a version 1 file", as_version_1(build(one_block(with_orders({1}, {0})))), "unknown parts");
    // The two empires' orders take different numbers of bytes. The frame loads only if each part
    // is read to exactly its own end.
    add("orders of both empires", build(one_block(with_orders({1 | 2 << 1, 5, 6}, {1 | 4 << 1 | 3 << 5, 1, 0, 0,
                                                                                    0, 0, 0, 0, 0}))),
        nullptr, 1);
    // Empire 0's orders name more bytes than follow, and empire 1 has none.
    add("orders cut short", build(one_block(with_orders({1 | 2 << 1, 5}, {}))), "orders cut short");
    // A cell value beyond the map.
    add("orders on a cell off the map", build(one_block(with_orders({1 | 2 << 1, 64, 6}, {0}))), "a cell off the map");
    // A speed of 5 in the bits from 5 up. Speed 3, used in DelayChangesReadBackWithTheirOrders,
    // exists.
    add("orders with speed 5", build(one_block(with_orders({1 | 5 << 5}, {0}))), "a speed that does not exist");
    add("orders of an empire nobody commands", build(one_block(with_orders({1}, {2}))),
        "an empire nobody commands");
    add("off the map without a cell", build(one_block(with_orders({1 | 8 << 1}, {0}))), "without a cell");
    add("pointer moved twice", build(one_block({3, 0x88, 0, 0})), "moves the pointer twice");
    // Two over-long numbers: one that is too far for the pointer, and one longer than 64 bits,
    // which is read as cut short.
    add("pointer out of range", build(one_block({2, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0})),
        "out of range");
    add("number longer than 64 bits",
        build(one_block({2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0})), "cut short");
    add("unknown button", build(one_block({4, 16})), "unknown buttons");
    // The count of flipped keys must be at least 1, and 257 is refused too.
    add("no keys flipped", build(one_block({8, 0})), "wrong number of keys");
    add("257 keys flipped", build(one_block({8, 0x81, 0x02})), "wrong number of keys");
    // Flipped keys must rise strictly: 40 then 38 is refused, and so is 40 twice.
    add("keys out of order", build(one_block({8, 2, 40, 38})), "out of order");
    add("the same key twice", build(one_block({8, 2, 40, 40})), "out of order");
    // One answer more than REPLAY_MAX_ANSWERS (64, per the frame round-trip case).
    add("65 key answers", build(one_block({16, 65})), "wrong number of key answers");
    // Answer calls must not go back; a call past REPLAY_MAX_CALL is refused the same way.
    add("key answers out of order", build(one_block({16, 2, 5, 16, 4, 16})), "out of order");
    add("key answer beyond the calls", build(one_block({16, 1, 0x80, 0x20, 16})), "out of order");
    // A seed part must hold at least one seed.
    add("no seeds", build(one_block({32, 0})), "wrong number of seeds");
    add("seed cut", build(one_block({32, 1, 0x80})), "cut short");

    // A run that was killed: the header was never completed.
    Build killed{{quiet(60), quiet(60)}, false};
    const std::vector<uint8_t> killed_bytes = build(killed);
    add("killed after two blocks", killed_bytes, nullptr, 120);
    // Each cut falls inside the second block. The first block stays whole, so 60 frames load, and
    // the partial block is dropped without an error.
    for (size_t cut : {size_t(1), size_t(19), size_t(20), size_t(59)}) {
        std::vector<uint8_t> b = killed_bytes;
        b.resize(b.size() - cut);
        add("killed, the last block cut by " + std::to_string(cut), b, nullptr, 60);
    }
    // A killed header with no body at all has nothing to keep.
    add("killed before any block", build(Build{{}, false}), "holds no frames");
    {
        std::vector<uint8_t> b = killed_bytes;
        b[REPLAY_HEADER_BYTES + 20 + 5] = 1;  // a whole block, damaged
        // The header carries no body checksum, so the damage is caught by the block's own
        // checksum, and a whole damaged block is refused, unlike a cut one.
        add("killed, a whole block damaged", b, "a block's checksum does not match");
    }
    return cases;
}

// Frames at the edges of what one frame holds, written and read back: the
// pointer's last one-byte and first longer moves, every key flipped, the
// most key answers up to the last call counted, two answers at one call,
// the most seeds, and two seeds in one frame (each stored as the change
// from the one before it).
TEST(ReplayFrames, FramesAtTheirLimitsReadBackAsWritten) {
    struct FrameCase {
        const char* name;
        std::function<void(ReplayFrame&)> make;
    };
    // The seed every frame starts from, matching the carry set up below.
    const int64_t seed_before = 1700000000;
    const FrameCase cases[] = {
        {"pointer moved by 7 and -8", [](ReplayFrame& f) { f.input.mouse_x += 7, f.input.mouse_y -= 8; }},
        {"pointer moved by -8 and 7", [](ReplayFrame& f) { f.input.mouse_x -= 8, f.input.mouse_y += 7; }},
        {"pointer moved by 8 across", [](ReplayFrame& f) { f.input.mouse_x += 8; }},
        {"pointer moved by 8 up", [](ReplayFrame& f) { f.input.mouse_y += 8; }},
        {"pointer moved by -9 across", [](ReplayFrame& f) { f.input.mouse_x -= 9; }},
        {"pointer moved by -9 down", [](ReplayFrame& f) { f.input.mouse_y -= 9; }},
        {"every key flipped", [](ReplayFrame& f) { std::memset(f.input.key_down, 1, sizeof f.input.key_down); }},
        {"64 key answers, the last at call 4095",
         [](ReplayFrame& f) {
             // Call i*64+63 runs from 63 to 4095, so calls rise by 64 and the last equals
             // REPLAY_MAX_CALL. The key is the answer's index.
             for (int i = 0; i < REPLAY_MAX_ANSWERS; ++i)
                 f.answers[i] = ReplayAnswer{uint16_t(i * 64 + 63), uint8_t(i)};
             f.answer_count = REPLAY_MAX_ANSWERS;
             ASSERT_EQ(f.answers[REPLAY_MAX_ANSWERS - 1].call, REPLAY_MAX_CALL);
         }},
        {"two key answers at one call",
         [](ReplayFrame& f) {
             f.answers[0] = ReplayAnswer{5, 40};
             f.answers[1] = ReplayAnswer{5, 41};
             f.answer_count = 2;
         }},
        {"64 seeds",
         [&](ReplayFrame& f) {
             // Seeds alternate around seed_before with offsets i<<40. For example, i=1 is +2^40
             // and i=2 is -2^41, so the change between them is -(2^41+2^40), a large step each
             // time.
             for (int i = 0; i < REPLAY_MAX_SEEDS; ++i) f.seeds[i] = seed_before + (i % 2 ? 1 : -1) * (int64_t(i) << 40);
             f.seed_count = REPLAY_MAX_SEEDS;
         }},
        {"two seeds",
         [&](ReplayFrame& f) {
             f.seeds[0] = seed_before + 10;
             f.seeds[1] = seed_before + 25;
             f.seed_count = 2;
         }},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayCarry before;
        start_replay_carry(before);
        // The pointer starts at (100, 100), so each move in the cases is measured from there.
        before.input.mouse_x = 100;
        before.input.mouse_y = 100;
        before.seed = seed_before;
        ReplayFrame written{};
        written.input = before.input;
        c.make(written);
        std::vector<uint8_t> bytes(REPLAY_MAX_FRAME_BYTES);
        // Encoding advances the carry it is given. The reader therefore starts from its own copy
        // of before, the state a player would have before this frame.
        ReplayCarry written_carry = before;
        const size_t size = encode_replay_frame(written, written_carry, bytes.data());

        ReplayFrame read{};
        size_t at = 0;
        ReplayCarry read_carry = before;
        // at advances past every byte decoded. Equal to size, it shows the frame was read to
        // exactly its end.
        const char* error = decode_replay_frame(bytes.data(), size, &at, REPLAY_FORMAT_VERSION, read_carry, read);
        // The carried seed after reading is the frame's last seed, or seed_before when the frame
        // has none.
        const int64_t seed = read_carry.seed;
        ASSERT_EQ(error, nullptr) << error;
        EXPECT_EQ(at, size);
        EXPECT_EQ(std::memcmp(&read.input, &written.input, sizeof read.input), 0);
        ASSERT_EQ(read.answer_count, written.answer_count);
        for (int i = 0; i < read.answer_count; ++i) {
            EXPECT_EQ(read.answers[i].call, written.answers[i].call) << "answer " << i;
            EXPECT_EQ(read.answers[i].key, written.answers[i].key) << "answer " << i;
        }
        ASSERT_EQ(read.seed_count, written.seed_count);
        for (int i = 0; i < read.seed_count; ++i) EXPECT_EQ(read.seeds[i], written.seeds[i]) << "seed " << i;
        EXPECT_EQ(seed, written.seed_count ? written.seeds[written.seed_count - 1] : seed_before);
    }
}

// A change of the input delay is written with the frame's orders whether
// they changed or not, and reads back with them; the frame's rules ran.
TEST(ReplayFrames, DelayChangesReadBackWithTheirOrders) {
    struct Case {
        const char* name;
        uint8_t delay;
        bool orders_change;
        bool buttons_change;
    };
    const Case cases[] = {
        {"the least, orders as before", REPLAY_MIN_INPUT_DELAY, false, false},
        {"the most, orders changed", REPLAY_MAX_INPUT_DELAY, true, false},
        {"with the buttons", 12, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayCarry before;
        start_replay_carry(before);
        // Both empires start from the same idle orders, so a frame whose orders are unchanged
        // still has something to write.
        before.orders.empire[0] = idle_orders(true);
        before.orders.empire[1] = idle_orders(true);
        ReplayFrame written{};
        written.input = before.input;
        if (c.buttons_change) written.input.buttons = 1;
        written.rules_ran = true;
        written.orders = before.orders;
        // Speed 3 on empire 1 is the only change to the orders.
        if (c.orders_change) written.orders.empire[1].speed = 3;
        written.delay_change = c.delay;
        std::vector<uint8_t> bytes(REPLAY_MAX_FRAME_BYTES);
        ReplayCarry written_carry = before;
        const size_t size = encode_replay_frame(written, written_carry, bytes.data());
        // The delay change sets both flag bits together in the first byte.
        EXPECT_EQ(bytes[0] & (64 | 128), 64 | 128);
        // The delay byte follows the flag byte, or follows the buttons byte when the buttons
        // changed.
        EXPECT_EQ(bytes[c.buttons_change ? 2 : 1], c.delay);
        // For example, the buttons case is flag, buttons and delay (3 bytes) plus two one-byte
        // orders, 5 in all.
        EXPECT_EQ(size, (c.buttons_change ? 3u : 2u) + 2u);  // two one-byte orders
        for (uint32_t version : {REPLAY_FORMAT_VERSION}) {
            ReplayFrame read{};
            size_t at = 0;
            ReplayCarry read_carry = before;
            const char* error = decode_replay_frame(bytes.data(), size, &at, version, read_carry, read);
            ASSERT_EQ(error, nullptr) << error;
            EXPECT_EQ(at, size);
            EXPECT_EQ(read.delay_change, c.delay);
            EXPECT_TRUE(read.rules_ran);
            EXPECT_EQ(read.orders, written.orders);
            EXPECT_EQ(read_carry.orders, written.orders);
            EXPECT_EQ(read.input.buttons, written.input.buttons);
        }
        // A version 3 reader never saw the two bits together.
        ReplayFrame read{};
        size_t at = 0;
        ReplayCarry read_carry = before;
        // The same bytes are refused by a version 3 reader, for which the two bits together meant
        // no frame.
        EXPECT_NE(decode_replay_frame(bytes.data(), size, &at, 3, read_carry, read), nullptr);
    }
    // A frame that keeps its delay reads 0.
    ReplayCarry before;
    start_replay_carry(before);
    ReplayFrame written{};
    written.input = before.input;
    written.rules_ran = true;
    uint8_t bytes[REPLAY_MAX_FRAME_BYTES];
    ReplayCarry carry = before;
    const size_t size = encode_replay_frame(written, carry, bytes);
    ReplayFrame read{};
    // Set to 9 first, so the test sees decode write 0 rather than leave the field as it was.
    read.delay_change = 9;
    size_t at = 0;
    // before is passed as the carry directly, since nothing reads it afterwards.
    ASSERT_EQ(decode_replay_frame(bytes, size, &at, REPLAY_FORMAT_VERSION, before, read), nullptr);
    EXPECT_EQ(read.delay_change, 0);
}

// Two keys that flip at the same key test (which the format allows) both
// flip there when played back.
TEST(ReplayFrames, TwoKeyFlipsAtOneCallBothTakeEffect) {
    ReplayCarry before;
    start_replay_carry(before);
    ReplayFrame frame{};
    frame.input = before.input;
    // Both answers are at call 0, for keys 40 and 41.
    frame.answers[0] = ReplayAnswer{0, 40};
    frame.answers[1] = ReplayAnswer{0, 41};
    frame.answer_count = 2;
    std::vector<uint8_t> payload(REPLAY_MAX_FRAME_BYTES);
    // Trimmed to the encoded length so the payload holds exactly one frame.
    payload.resize(encode_replay_frame(frame, before, payload.data()));
    // Wrapped in a finished one-block file, so the answers go through the loader and player and
    // not only the frame decoder.
    const std::vector<uint8_t> bytes = build(one_block(payload));
    char error[256] = "";
    ASSERT_TRUE(load_replay_bytes(bytes.data(), bytes.size(), error, sizeof error)) << error;
    start_replay_playing();
    // The first frame begins, and its answers are in force before any key is tested.
    ASSERT_TRUE(replay_begin_frame());
    EXPECT_TRUE(tap_key_held(40, false));
    EXPECT_TRUE(tap_key_held(41, false)) << "the second flip at call 0 was lost";
    // Key 42 was never answered and must stay up.
    EXPECT_FALSE(tap_key_held(42, false));
    stop_replay_playing();
}

// Every header field of the current version reads back as written, the
// levels of both empires among them; an older version reads as played at
// normal, with no computer on empire 0.
TEST(ReplayHeaders, ReadBackAsWritten) {
    // Empire 1 is always played by the computer here, while empire 0 may be NONE, giving 4 x 3 =
    // 12 headers.
    const uint8_t levels_1[] = {LEVEL_EASY, LEVEL_NORMAL, LEVEL_HARD};
    const uint8_t levels_0[] = {LEVEL_NONE, LEVEL_EASY, LEVEL_NORMAL, LEVEL_HARD};
    for (uint8_t l0 : levels_0) {
        for (uint8_t l1 : levels_1) {
            ReplayHeader h{};
            std::strcpy(h.game_version, "9.8.7-abcdefghi");
            h.flags = REPLAY_FLAG_FINISHED | REPLAY_FLAG_GAME_OVER;
            // Each field gets distinct byte values, so a field written to the wrong offset or in
            // the wrong byte order fails the comparison.
            h.frames = 0x01020304u;
            h.blocks = 0x0a0b0c0du;
            h.body_bytes = 0x1122334455667788ull;
            h.body_crc = 0xdeadbeefu;
            h.start_time = -1234567890123ll;
            h.session = REPLAY_ONE_PLAYER;
            h.computer_level[0] = l0;
            h.computer_level[1] = l1;
            uint8_t bytes[REPLAY_HEADER_BYTES];
            encode_replay_header(h, bytes);
            ReplayHeader r{};
            ASSERT_EQ(decode_replay_header(bytes, sizeof bytes, r), nullptr);
            EXPECT_EQ(r.format_version, REPLAY_FORMAT_VERSION);
            EXPECT_EQ(r.header_bytes, REPLAY_HEADER_BYTES);
            EXPECT_STREQ(r.game_version, h.game_version);
            EXPECT_EQ(r.flags, h.flags);
            EXPECT_EQ(r.frames, h.frames);
            EXPECT_EQ(r.blocks, h.blocks);
            EXPECT_EQ(r.body_bytes, h.body_bytes);
            EXPECT_EQ(r.body_crc, h.body_crc);
            EXPECT_EQ(r.start_time, h.start_time);
            EXPECT_EQ(r.session, h.session);
            EXPECT_EQ(r.local_empire, h.local_empire);
            EXPECT_EQ(r.input_delay, h.input_delay);
            EXPECT_EQ(r.computer_level[0], l0);
            EXPECT_EQ(r.computer_level[1], l1);
            // Byte 63 holds empire 1's level and byte 64 holds empire 0's, the reverse of the
            // array order.
            EXPECT_EQ(bytes[63], l1);
            EXPECT_EQ(bytes[64], l0);
        }
    }
    // A guest's header at the host's level.
    ReplayHeader guest{};
    guest.session = REPLAY_NETWORK_GUEST;
    guest.local_empire = 1;
    guest.input_delay = 30;
    guest.computer_level[1] = LEVEL_HARD;
    uint8_t bytes[REPLAY_HEADER_BYTES];
    encode_replay_header(guest, bytes);
    ReplayHeader r{};
    ASSERT_EQ(decode_replay_header(bytes, sizeof bytes, r), nullptr);
    EXPECT_EQ(r.session, REPLAY_NETWORK_GUEST);
    EXPECT_EQ(r.local_empire, 1);
    EXPECT_EQ(r.input_delay, 30);
    EXPECT_EQ(r.computer_level[0], LEVEL_NONE);
    EXPECT_EQ(r.computer_level[1], LEVEL_HARD);
    // A host's way back through a meeting server, its token there among it,
    // at its place in the header.
    ReplayHeader host{};
    host.session = REPLAY_NETWORK_HOST;
    host.computer_level[1] = LEVEL_NORMAL;
    host.way_back.kind = REPLAY_WAY_BACK_MEETING;
    host.way_back.port = 7456;
    host.way_back.secret = 0x0102030405060708ull;
    host.way_back.token = 0xF1E2D3C4B5A69788ull;
    std::snprintf(host.way_back.address, sizeof host.way_back.address, "meet.example.org");
    std::snprintf(host.way_back.code, sizeof host.way_back.code, "K7M2QX");
    uint8_t host_bytes[REPLAY_HEADER_BYTES];
    encode_replay_header(host, host_bytes);
    ReplayHeader back{};
    ASSERT_STREQ(decode_replay_header(host_bytes, sizeof host_bytes, back), nullptr);
    EXPECT_EQ(back.way_back.kind, REPLAY_WAY_BACK_MEETING);
    EXPECT_EQ(back.way_back.secret, host.way_back.secret);
    EXPECT_EQ(back.way_back.token, host.way_back.token);
    EXPECT_STREQ(back.way_back.code, "K7M2QX");
    // The token is stored low byte first in bytes 180 to 187, so 0x88 is at 180 and 0xF1 at 187.
    // These are the bytes that must be zero when there is no token.
    EXPECT_EQ(host_bytes[180], 0x88);
    EXPECT_EQ(host_bytes[187], 0xF1);
    // The same header as version 2 (its level bytes zero): normal.
    std::vector<uint8_t> v2(bytes, bytes + sizeof bytes);
    v2 = as_version_2(v2);
    ASSERT_EQ(decode_replay_header(v2.data(), v2.size(), r), nullptr);
    EXPECT_EQ(r.format_version, 2u);
    EXPECT_EQ(r.computer_level[0], LEVEL_NONE);
    EXPECT_EQ(r.computer_level[1], LEVEL_NORMAL);
}

// Each case goes through check_replay_bytes from memory and load_replay_file from a file. Both
// must agree on success, and on the exact message when refusing.
TEST(ReplayFiles, EachBadFileIsRefusedWithItsReason) {
    TempFolder folder;
    int n = 0;
    for (const Case& c : all_cases()) {
        SCOPED_TRACE(c.name);
        char error[256] = "";
        const bool checked = check_replay_bytes(c.bytes.data(), c.bytes.size(), error, sizeof error);
        const std::string from_check = error;
        // Cleared so the file's message cannot be the check's message left over.
        error[0] = '\0';
        // Numbered names keep the cases' files apart in one folder.
        const std::string path = folder.write("case" + std::to_string(n++) + ".kmreplay", c.bytes);
        const bool loaded = load_replay_file(path.c_str(), error, sizeof error);
        const std::string from_file = error;
        EXPECT_EQ(checked, loaded);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(loaded) << from_file;
            EXPECT_EQ(replay_status().frames, c.frames);
            // Loading alone does not start playback.
            EXPECT_FALSE(replay_playing());
        } else {
            EXPECT_FALSE(loaded);
            EXPECT_NE(from_file.find(c.refusal), std::string::npos) << "expected '" << c.refusal << "', got '"
                                                                    << from_file << "'";
            EXPECT_EQ(from_check, from_file);
            // Nothing of a refused file is kept.
            EXPECT_EQ(replay_status().frames, 0u);
        }
        // Each case ends with nothing playing, so the next starts from a cleared state.
        stop_replay_playing();
    }
}

// Bytes 180 to 187 of the header (65 to 75 in format 3) are kept for later
// and must be zero: each one set, alone, to any bit, is refused; bytes 60 to
// 64 are fields (63 and 64 the computer's levels, which take only the levels
// there are).
TEST(ReplayHeader, EveryReservedByteSetIsRefused) {
    // One block of 60 frames, decoded first to show the base header is accepted.
    const std::vector<uint8_t> good = build(Build{{quiet(60)}});
    ReplayHeader header{};
    ASSERT_EQ(decode_replay_header(good.data(), good.size(), header), nullptr);
    std::vector<std::pair<size_t, bool>> reserved;  // (byte, in a format 3 file)
    // Bytes 180 to 187 are reserved in the current header, and 65 to 75 in a format 3 header.
    for (size_t at = 180; at < 188; ++at) reserved.push_back({at, false});
    for (size_t at = 65; at < 76; ++at) reserved.push_back({at, true});
    for (const auto& [at, v3] : reserved) {
        // The lowest bit, the highest bit and all bits, each set on its own.
        for (uint8_t value : {uint8_t(1), uint8_t(0x80), uint8_t(0xFF)}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(value) + (v3 ? " of format 3" : ""));
            std::vector<uint8_t> bytes = v3 ? as_version_3(good) : good;
            bytes[at] = value;
            // Resealed so the byte's value is the only thing that can cause a refusal.
            reseal_header(bytes);
            const char* why = decode_replay_header(bytes.data(), bytes.size(), header);
            ASSERT_NE(why, nullptr);
            EXPECT_STREQ(why, "damaged (unknown header fields)");
            char error[256] = "";
            // The whole-file check refuses it too, not just the header decoder.
            EXPECT_FALSE(check_replay_bytes(bytes.data(), bytes.size(), error, sizeof error));
        }
    }
    // A level byte beyond the levels there are is refused, not taken as
    // kept for later.
    for (size_t at : {size_t(63), size_t(64)}) {
        SCOPED_TRACE("level byte " + std::to_string(at));
        std::vector<uint8_t> bytes = good;
        // One past LEVEL_HARD gets the level reason, not the reserved-field reason.
        bytes[at] = uint8_t(LEVEL_HARD + 1);
        reseal_header(bytes);
        EXPECT_STREQ(decode_replay_header(bytes.data(), bytes.size(), header),
                     "damaged (an unknown level of the computer)");
    }
    // The input delay's byte takes any value.
    std::vector<uint8_t> bytes = good;
    // The header accepts any delay byte, unlike a frame's delay change, which must be 2 to 30.
    bytes[62] = 0xFF;
    reseal_header(bytes);
    EXPECT_EQ(decode_replay_header(bytes.data(), bytes.size(), header), nullptr);
    EXPECT_EQ(header.input_delay, 0xFF);
}

// Every field of the header, written with values at its edges and read back
// from its bytes, and from a file through the loader.
TEST(ReplayHeader, EveryFieldReadsBackAsWritten) {
    struct Case {
        const char* version;
        uint32_t flags;
        uint32_t frames, blocks;
        uint64_t body_bytes;
        uint32_t body_crc;
        int64_t start_time;
        uint8_t session, local_empire, input_delay;
        uint8_t level_0, level_1;  // the computer's levels on empires 0 and 1
    };
    const Case cases[] = {
        {"1.1", 0, 0, 0, 0, 0, 0, REPLAY_ONE_PLAYER, 0, 0, LEVEL_NONE, LEVEL_NORMAL},
        {"1.1", REPLAY_FLAG_FINISHED, 1, 1, 21, 0xFFFFFFFFu, 1700000000, REPLAY_NETWORK_HOST, 0, 2, LEVEL_NONE,
         LEVEL_EASY},
        {"123456789012345", REPLAY_FLAG_FINISHED | REPLAY_FLAG_GAME_OVER, 0xFFFFFFFFu, 0x04444445u,
         0x0123456789ABCDEFull, 0x80000001u, INT64_MIN, REPLAY_NETWORK_GUEST, 1, 30, LEVEL_NONE, LEVEL_HARD},
        {"9.9", REPLAY_FLAG_GAME_OVER, 7, 3, 1ull << 40, 1, INT64_MAX, REPLAY_NETWORK_GUEST, 1, 255, LEVEL_NONE,
         LEVEL_NORMAL},
        {"2.0-test", REPLAY_FLAG_FINISHED, 60, 1, 80, 0x5A5A5A5Au, -1, REPLAY_ONE_PLAYER, 0, 17, LEVEL_HARD,
         LEVEL_EASY},
        {"1.2", REPLAY_FLAG_FINISHED, 3000, 50, 4096, 0x12345678u, 1766000000, REPLAY_WATCHED, 0, 4, LEVEL_NONE,
         LEVEL_HARD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + ", delay " + std::to_string(c.input_delay));
        ReplayHeader written{};
        written.format_version = REPLAY_FORMAT_VERSION;
        // strncpy copies at most the field length minus one, and written{} already holds the
        // terminator.
        std::strncpy(written.game_version, c.version, sizeof written.game_version - 1);
        written.flags = c.flags;
        written.frames = c.frames;
        written.blocks = c.blocks;
        written.body_bytes = c.body_bytes;
        written.body_crc = c.body_crc;
        written.start_time = c.start_time;
        written.session = c.session;
        written.local_empire = c.local_empire;
        written.input_delay = c.input_delay;
        written.computer_level[0] = c.level_0;
        written.computer_level[1] = c.level_1;
        uint8_t bytes[REPLAY_HEADER_BYTES];
        encode_replay_header(written, bytes);
        ReplayHeader read{};
        // Filled with 0xCC so a field decode forgets shows up as 0xCC and not as a lucky zero.
        std::memset(static_cast<void*>(&read), 0xCC, sizeof read);
        ASSERT_EQ(decode_replay_header(bytes, sizeof bytes, read), nullptr);
        EXPECT_EQ(read.format_version, REPLAY_FORMAT_VERSION);
        EXPECT_EQ(read.header_bytes, REPLAY_HEADER_BYTES);
        EXPECT_STREQ(read.game_version, c.version);
        EXPECT_EQ(read.flags, c.flags);
        EXPECT_EQ(read.frames, c.frames);
        EXPECT_EQ(read.blocks, c.blocks);
        EXPECT_EQ(read.body_bytes, c.body_bytes);
        EXPECT_EQ(read.body_crc, c.body_crc);
        EXPECT_EQ(read.start_time, c.start_time);
        EXPECT_EQ(read.session, c.session);
        EXPECT_EQ(read.local_empire, c.local_empire);
        EXPECT_EQ(read.input_delay, c.input_delay);
        EXPECT_EQ(read.computer_level[0], c.level_0);
        EXPECT_EQ(read.computer_level[1], c.level_1);
        // No way back was written, so its kind reads as NONE.
        EXPECT_EQ(read.way_back.kind, REPLAY_WAY_BACK_NONE);
    }
    // The way back, at the edges of its fields: the longest address and
    // code, the highest port, every bit of the secret.
    {
        ReplayHeader written{};
        std::snprintf(written.game_version, sizeof written.game_version, "1.1");
        written.session = REPLAY_NETWORK_GUEST;
        written.local_empire = 1;
        written.computer_level[0] = LEVEL_NONE;
        written.computer_level[1] = LEVEL_NORMAL;
        written.way_back.kind = REPLAY_WAY_BACK_MEETING;
        // The largest port, every bit of the secret, an address filled to one below its size, and
        // an eight-character code.
        written.way_back.port = 65535;
        written.way_back.secret = 0xFFFFFFFFFFFFFFFFull;
        std::memset(written.way_back.address, 'm', sizeof written.way_back.address - 1);
        std::snprintf(written.way_back.code, sizeof written.way_back.code, "ABCDEFGH");
        uint8_t bytes[REPLAY_HEADER_BYTES];
        encode_replay_header(written, bytes);
        ReplayHeader read{};
        ASSERT_EQ(decode_replay_header(bytes, sizeof bytes, read), nullptr);
        EXPECT_EQ(read.way_back.kind, REPLAY_WAY_BACK_MEETING);
        EXPECT_EQ(read.way_back.port, 65535);
        EXPECT_EQ(read.way_back.secret, 0xFFFFFFFFFFFFFFFFull);
        EXPECT_STREQ(read.way_back.address, written.way_back.address);
        EXPECT_STREQ(read.way_back.code, "ABCDEFGH");
    }
    // Through the loader: a finished file of a guest's game keeps its kind,
    // side, delay, version and start time.
    Build b{{quiet(60), quiet(5)}};
    b.edit_header = [](ReplayHeader& h) {
        h.session = REPLAY_NETWORK_GUEST;
        h.local_empire = 1;
        h.input_delay = 23;
        h.start_time = -5;
        std::strcpy(h.game_version, "7.7");
    };
    const std::vector<uint8_t> file = build(b);
    char error[256] = "";
    ASSERT_TRUE(load_replay_bytes(file.data(), file.size(), error, sizeof error)) << error;
    EXPECT_EQ(replay_status().session.kind, REPLAY_NETWORK_GUEST);
    EXPECT_EQ(replay_status().session.local_empire, 1);
    EXPECT_EQ(replay_status().session.input_delay, 23);
    EXPECT_EQ(replay_status().start_time, -5);
    EXPECT_STREQ(replay_status().game_version, "7.7");
    EXPECT_EQ(replay_status().frames, 65u);
    EXPECT_TRUE(replay_status().finished_file);
    stop_replay_playing();
}

TEST(ReplayFiles, WhatIsNoReplayFileAtAllIsRefused) {
    TempFolder folder;
    const std::string missing = (folder.path() / "missing.kmreplay").string();
    struct FileCase {
        const char* name;
        std::string path;
        const char* refusal;
    };
    // The missing path's message contains the system's "No such file" text. A folder and a device
    // are both refused as not regular files.
    const FileCase cases[] = {
        {"missing", missing, "No such file"},
        {"a folder", folder.path().string(), "not a regular file"},
        {"a device", "/dev/zero", "not a regular file"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        char error[256] = "";
        EXPECT_FALSE(load_replay_file(c.path.c_str(), error, sizeof error));
        EXPECT_NE(std::string(error).find(c.refusal), std::string::npos) << error;
    }
}

// Where a run's replay goes when no file is named.
TEST(ReplayFiles, TheDefaultFileIsInTheStateFolderNamedByTheStartTime) {
    TempFolder folder;
    const std::string state = (folder.path() / "state").string();
    const std::string home = (folder.path() / "home").string();
    struct PathCase {
        const char* name;
        const char* xdg_state_home;  // nullptr: unset
        std::string expected_folder;
    };
    const PathCase cases[] = {
        {"XDG_STATE_HOME", state.c_str(), state + "/keldmark/replays/"},
        {"unset", nullptr, home + "/.local/state/keldmark/replays/"},
        {"relative, so ignored", "relative/state", home + "/.local/state/keldmark/replays/"},
    };
    // HOME and XDG_STATE_HOME are saved so the environment can be put back after the cases.
    const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* saved_state = std::getenv("XDG_STATE_HOME");
    const std::string saved_state_text = saved_state ? saved_state : "";
    setenv("HOME", home.c_str(), 1);
    // UTC makes the name built from the start time the same in any local time zone.
    setenv("TZ", "UTC", 1);
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A relative XDG_STATE_HOME is ignored and the path falls back under HOME.
        if (c.xdg_state_home) setenv("XDG_STATE_HOME", c.xdg_state_home, 1);
        else unsetenv("XDG_STATE_HOME");
        char path[4096];
        char error[256];
        ASSERT_TRUE(default_replay_path(1700000000, path, sizeof path, error, sizeof error)) << error;
        EXPECT_EQ(std::string(path), c.expected_folder + "2023-11-14_22-13-20.kmreplay");
        // The folders exist; a second run in the same second gets the next name.
        folder.write(std::string(path).substr(folder.path().string().size() + 1), {1});
        ASSERT_TRUE(default_replay_path(1700000000, path, sizeof path, error, sizeof error)) << error;
        EXPECT_EQ(std::string(path), c.expected_folder + "2023-11-14_22-13-20-2.kmreplay");
        // Removed so a later case does not find the first name already taken.
        std::filesystem::remove(c.expected_folder + "2023-11-14_22-13-20.kmreplay");
    }
    setenv("HOME", saved_home.c_str(), 1);
    if (saved_state) setenv("XDG_STATE_HOME", saved_state_text.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
}

}  // namespace
