/*
 * Finds where two games part, either from two saved state files or by replaying two recordings
 * side by side, and writes the current state to a file when asked. For recordings, play_recording
 * keeps each pass's ran flag, orders and state hash. diff_recordings walks both lists to the first
 * frame where anything differs, then plays both recordings again only up to that frame, to
 * snapshot their states and list the differing fields. state_out_path, set by set_state_out, is
 * read by write_state_out at the end of any run.
 */
#include "state_diff.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "headless_game.h"
#include "platform/continue_game.h"
#include "platform/game_frame.h"
#include "platform/net/desync_report.h"
#include "platform/replay/state_file.h"
#include "platform/replay/replay.h"
#include "replay_game.h"
#include "sim/orders.h"
#include "sim/state_hash.h"
#include "world/world.h"

namespace {

const char* state_out_path = nullptr;

// What one pass of a recording left: whether the rules ran, their orders
// and the state hash after it.
struct Pass {
    bool ran;
    FrameOrders orders;
    uint64_t hash;
};

// own_mismatch counts frames from 1, like snapshot_at, and stays -1 while the recording matches
// its own hashes.
struct Played {
    std::vector<Pass> passes;
    int64_t own_mismatch = -1;  // the first frame whose hash is not the recorded one
    bool has_snapshot = false;
};

// Plays the recording at path; keeps every pass, and the state after pass
// `snapshot_at` (counted from 1) in *snapshot. False after one line on
// stderr when it cannot be read.
bool play_recording(const char* path, const char* program, int64_t snapshot_at, StateSnapshot* snapshot,
                    Played& played) {
    if (!open_replay_headless(path, program)) return false;
    set_replay_fast(true);
    // Unlike play_replay_headless, this keeps playing past a hash mismatch so that the whole
    // recording can be compared; it stops early only once the snapshot is taken.
    while (replay_begin_frame()) {
        Pass pass{};
        pass.ran = run_unseen_pass();
        pass.orders = last_frame_orders();
        pass.hash = game_state_hash();
        played.passes.push_back(pass);
        // The pass just pushed makes the size equal to its frame number, counted from 1.
        if (played.own_mismatch < 0 && !replay_matches()) played.own_mismatch = int64_t(played.passes.size());
        // A snapshot_at of -1 never equals a size, so those calls play to the end.
        if (int64_t(played.passes.size()) == snapshot_at && snapshot != nullptr) {
            take_state_snapshot(*snapshot);
            played.has_snapshot = true;
            break;
        }
    }
    // The world is closed and the replay stopped before returning, so the next call can open
    // another recording.
    close_headless_world();
    stop_replay_playing();
    return true;
}

// "person, left held, speed 2, cell 12,34" or "the computer".
void describe_orders(const EmpireOrders& o, char* out, size_t size) {
    if (!o.person) {
        std::snprintf(out, size, "the computer");
        return;
    }
    // n holds the length snprintf reports, which is at least size after truncation. Every later
    // addition checks n against size first, so a full buffer is left as it is.
    int n = std::snprintf(out, size, "a person, cell %d,%d", int(o.cell_x), int(o.cell_y));
    auto add = [&](const char* text) {
        if (n >= 0 && size_t(n) < size) n += std::snprintf(out + n, size - size_t(n), "%s", text);
    };
    if (o.flags & ORDERS_LEFT_HELD) add(", left held");
    if (o.flags & ORDERS_RIGHT_HELD) add(", right held");
    if (o.flags & ORDERS_OFF_MAP) add(", off the map");
    if (o.speed != 0 && n >= 0 && size_t(n) < size)
        n += std::snprintf(out + n, size - size_t(n), ", speed %d", int(o.speed));
    if ((o.flags & ORDERS_NEW_GAME) && n >= 0 && size_t(n) < size)
        n += std::snprintf(out + n, size - size_t(n), ", new game seeded %" PRId64, o.seed);
}

int diff_state_files(const char* a, const char* b, const char* program, FILE* out) {
    static StateSnapshot first, second;
    uint32_t frame_a = 0, frame_b = 0;
    char error[4400];
    if (!read_state_file(a, &frame_a, first, error, sizeof error) ||
        !read_state_file(b, &frame_b, second, error, sizeof error)) {
        std::fprintf(stderr, "%s: cannot compare: %s\n", program, error);
        return 2;
    }
    std::fprintf(out, "A %s: frame %" PRIu32 "\nB %s: frame %" PRIu32 "\n", a, frame_a, b, frame_b);
    if (frame_a != frame_b)
        std::fprintf(out, "note: the states are of different frames; the first is named\n");
    print_state_differences(out, frame_a, first, second, "in A", "in B");
    // The result rests on the fields alone: two equal states of different frames give 0.
    return compare_state_snapshots(first, second).count == 0 ? 0 : 1;
}

int diff_recordings(const char* a, const char* b, const char* program, FILE* out) {
    Played first, second;
    if (!play_recording(a, program, -1, nullptr, first) || !play_recording(b, program, -1, nullptr, second))
        return 2;
    std::fprintf(out, "A %s: %zu frames\nB %s: %zu frames\n", a, first.passes.size(), b, second.passes.size());
    for (const auto& [name, played] : {std::pair{"A", &first}, std::pair{"B", &second}})
        if (played->own_mismatch >= 0)
            std::fprintf(out,
                         "%s stops matching its own recorded state hashes at frame %" PRId64
                         ": the game that recorded it went another way from there\n",
                         name, played->own_mismatch);
    const size_t common = first.passes.size() < second.passes.size() ? first.passes.size() : second.passes.size();
    for (size_t i = 0; i < common; ++i) {
        const Pass& x = first.passes[i];
        const Pass& y = second.passes[i];
        // Orders count only when both passes ran; if neither ran, differing orders are not
        // reported.
        const bool orders_part = x.ran != y.ran || (x.ran && x.orders != y.orders);
        if (!orders_part && x.hash == y.hash) continue;
        const uint32_t frame = uint32_t(i + 1);
        // When the rules ran in only one recording, that line is the whole orders report; the hash
        // check below still follows.
        if (x.ran != y.ran) {
            std::fprintf(out, "frame %" PRIu32 ": the rules ran %s, not %s\n", frame, x.ran ? "in A" : "in B",
                         x.ran ? "in B" : "in A");
        } else if (orders_part) {
            for (int e = 0; e < EMPIRES_WITH_ORDERS; ++e) {
                if (x.orders.empire[e] == y.orders.empire[e]) continue;
                char here[160], there[160];
                describe_orders(x.orders.empire[e], here, sizeof here);
                describe_orders(y.orders.empire[e], there, sizeof there);
                std::fprintf(out, "frame %" PRIu32 ": the orders part: empire %d's %s in A, %s in B\n", frame, e,
                             here, there);
            }
        }
        // Orders parted but the hashes agree: there is nothing further to find, and this still
        // counts as a difference.
        if (x.hash == y.hash) {
            std::fprintf(out, "frame %" PRIu32 ": the states still agree after it\n", frame);
            return 1;
        }
        // Both again to that frame, for the state each had.
        static StateSnapshot sa, sb;
        Played again_a, again_b;
        // Each recording is played again and stopped after frame, with its snapshot taken there.
        // No snapshot means it ended sooner than it did on the first play.
        if (!play_recording(a, program, int64_t(frame), &sa, again_a) ||
            !play_recording(b, program, int64_t(frame), &sb, again_b) || !again_a.has_snapshot ||
            !again_b.has_snapshot) {
            std::fprintf(stderr, "%s: the recordings did not play the same way twice\n", program);
            return 2;
        }
        print_state_differences(out, frame, sa, sb, "in A", "in B");
        return 1;
    }
    // All shared frames agree, but a longer recording still counts as a difference.
    if (first.passes.size() != second.passes.size()) {
        std::fprintf(out, "the recordings agree on the %zu frames both hold; %s holds more\n", common,
                     first.passes.size() > second.passes.size() ? "A" : "B");
        return 1;
    }
    std::fprintf(out, "the recordings agree on all %zu frames, orders and states\n", common);
    // Even identical recordings give 1 when either one stopped matching its own hashes.
    return first.own_mismatch >= 0 || second.own_mismatch >= 0 ? 1 : 0;
}

// Whether the file at path begins as a state file; false when it cannot be read.
bool is_state_file(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    uint8_t head[8];
    // For a file shorter than 8 bytes, only the n bytes read are passed to the check.
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return looks_like_state_file(head, n);
}

}  // namespace

int diff_games(const char* a, const char* b, const char* program, FILE* out) {
    const bool state_a = is_state_file(a);
    const bool state_b = is_state_file(b);
    // A state file cannot be compared with a recording. An unreadable file counts as not a state
    // file, so two unreadable paths reach diff_recordings, which returns 2.
    if (state_a != state_b) {
        std::fprintf(stderr, "%s: cannot compare %s with %s: one is a state file, the other not\n", program, a, b);
        return 2;
    }
    return state_a ? diff_state_files(a, b, program, out) : diff_recordings(a, b, program, out);
}

void set_state_out(const char* path) { state_out_path = path; }

int write_state_out(uint32_t frame, const char* program) {
    // With no --state-out path there is nothing to write, and that is success.
    if (state_out_path == nullptr) return 0;
    static StateSnapshot state;
    take_state_snapshot(state);
    char error[4400];
    if (write_state_file(state_out_path, frame, state, error, sizeof error)) {
        std::fprintf(stderr, "%s: the state after frame %" PRIu32 " is in %s\n", program, frame, state_out_path);
        return 0;
    }
    std::fprintf(stderr, "%s: cannot write the state: %s\n", program, error);
    return 1;
}
