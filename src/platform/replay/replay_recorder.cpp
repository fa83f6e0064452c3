// The recorder: each frame is encoded when the next one begins (or at the
// end), into a block buffer that goes to the file every 60 frames with the
// state hash, and is flushed there, so a run that is killed loses at most
// the last second; a thread puts it on the disk every few seconds. The
// header is completed when the recording finishes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/input_state.h"
#include "platform/replay/replay.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/disk_sync.h"
#include "platform/replay/replay_parts.h"
#include "sim/gold_and_victory.h"
#include "sim/state_hash.h"

namespace {

struct Recorder {
    bool on;
    FILE* file;
    const char* program;
    char path[4096];
    ReplayHeader header;
    bool frame_open;          // a frame has begun and is not yet encoded
    ReplayFrame frame;        // its input and what happened during it
    ReplayCarry carry;        // what the frames encoded so far leave for the next
    bool held[256];           // the answers given so far, by key
    uint32_t calls;           // key tests in this frame so far
    uint32_t block_frames;
    size_t block_bytes;
};

Recorder recorder;
uint8_t block_buffer[REPLAY_MAX_BLOCK_BYTES];
char file_buffer[1 << 16];

void stop_with_failure(const char* what) {
    std::fprintf(stderr, "%s: cannot record the replay %s: %s; the game goes on without recording\n",
                 recorder.program, recorder.path, what);
    stop_disk_sync();
    if (recorder.file != nullptr) std::fclose(recorder.file);
    recorder.file = nullptr;
    recorder.on = false;
}

bool write_all(const void* data, size_t size) {
    if (std::fwrite(data, 1, size, recorder.file) == size) return true;
    stop_with_failure(std::strerror(errno ? errno : EIO));
    return false;
}

void write_header() {
    uint8_t bytes[REPLAY_HEADER_BYTES];
    encode_replay_header(recorder.header, bytes);
    write_all(bytes, sizeof bytes);
}

void take_input(ReplayInput& in) {
    for (int k = 0; k < 256; ++k) in.key_down[k] = key_down[k] != 0;
    in.mouse_x = mouse_x;
    in.mouse_y = mouse_y;
    in.buttons = uint8_t((mouse_buttons[MOUSE_LEFT] != 0) << MOUSE_LEFT |
                         (mouse_buttons[MOUSE_MIDDLE] != 0) << MOUSE_MIDDLE |
                         (mouse_buttons[MOUSE_RIGHT] != 0) << MOUSE_RIGHT);
    in.window_active = window_active ? 1 : 0;
}

// The block so far goes to the file, with the state hash as it is now.
void write_block() {
    if (recorder.block_frames == 0) return;
    ReplayBlockHead head{};
    head.frames = recorder.block_frames;
    head.payload_bytes = uint32_t(recorder.block_bytes);
    head.state_hash = game_state_hash();
    uint8_t head_bytes[REPLAY_BLOCK_HEAD_BYTES];
    encode_replay_block_head(head, block_buffer, head_bytes);
    if (!write_all(head_bytes, sizeof head_bytes) || !write_all(block_buffer, recorder.block_bytes)) return;
    if (std::fflush(recorder.file) != 0) {
        stop_with_failure(std::strerror(errno ? errno : EIO));
        return;
    }
    ReplayHeader& h = recorder.header;
    h.body_crc = replay_crc32(block_buffer, recorder.block_bytes, replay_crc32(head_bytes, sizeof head_bytes, h.body_crc));
    h.body_bytes += sizeof head_bytes + recorder.block_bytes;
    h.frames += recorder.block_frames;
    h.blocks += 1;
    recorder.block_frames = 0;
    recorder.block_bytes = 0;
}

void encode_open_frame() {
    const size_t n = encode_replay_frame(recorder.frame, recorder.carry, block_buffer + recorder.block_bytes);
    recorder.block_bytes += n;
    recorder.block_frames += 1;
    recorder.frame.answer_count = 0;
    recorder.frame.seed_count = 0;
    recorder.frame.rules_ran = false;
    recorder.frame.delay_change = 0;
    recorder.frame_open = false;
}

}  // namespace

bool start_replay_recording(const char* path, bool exclusive, int64_t start_time, const char* program,
                            const ReplaySession& session) {
    stop_disk_sync();
    recorder = Recorder{};
    recorder.program = program;
    // Without a path the recording goes into a file of no name, which
    // keep_replay_recording may give one later (a replay taken over).
    std::snprintf(recorder.path, sizeof recorder.path, "%s", path != nullptr ? path : "(unnamed)");
    recorder.file = path != nullptr ? std::fopen(path, exclusive ? "wbx" : "wb") : std::tmpfile();
    if (recorder.file == nullptr) {
        stop_with_failure(std::strerror(errno));
        return false;
    }
    std::setvbuf(recorder.file, file_buffer, _IOFBF, sizeof file_buffer);
    if (path != nullptr) start_disk_sync(fileno(recorder.file));
    recorder.on = true;
    recorder.header.format_version = REPLAY_FORMAT_VERSION;
    std::snprintf(recorder.header.game_version, sizeof recorder.header.game_version, "%s", KELDMARK_VERSION);
    recorder.header.start_time = start_time;
    recorder.header.session = session.kind;
    recorder.header.local_empire = session.local_empire;
    recorder.header.input_delay = session.input_delay;
    recorder.header.computer_level[0] = session.computer_level[0];
    recorder.header.computer_level[1] = session.computer_level[1];
    recorder.header.way_back = session.way_back;
    start_replay_carry(recorder.carry);
    write_header();
    if (recorder.on && std::fflush(recorder.file) != 0) stop_with_failure(std::strerror(errno ? errno : EIO));
    return recorder.on;
}

bool replay_recording() { return recorder.on; }

ReplaySession session_at_current_levels(uint8_t kind, uint8_t local_empire, uint8_t input_delay) {
    ReplaySession session;
    session.kind = kind;
    session.local_empire = local_empire;
    session.input_delay = input_delay;
    session.computer_level[0] = computer_level[0];
    session.computer_level[1] = computer_level[1];
    return session;
}

const char* replay_recording_path() {
    return recorder.on && std::strcmp(recorder.path, "(unnamed)") != 0 ? recorder.path : nullptr;
}

bool keep_replay_recording(const char* path, bool exclusive) {
    if (!recorder.on) return false;
    FILE* kept = std::fopen(path, exclusive ? "wbx" : "wb");
    if (kept == nullptr) {
        std::fprintf(stderr, "%s: cannot keep the recording in %s: %s\n", recorder.program, path,
                     std::strerror(errno));
        return false;
    }
    // What is written so far is copied over; the frame being played is
    // still in the recorder and goes to the new file.
    bool copied = std::fflush(recorder.file) == 0 && std::fseek(recorder.file, 0, SEEK_SET) == 0;
    char chunk[1 << 14];
    size_t n = 0;
    while (copied && (n = std::fread(chunk, 1, sizeof chunk, recorder.file)) > 0)
        copied = std::fwrite(chunk, 1, n, kept) == n;
    copied = copied && !std::ferror(recorder.file) && std::fflush(kept) == 0;
    if (!copied) {
        std::fprintf(stderr, "%s: cannot keep the recording in %s: %s\n", recorder.program, path,
                     std::strerror(errno ? errno : EIO));
        std::fclose(kept);
        std::remove(path);
        std::fseek(recorder.file, 0, SEEK_END);
        return false;
    }
    stop_disk_sync();
    std::fclose(recorder.file);
    recorder.file = kept;
    std::setvbuf(recorder.file, file_buffer, _IOFBF, sizeof file_buffer);
    std::snprintf(recorder.path, sizeof recorder.path, "%s", path);
    start_disk_sync(fileno(recorder.file));
    return true;
}

void recorder_note_key(int virtual_key, bool answer) {
    const uint32_t call = recorder.calls++;
    if (virtual_key < 0 || virtual_key > 255 || recorder.held[virtual_key] == answer) return;
    ReplayFrame& f = recorder.frame;
    if (f.answer_count == REPLAY_MAX_ANSWERS || call > REPLAY_MAX_CALL) {
        stop_with_failure("too many key changes in one frame");
        return;
    }
    f.answers[f.answer_count++] = ReplayAnswer{uint16_t(call), uint8_t(virtual_key)};
    recorder.held[virtual_key] = answer;
}

void recorder_note_seed(int64_t seconds) {
    ReplayFrame& f = recorder.frame;
    if (f.seed_count == REPLAY_MAX_SEEDS) {
        stop_with_failure("too many new games in one frame");
        return;
    }
    f.seeds[f.seed_count++] = seconds;
}

void recorder_note_orders(const FrameOrders& orders) {
    recorder.frame.rules_ran = true;
    recorder.frame.orders = orders;
}

void replay_note_input_delay(uint8_t delay) {
    if (recorder.on) recorder.frame.delay_change = delay;
}

// What happened before the first frame (the first game's seed) belongs to
// the first frame.
void recorder_begin_frame() {
    if (recorder.frame_open) {
        encode_open_frame();
        if (recorder.block_frames == REPLAY_BLOCK_FRAMES) write_block();
        if (!recorder.on) return;
    }
    take_input(recorder.frame.input);
    recorder.frame_open = true;
    recorder.calls = 0;
}

bool finish_replay_recording(uint64_t* final_hash) {
    if (final_hash != nullptr) *final_hash = game_state_hash();
    if (!recorder.on) return false;
    if (recorder.frame_open) encode_open_frame();
    write_block();
    if (!recorder.on) return false;
    recorder.header.flags |= REPLAY_FLAG_FINISHED;
    if (game_is_won()) recorder.header.flags |= REPLAY_FLAG_GAME_OVER;
    if (std::fseek(recorder.file, 0, SEEK_SET) != 0) {
        stop_with_failure(std::strerror(errno));
        return false;
    }
    write_header();
    if (!recorder.on) return false;
    recorder.on = false;
    stop_disk_sync();
    if (std::fflush(recorder.file) == 0) fdatasync(fileno(recorder.file));
    if (std::fclose(recorder.file) != 0) {
        recorder.file = nullptr;
        recorder.on = true;  // so that the failure is told
        stop_with_failure(std::strerror(errno ? errno : EIO));
        return false;
    }
    recorder.file = nullptr;
    // A run that never reached its first frame leaves no file behind.
    if (recorder.header.frames == 0) std::remove(recorder.path);
    return recorder.header.frames > 0;
}
