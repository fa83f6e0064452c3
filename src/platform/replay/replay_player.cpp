// The player: the whole file is read and checked once, before the first
// frame; then each frame is decoded from memory as it begins, so a bad file
// is refused before anything plays and nothing is allocated while frames run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "platform/input_state.h"
#include "platform/replay/replay.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/replay_parts.h"
#include "sim/state_hash.h"
#include "world/world.h"

namespace {

// Where the reading stands in the body.
struct Cursor {
    size_t block_at;        // the block being read
    ReplayBlockHead head;
    size_t frame_at;        // next frame inside it
    size_t payload_end;
    uint32_t frames_left;   // in this block, after the frame at frame_at
};

struct Player {
    bool loaded;
    bool playing;
    bool fast;
    uint8_t* data;
    size_t size;            // the usable part: a cut-off tail is left out
    ReplayHeader header;
    Cursor cursor;
    ReplayFrame frame;      // the frame decoded last
    ReplayCarry carry;      // what it leaves for the next
    bool orders_taken;      // the frame's rules asked for its orders
    bool held[256];
    uint32_t calls;
    int answer_next;
    int seed_next;
    bool started;           // the first frame has begun
    ReplayStatus status;
};

Player player;

void set_error(char* error, size_t error_size, const char* why) { std::snprintf(error, error_size, "%s", why); }

// Moves the cursor to the block at `at`; the block was checked on loading.
void enter_block(Cursor& c, const uint8_t* data, size_t at) {
    c.block_at = at;
    decode_replay_block_head(data + at, c.head);
    c.frame_at = at + REPLAY_BLOCK_HEAD_BYTES;
    c.payload_end = c.frame_at + c.head.payload_bytes;
    c.frames_left = c.head.frames;
}

// Walks every block and frame of data (a header already read). usable gets
// the bytes up to the last whole block, frames and blocks their counts.
const char* walk_body(const uint8_t* data, size_t size, const ReplayHeader& header, size_t* usable,
                      uint32_t* frames, uint32_t* blocks, uint64_t* last_hash) {
    const bool finished = (header.flags & REPLAY_FLAG_FINISHED) != 0;
    size_t at = header.header_bytes;
    uint64_t frame_total = 0;
    uint32_t block_total = 0;
    static ReplayCarry carry;
    start_replay_carry(carry);
    static ReplayFrame frame;
    while (at < size) {
        const size_t left = size - at;
        ReplayBlockHead head;
        if (left < REPLAY_BLOCK_HEAD_BYTES) {
            if (finished) return "cut short (a block is missing its end)";
            break;  // an unfinished recording: the block being written was lost
        }
        if (const char* why = decode_replay_block_head(data + at, head)) return why;
        if (left - REPLAY_BLOCK_HEAD_BYTES < head.payload_bytes) {
            if (finished) return "cut short (a block is missing its end)";
            break;
        }
        const uint8_t* payload = data + at + REPLAY_BLOCK_HEAD_BYTES;
        if (!replay_block_crc_ok(head, data + at, payload)) return "damaged (a block's checksum does not match)";
        size_t in = 0;
        for (uint32_t f = 0; f < head.frames; ++f) {
            if (const char* why = decode_replay_frame(payload, head.payload_bytes, &in, header.format_version, carry,
                                                      frame))
                return why;
        }
        if (in != head.payload_bytes) return "damaged (a block holds more than its frames)";
        frame_total += head.frames;
        block_total += 1;
        *last_hash = head.state_hash;
        at += REPLAY_BLOCK_HEAD_BYTES + head.payload_bytes;
    }
    if (frame_total > UINT32_MAX) return "damaged (too many frames)";
    *usable = at;
    *frames = uint32_t(frame_total);
    *blocks = block_total;
    return nullptr;
}

// What a check of a whole file finds out for the player.
struct CheckedReplay {
    ReplayHeader header;
    size_t usable = 0;       // bytes up to the end of the last whole block
    uint32_t frames = 0;
    uint32_t blocks = 0;
    uint64_t last_hash = 0;  // the state hash after the last block
};

// Checks a whole file in memory; null when it can be played.
const char* check_bytes(const uint8_t* data, size_t size, CheckedReplay& c) {
    ReplayHeader& header = c.header;
    if (const char* why = decode_replay_header(data, size, header)) return why;
    const bool finished = (header.flags & REPLAY_FLAG_FINISHED) != 0;
    const uint64_t body = size - header.header_bytes;
    if (finished) {
        if (body < header.body_bytes) return "cut short (the file is smaller than its header says)";
        if (body > header.body_bytes) return "damaged (bytes after the recorded end)";
        // Every frame takes at least one byte: a frame count beyond the
        // body's size is a lie, whatever the checksum says.
        if (header.frames > body) return "damaged (more frames than the file can hold)";
        if (replay_crc32(data + header.header_bytes, size_t(body)) != header.body_crc)
            return "damaged (the checksum of the frames does not match)";
    }
    if (const char* why = walk_body(data, size, header, &c.usable, &c.frames, &c.blocks, &c.last_hash)) return why;
    if (finished && (c.frames != header.frames || c.blocks != header.blocks))
        return "damaged (the header's frame count does not match the frames)";
    if (c.frames == 0) return "holds no frames";
    return nullptr;
}

void apply_input(const ReplayInput& in) {
    for (int k = 0; k < 256; ++k) key_down[k] = in.key_down[k];
    mouse_x = in.mouse_x;
    mouse_y = in.mouse_y;
    mouse_buttons[MOUSE_LEFT] = (in.buttons >> MOUSE_LEFT) & 1;
    mouse_buttons[MOUSE_MIDDLE] = (in.buttons >> MOUSE_MIDDLE) & 1;
    mouse_buttons[MOUSE_RIGHT] = (in.buttons >> MOUSE_RIGHT) & 1;
    window_active = in.window_active != 0;
}

// The next frame, from the current block or the one after it.
void decode_next_frame() {
    Cursor& c = player.cursor;
    if (c.frames_left == 0) enter_block(c, player.data, c.payload_end);
    decode_replay_frame(player.data, c.payload_end, &c.frame_at, player.header.format_version, player.carry,
                        player.frame);
    c.frames_left -= 1;
    if (player.frame.delay_change != 0) {
        player.status.input_delay_now = player.frame.delay_change;
        player.status.delay_changes += 1;
    }
    player.answer_next = 0;
    player.seed_next = 0;
    player.orders_taken = false;
}

// Frames are counted from 1; what happens before the first frame (the
// first game's seed) counts with the first.
void note_misfit() {
    const uint32_t played = player.status.frames_played;
    if (player.status.first_misfit < 0) player.status.first_misfit = played > 0 ? played : 1;
}

// The frame that began last is over: whatever it recorded must have been
// asked for, and at the end of a block the state must hash as recorded.
void end_frame() {
    if (player.answer_next < player.frame.answer_count || player.seed_next < player.frame.seed_count) note_misfit();
    // Rules that ran where the recording's did not, or the other way round.
    if (player.header.format_version > 1 && player.frame.rules_ran != player.orders_taken) note_misfit();
    if (player.cursor.frames_left != 0) return;
    ReplayStatus& s = player.status;
    // Version 1 hashed the view of its one player with the game.
    const uint64_t found = player.header.format_version == 1 ? legacy_state_hash() : game_state_hash();
    s.hashes_checked += 1;
    if (found != player.cursor.head.state_hash && s.first_mismatch < 0) {
        s.first_mismatch = s.frames_played;
        s.expected_hash = player.cursor.head.state_hash;
        s.found_hash = found;
    }
}

}  // namespace

bool check_replay_bytes(const uint8_t* data, size_t size, char* error, size_t error_size) {
    CheckedReplay checked;
    if (const char* why = check_bytes(data, size, checked)) {
        set_error(error, error_size, why);
        return false;
    }
    return true;
}

bool load_replay_bytes(const uint8_t* data, size_t size, char* error, size_t error_size) {
    stop_replay_playing();
    CheckedReplay checked;
    if (const char* why = check_bytes(data, size, checked)) {
        set_error(error, error_size, why);
        return false;
    }
    const ReplayHeader& header = checked.header;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(checked.usable));
    if (copy == nullptr) {
        set_error(error, error_size, "too big to be read into memory");
        return false;
    }
    std::memcpy(copy, data, checked.usable);
    player = Player{};
    player.loaded = true;
    player.data = copy;
    player.size = checked.usable;
    player.header = header;
    ReplayStatus& s = player.status;
    s.frames = checked.frames;
    s.hashes = checked.blocks;
    s.first_mismatch = -1;
    s.first_misfit = -1;
    s.final_hash = checked.last_hash;
    s.finished_file = (header.flags & REPLAY_FLAG_FINISHED) != 0;
    s.game_over = (header.flags & REPLAY_FLAG_GAME_OVER) != 0;
    std::memcpy(s.game_version, header.game_version, sizeof s.game_version);
    s.format_version = header.format_version;
    s.start_time = header.start_time;
    s.session.kind = header.session;
    s.session.local_empire = header.local_empire;
    s.session.input_delay = header.input_delay;
    s.input_delay_now = header.input_delay;
    s.session.computer_level[0] = header.computer_level[0];
    s.session.computer_level[1] = header.computer_level[1];
    s.session.way_back = header.way_back;
    return true;
}

bool load_replay_file(const char* path, char* error, size_t error_size) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        set_error(error, error_size, std::strerror(errno));
        return false;
    }
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        set_error(error, error_size, "not a regular file");
        return false;
    }
    if (uint64_t(info.st_size) > REPLAY_MAX_FILE_BYTES) {
        std::fclose(file);
        set_error(error, error_size, "too big to be a Keldmark replay");
        return false;
    }
    const size_t size = size_t(info.st_size);
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    const bool read = bytes != nullptr && std::fread(bytes, 1, size, file) == size;
    std::fclose(file);
    bool loaded = false;
    if (!read) set_error(error, error_size, bytes == nullptr ? "too big to be read into memory" : "cannot be read");
    else loaded = load_replay_bytes(bytes, size, error, error_size);
    std::free(bytes);
    return loaded;
}

void start_replay_playing() {
    if (!player.loaded) return;
    player.playing = true;
    player.started = false;
    player.calls = 0;
    std::memset(player.held, 0, sizeof player.held);
    start_replay_carry(player.carry);
    player.cursor.frames_left = 0;
    player.cursor.payload_end = player.header.header_bytes;
    // The game is seen from the side that recorded it, at its levels.
    local_empire = player.header.local_empire;
    adopt_replay_levels();
    // The first frame is decoded now: the first game is seeded before it.
    decode_next_frame();
}

void adopt_replay_levels() {
    if (!player.loaded) return;
    computer_level[0] = player.header.computer_level[0];
    computer_level[1] = player.header.computer_level[1];
}

bool replay_playing() { return player.playing; }
void set_replay_fast(bool fast) { player.fast = fast; }
bool replay_fast() { return player.fast; }

void stop_replay_playing() {
    std::free(player.data);
    player = Player{};
}

const ReplayStatus& replay_status() { return player.status; }

bool replay_matches() { return player.status.first_mismatch < 0 && player.status.first_misfit < 0; }

bool player_key_answer(int virtual_key) {
    const ReplayFrame& f = player.frame;
    while (player.answer_next < f.answer_count && f.answers[player.answer_next].call == player.calls) {
        player.held[f.answers[player.answer_next].key] ^= true;
        player.answer_next += 1;
    }
    if (player.calls < UINT32_MAX) player.calls += 1;
    return virtual_key >= 0 && virtual_key < 256 && player.held[virtual_key];
}

int64_t player_seed(int64_t live_seconds) {
    if (player.seed_next < player.frame.seed_count) {
        const int64_t seed = player.frame.seeds[player.seed_next++];
        if (!player.status.seeded) {
            player.status.seeded = true;
            player.status.first_seed = seed;
        }
        return seed;
    }
    note_misfit();
    (void)live_seconds;
    return player.carry.seed;
}

bool player_frame_rules_run() { return player.frame.rules_ran; }

// A version 1 file holds no orders: its one player's, made again from the
// recorded input, stand.
void player_frame_orders(FrameOrders& orders) {
    if (player.header.format_version == 1) return;
    orders = player.frame.orders;
    player.orders_taken = true;
}

bool player_begin_frame() {
    ReplayStatus& s = player.status;
    if (s.ended) return false;
    if (player.started) {
        end_frame();
        if (s.frames_played == s.frames) {
            s.ended = true;
            return false;
        }
        decode_next_frame();
    }
    player.started = true;
    apply_input(player.frame.input);
    player.calls = 0;
    s.frames_played += 1;
    return true;
}
