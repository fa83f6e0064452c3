/*
 * Finds recordings that can be continued, then plays a loaded one forward unseen to its end before
 * live play takes over. newest_game_to_continue walks the replay folder newest first, loading each
 * file through candidate, which classifies it with why_not_continuable and why_not_coming_back and
 * unloads it again. catch_up_replay drives replay frames through run_unseen_pass until the replay
 * runs out or stops matching, and play_on_live hands input back to the person.
 */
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

// Compares two recordings' names as their numbers run: the default names
// are start times, and a second run in one second is "TIME-2", then
// "TIME-10": "TIME" < "TIME-2" < "TIME-10" < a later TIME.
int compare_names(const char* a, const char* b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (*a != '\0' && *b != '\0') {
        // A run of digits in both names compares as a number: leading zeros dropped, then the
        // longer run is larger, then digit by digit, so '2' < '10' and '007' equals '7'.
        if (digit(*a) && digit(*b)) {
            while (*a == '0') ++a;
            while (*b == '0') ++b;
            size_t na = 0, nb = 0;
            while (digit(a[na])) ++na;
            while (digit(b[nb])) ++nb;
            if (na != nb) return na < nb ? -1 : 1;
            if (const int c = std::strncmp(a, b, na)) return c;
            a += na;
            b += nb;
            continue;
        }
        if (*a != *b) return (unsigned char)*a < (unsigned char)*b ? -1 : 1;
        ++a;
        ++b;
    }
    // When one name is a prefix of the other the shorter comes first, so 'TIME' < 'TIME-2'.
    return *a != '\0' ? 1 : *b != '\0' ? -1 : 0;
}

// A recording changed later is newer; of two changed at the same time, the
// one whose name comes later (its run began later), then by plain bytes.
bool newer_than(int64_t when_a, const char* name_a, int64_t when_b, const char* name_b) {
    if (when_a != when_b) return when_a > when_b;
    char stem_a[256], stem_b[256];
    // Drops the last nine characters, the '.kmreplay' ending that is_replay_name requires, so
    // 'X.kmreplay' and 'X-2.kmreplay' compare as 'X' and 'X-2'.
    std::snprintf(stem_a, sizeof stem_a, "%.*s", int(std::strlen(name_a) - 9), name_a);
    std::snprintf(stem_b, sizeof stem_b, "%.*s", int(std::strlen(name_b) - 9), name_b);
    if (const int c = compare_names(stem_a, stem_b)) return c > 0;
    // Names that compare equal as numbers, such as '7' and '007', still differ here, so no two
    // distinct files tie.
    return std::strcmp(name_a, name_b) > 0;
}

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
    // A file that either check passes is continuable; a guest's side that cannot come back is set
    // apart only when unfinished and made by this version.
    if (!s.game_over && why_not_continuable() == nullptr) c = Candidate::continuable;
    else if (!s.game_over && why_not_coming_back() == nullptr) c = Candidate::continuable;
    else if (!s.game_over && s.session.kind == REPLAY_NETWORK_GUEST &&
             std::strcmp(s.game_version, KELDMARK_VERSION) == 0)
        c = Candidate::guests_side;
    // Unloads the file whatever the result, so the next candidate starts with nothing loaded.
    stop_replay_playing();
    return c;
}

}  // namespace

const char* why_not_continuable() {
    const ReplayStatus& s = replay_status();
    // One buffer shared by every call: the next version mismatch overwrites the text returned
    // before.
    static char why[160];
    if (std::strcmp(s.game_version, KELDMARK_VERSION) != 0) {
        std::snprintf(why, sizeof why, "it was recorded by keldmark %s, this is %s", s.game_version,
                      KELDMARK_VERSION);
        return why;
    }
    if (s.session.kind == REPLAY_NETWORK_GUEST)
        return "it is the guest's side of a network game: only the host's side goes on alone";
    if (s.session.kind == REPLAY_WATCHED) return "it was watched, not played: nobody on this side gave orders";
    if (s.session.computer_level[EMPIRE_PLAYER] != LEVEL_NONE)
        return "the computer played empire 0 in it: nobody's input commands that side";
    return nullptr;
}

const char* why_not_coming_back() {
    const ReplayStatus& s = replay_status();
    if (s.session.kind != REPLAY_NETWORK_GUEST || s.session.way_back.kind == REPLAY_WAY_BACK_NONE)
        return "it keeps no way back into its network game";
    if (std::strcmp(s.game_version, KELDMARK_VERSION) != 0) return why_not_continuable();
    if (s.finished_file) return "its game ended on this side: only a game cut short comes back";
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
    // Newest first: of the files not yet tried, the newest (see newer_than),
    // whatever order the folder lists them in.
    char tried_name[256] = "";
    // tried_time and tried_name mark the last file tried; each scan takes only files older than it
    // by newer_than, so the folder is read once per file tried and no file is tried twice.
    int64_t tried_time = INT64_MAX;
    // The newest unfinished game passed over as a guest's side, and how many.
    char newest_guest[4400] = "";
    int guest_sides = 0;
    for (;;) {
        char best_name[256] = "";
        char best[4400] = "";
        int64_t best_time = INT64_MIN;
        rewinddir(dir);
        while (const dirent* entry = readdir(dir)) {
            // Names of 256 characters or more are skipped, since they would not fit best_name.
            if (!is_replay_name(entry->d_name) || std::strlen(entry->d_name) >= sizeof best_name) continue;
            char candidate[4400];
            std::snprintf(candidate, sizeof candidate, "%s/%s", folder, entry->d_name);
            struct stat info;
            if (stat(candidate, &info) != 0 || !S_ISREG(info.st_mode)) continue;
            // Nanoseconds, so two files changed within one second still order by time.
            const int64_t when = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            const bool untried = tried_name[0] == '\0' || newer_than(tried_time, tried_name, when, entry->d_name);
            const bool newer = best_name[0] == '\0' || newer_than(when, entry->d_name, best_time, best_name);
            if (untried && newer) {
                best_time = when;
                std::snprintf(best_name, sizeof best_name, "%s", entry->d_name);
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
        // Files are tried newest first, so the first guest's side met is the newest one.
        if (c == Candidate::guests_side && guest_sides++ == 0)
            std::snprintf(newest_guest, sizeof newest_guest, "%s", best);
        tried_time = best_time;
        std::snprintf(tried_name, sizeof tried_name, "%s", best_name);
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
    // Checked even when the frame did not run, so the view still moves during a pause.
    if (key_down[VK_ESCAPE] == 0) apply_camera_keys();
    return frame_runs;
}

bool catch_up_replay(bool (*progress)(uint32_t played, uint32_t total)) {
    set_replay_fast(true);
    uint32_t passes = 0;
    // Stops when the replay has no next frame or no longer matches what it recorded.
    while (replay_matches() && replay_begin_frame()) {
        run_unseen_pass();
        // passes counts every pass, whether its frame ran or not, so progress comes every 4096
        // passes.
        if (progress != nullptr && ++passes % PROGRESS_EVERY == 0 &&
            !progress(replay_status().frames_played, replay_status().frames))
            return false;
    }
    return replay_matches();
}

void play_on_live() {
    stop_replay_playing();
    // Cleared after the replay stops, so no key state from the recording carries into live play.
    reset_input_state();
}
