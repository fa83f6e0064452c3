#include "assets/data_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#ifndef KELDMARK_DATA_DIR
#define KELDMARK_DATA_DIR ""
#endif

namespace {

constexpr size_t PATH_ROOM = 4096;

// Empty until set_executable_folder is given a folder that fits.
char executable_folder[PATH_ROOM] = "";

bool is_regular_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Joins folder and name into out ("name" alone for an empty folder); false
// when the result would not fit, so a cut path is never looked up.
bool join_path(const char* folder, const char* name, char* out, size_t out_size) {
    const char* separator = (folder[0] == '\0' || folder[std::strlen(folder) - 1] == '/') ? "" : "/";
    const int written = std::snprintf(out, out_size, "%s%s%s", folder, separator, name);
    return written >= 0 && static_cast<size_t>(written) < out_size;
}

}  // namespace

void set_executable_folder(const char* folder) {
    executable_folder[0] = '\0';
    if (folder == nullptr || std::strlen(folder) >= PATH_ROOM) return;
    std::memcpy(executable_folder, folder, std::strlen(folder) + 1);
}

bool find_data_file(const char* relative_name, char* out, size_t out_size) {
    if (out == nullptr || out_size == 0) return false;
    out[0] = '\0';
    if (relative_name == nullptr || relative_name[0] == '\0') return false;

    // The current directory first, then beside the executable, then the
    // installed data folder; an unset folder is skipped.
    const char* const folders[] = {"", executable_folder, KELDMARK_DATA_DIR};
    char candidate[PATH_ROOM];
    for (size_t i = 0; i < sizeof folders / sizeof folders[0]; ++i) {
        if (i > 0 && folders[i][0] == '\0') continue;
        if (!join_path(folders[i], relative_name, candidate, sizeof candidate)) continue;
        if (!is_regular_file(candidate)) continue;
        if (join_path("", candidate, out, out_size)) return true;
    }
    if (!join_path("", relative_name, out, out_size)) out[0] = '\0';
    return false;
}
