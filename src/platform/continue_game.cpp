#include "platform/continue_game.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/camera_keys.h"
#include "platform/game_frame.h"
#include "platform/input_state.h"
#include "platform/replay/replay.h"

namespace {

constexpr uint32_t PROGRESS_EVERY = 4096;

bool is_replay_name(const char* name) {
    const size_t n = std::strlen(name);
    return n > 9 && std::strcmp(name + n - 9, ".kmreplay") == 0;
}

enum class Candidate : uint8_t { continuable, guests_side, other };

// Whether the file at path is a game this one can continue, or an
// unfinished game of this version that is a guest's side; leaves nothing
// loaded.
Candidate candidate(const char* path) {
    char error[256];
    if (!load_replay_file(path, error, sizeof error)) return Candidate::other;
    const ReplayStatus& s = replay_status();
    Candidate c = Candidate::other;
    if (!s.game_over && why_not_continuable() == nullptr) c = Candidate::continuable;
    else if (!s.game_over && s.session.kind == REPLAY_NETWORK_GUEST &&
             std::strcmp(s.game_version, KELDMARK_VERSION) == 0)
        c = Candidate::guests_side;
    stop_replay_playing();
    return c;
}

}  // namespace

const char* why_not_continuable() {
    const ReplayStatus& s = replay_status();
    static char why[160];
    if (std::strcmp(s.game_version, KELDMARK_VERSION) != 0) {
        std::snprintf(why, sizeof why, "it was recorded by keldmark %s, this is %s", s.game_version,
                      KELDMARK_VERSION);
        return why;
    }
    if (s.session.kind == REPLAY_NETWORK_GUEST)
        return "it is the guest's side of a network game: only the host's side goes on alone";
    return nullptr;
}

bool newest_game_to_continue(char* path, size_t path_size, char* error, size_t error_size) {
    char folder[4096];
    if (!replay_folder(folder, sizeof folder, error, error_size)) return false;
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        std::snprintf(error, error_size, "no game recorded in %s", folder);
        return false;
    }
    // Newest first: of the files not yet tried, the one changed last.
    char tried_until[4400] = "";
    int64_t tried_time = INT64_MAX;
    // The newest unfinished game passed over as a guest's side, and how many.
    char newest_guest[4400] = "";
    int guest_sides = 0;
    for (;;) {
        char best[4400] = "";
        int64_t best_time = INT64_MIN;
        rewinddir(dir);
        while (const dirent* entry = readdir(dir)) {
            if (!is_replay_name(entry->d_name)) continue;
            char candidate[4400];
            std::snprintf(candidate, sizeof candidate, "%s/%s", folder, entry->d_name);
            struct stat info;
            if (stat(candidate, &info) != 0 || !S_ISREG(info.st_mode)) continue;
            const int64_t when = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            // Older than the last tried, or as old with a name after it.
            const bool untried = when < tried_time || (when == tried_time && std::strcmp(candidate, tried_until) > 0);
            const bool newer = when > best_time || (when == best_time && std::strcmp(candidate, best) < 0);
            if (untried && newer) {
                best_time = when;
                std::snprintf(best, sizeof best, "%s", candidate);
            }
        }
        if (best[0] == '\0') break;
        const Candidate c = candidate(best);
        if (c == Candidate::continuable) {
            closedir(dir);
            std::snprintf(path, path_size, "%s", best);
            return true;
        }
        if (c == Candidate::guests_side && guest_sides++ == 0)
            std::snprintf(newest_guest, sizeof newest_guest, "%s", best);
        tried_time = best_time;
        std::snprintf(tried_until, sizeof tried_until, "%s", best);
    }
    closedir(dir);
    if (guest_sides > 0) {
        // Say why the unfinished games there are not taken.
        const char* name = std::strrchr(newest_guest, '/');
        std::snprintf(error, error_size,
                      "the %d unfinished game%s in %s %s the guest's side of a network game (the newest: %s); "
                      "only the host's side goes on alone",
                      guest_sides, guest_sides == 1 ? "" : "s", folder, guest_sides == 1 ? "is" : "are",
                      name != nullptr ? name + 1 : newest_guest);
        return false;
    }
    std::snprintf(error, error_size, "no game of this version left unfinished in %s", folder);
    return false;
}

bool run_unseen_pass() {
    const bool frame_runs = frame_runs_now();
    if (frame_runs) run_unseen_frame();
    if (key_down[VK_ESCAPE] == 0) apply_camera_keys();
    return frame_runs;
}

bool catch_up_replay(bool (*progress)(uint32_t played, uint32_t total)) {
    set_replay_fast(true);
    uint32_t passes = 0;
    while (replay_matches() && replay_begin_frame()) {
        run_unseen_pass();
        if (progress != nullptr && ++passes % PROGRESS_EVERY == 0 &&
            !progress(replay_status().frames_played, replay_status().frames))
            return false;
    }
    return replay_matches();
}

void play_on_live() {
    stop_replay_playing();
    reset_input_state();
}
