#include "assets/data_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef KELDMARK_DATA_DIR
#define KELDMARK_DATA_DIR ""
#endif
// The installed data folder seen from the installed executable's folder.
#ifndef KELDMARK_DATA_FROM_EXECUTABLE
#define KELDMARK_DATA_FROM_EXECUTABLE "../share/keldmark"
#endif

namespace {

constexpr size_t PATH_ROOM = 4096;

// Both empty until set_executable_folder is given a folder that fits.
char executable_folder[PATH_ROOM] = "";
char installed_folder[PATH_ROOM] = "";
bool folders_reported = false;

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

// folder joined with a relative path whose leading "../" steps are taken
// off the folder's end, so that messages show "/opt/km/share/keldmark"
// rather than "/opt/km/bin/../share/keldmark". Empty when it does not fit.
void step_from(const char* folder, const char* relative, char* out, size_t out_size) {
    char base[PATH_ROOM];
    std::snprintf(base, sizeof base, "%s", folder);
    size_t length = std::strlen(base);
    while (length > 1 && base[length - 1] == '/') base[--length] = '\0';
    while (std::strncmp(relative, "../", 3) == 0) {
        char* slash = std::strrchr(base, '/');
        if (slash == nullptr || std::strcmp(slash + 1, "..") == 0 || slash[1] == '\0') break;
        if (slash == base) {
            base[1] = '\0';
        } else {
            *slash = '\0';
        }
        relative += 3;
    }
    if (!join_path(base, relative, out, out_size)) out[0] = '\0';
}

// The folders searched, in order; an unset one is empty (the current folder
// is the first, always, as "").
constexpr size_t FOLDER_COUNT = 4;
void search_order(const char* folders[FOLDER_COUNT]) {
    folders[0] = "";
    folders[1] = executable_folder;
    folders[2] = installed_folder;
    folders[3] = KELDMARK_DATA_DIR;
}

bool seen_before(const char* const* folders, size_t index) {
    for (size_t j = 1; j < index; ++j) {
        if (std::strcmp(folders[j], folders[index]) == 0) return true;
    }
    return false;
}

}  // namespace

void set_executable_folder(const char* folder) {
    executable_folder[0] = '\0';
    installed_folder[0] = '\0';
    if (folder == nullptr || folder[0] == '\0' || std::strlen(folder) >= PATH_ROOM) return;
    std::memcpy(executable_folder, folder, std::strlen(folder) + 1);
    step_from(executable_folder, KELDMARK_DATA_FROM_EXECUTABLE, installed_folder, sizeof installed_folder);
}

bool find_data_file(const char* relative_name, char* out, size_t out_size) {
    if (out == nullptr || out_size == 0) return false;
    out[0] = '\0';
    if (relative_name == nullptr || relative_name[0] == '\0') return false;

    const char* folders[FOLDER_COUNT];
    search_order(folders);
    char candidate[PATH_ROOM];
    for (size_t i = 0; i < FOLDER_COUNT; ++i) {
        if (i > 0 && (folders[i][0] == '\0' || seen_before(folders, i))) continue;
        if (!join_path(folders[i], relative_name, candidate, sizeof candidate)) continue;
        if (!is_regular_file(candidate)) continue;
        if (join_path("", candidate, out, out_size)) return true;
    }
    if (!join_path("", relative_name, out, out_size)) out[0] = '\0';
    return false;
}

void describe_data_folders(char* out, size_t out_size, const char* separator) {
    if (out == nullptr || out_size == 0) return;
    char here[PATH_ROOM];
    if (getcwd(here, sizeof here) == nullptr) std::snprintf(here, sizeof here, "unknown");
    size_t used = 0;
    auto add = [&](const char* text) {
        const int written = std::snprintf(out + used, out_size - used, "%s", text);
        if (written > 0) used = std::min(out_size - 1, used + size_t(written));
    };
    out[0] = '\0';
    add("the current folder (");
    add(here);
    add(")");
    const char* folders[FOLDER_COUNT];
    search_order(folders);
    for (size_t i = 1; i < FOLDER_COUNT; ++i) {
        if (folders[i][0] == '\0' || seen_before(folders, i)) continue;
        add(separator);
        add(folders[i]);
    }
}

void report_data_folders_once(std::FILE* out) {
    if (folders_reported) return;
    folders_reported = true;
    char folders[4 * PATH_ROOM + 64];
    describe_data_folders(folders, sizeof folders);
    std::fprintf(out, "keldmark: looked for pictures and sound in these folders, in order: %s\n", folders);
}

void forget_data_folders_report() { folders_reported = false; }
