// Where the game keeps its replays when no file is named.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "platform/replay/replay.h"

namespace {

// mkdir -p: each folder of path in turn.
bool make_folders(char* path, char* error, size_t error_size) {
    for (char* p = path + 1;; ++p) {
        if (*p != '/' && *p != '\0') continue;
        const char kept = *p;
        *p = '\0';
        const bool made = mkdir(path, 0700) == 0 || errno == EEXIST;
        if (!made) std::snprintf(error, error_size, "cannot make the folder %s: %s", path, std::strerror(errno));
        *p = kept;
        if (!made) return false;
        if (kept == '\0') return true;
    }
}

}  // namespace

bool replay_folder(char* folder, size_t folder_size, char* error, size_t error_size) {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    if (state != nullptr && state[0] == '/') {
        std::snprintf(folder, folder_size, "%s/keldmark/replays", state);
    } else if (home != nullptr && home[0] == '/') {
        std::snprintf(folder, folder_size, "%s/.local/state/keldmark/replays", home);
    } else {
        std::snprintf(error, error_size, "neither XDG_STATE_HOME nor HOME names a folder");
        return false;
    }
    return true;
}

bool default_replay_path(int64_t start_time, char* path, size_t path_size, char* error, size_t error_size) {
    char folder[4096];
    if (!replay_folder(folder, sizeof folder, error, error_size)) return false;
    if (!make_folders(folder, error, error_size)) return false;
    const time_t seconds = time_t(start_time);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) {
        std::snprintf(error, error_size, "the clock cannot be read");
        return false;
    }
    char name[64];
    std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S", &local);
    // Two runs in the same second get -2, -3 ...: the first free name.
    for (int n = 1; n < 100; ++n) {
        if (n == 1) std::snprintf(path, path_size, "%s/%s.kmreplay", folder, name);
        else std::snprintf(path, path_size, "%s/%s-%d.kmreplay", folder, name, n);
        struct stat info;
        if (stat(path, &info) != 0) return true;
    }
    std::snprintf(error, error_size, "too many replays named %s in %s", name, folder);
    return false;
}
