/*
 * Writes a network desync report. The one-line difference goes into out.line first, so it is
 * filled even when the files fail. Both snapshots are then written as state files, and a text
 * report beside them, all named from one stem.
 */
#include "platform/net/desync_report.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>

#include "platform/replay/state_file.h"
#include "platform/replay/replay.h"

namespace {

// The report's name without its ending: the recording's, or a new name in
// the replays folder.
bool report_stem(const char* side, const char* recording, char* stem, size_t size, char* error, size_t error_size) {
    if (recording != nullptr) {
        std::snprintf(stem, size, "%s", recording);
        const size_t n = std::strlen(stem);
        // ".kmreplay" is 9 characters long, so "game.kmreplay" gives the stem "game" and the
        // report "game.desync.txt"; a name without that ending is kept whole.
        if (n > 9 && std::strcmp(stem + n - 9, ".kmreplay") == 0) stem[n - 9] = '\0';
        return true;
    }
    if (!default_replay_path(int64_t(std::time(nullptr)), stem, size, error, error_size)) return false;
    const size_t n = std::strlen(stem);
    // The last 9 characters of the default replay name are cut, and "-host" or "-guest" is added,
    // so each side's report gets its own name.
    if (n > 9) stem[n - 9] = '\0';
    const size_t m = std::strlen(stem);
    std::snprintf(stem + m, size - m, "-%s", side);
    return true;
}

}  // namespace

bool write_desync_report(const char* program, const char* side, uint32_t frame, const StateSnapshot& here,
                         const StateSnapshot& there, const char* recording, DesyncReport& out) {
    describe_snapshot_difference(frame, compare_state_snapshots(here, there), "here", "there", out.line,
                                 sizeof out.line);
    // path stays empty unless every file was written.
    out.path[0] = '\0';
    char error[4400] = "";
    char stem[4096];
    char here_path[4200], there_path[4200], report_path[4200];
    bool ok = report_stem(side, recording, stem, sizeof stem, error, sizeof error);
    if (ok) {
        std::snprintf(here_path, sizeof here_path, "%s.desync-here.kmstate", stem);
        std::snprintf(there_path, sizeof there_path, "%s.desync-there.kmstate", stem);
        std::snprintf(report_path, sizeof report_path, "%s.desync.txt", stem);
        // The "here" file is written first; if it fails, && skips the "there" file and error keeps
        // the first failure.
        ok = write_state_file(here_path, frame, here, error, sizeof error) &&
             write_state_file(there_path, frame, there, error, sizeof error);
    }
    if (ok) {
        FILE* f = std::fopen(report_path, "w");
        if (f == nullptr) {
            std::snprintf(error, sizeof error, "cannot write %s: %s", report_path, std::strerror(errno));
            ok = false;
        } else {
            std::fprintf(f, "Keldmark desync report: this side is the %s\n", side);
            if (recording != nullptr) std::fprintf(f, "recording: %s\n", recording);
            std::fprintf(f, "\n");
            print_state_differences(f, frame, here, there, "here", "there");
            std::fprintf(f,
                         "\nBoth states are kept beside this report; to compare them again:\n"
                         "  keldmark-sim --diff %s %s\n",
                         here_path, there_path);
            // Both ferror and a failing fclose count, since data still buffered is only written at
            // close.
            ok = std::ferror(f) == 0;
            if (std::fclose(f) != 0) ok = false;
            if (!ok) std::snprintf(error, sizeof error, "cannot write %s", report_path);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the desync report: %s\n", program, error);
        return false;
    }
    std::snprintf(out.path, sizeof out.path, "%s", report_path);
    return true;
}
