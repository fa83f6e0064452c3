/*
 * Finds the player's settings file and reads it line by line, handing each line to
 * parse_settings_line with the game option table and counting the lines it rejects.
 */
#include "platform/settings_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool settings_file_path(char* path, size_t size) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    int written;
    // An empty or relative XDG_CONFIG_HOME is to be ignored.
    if (config != nullptr && config[0] == '/') {
        written = std::snprintf(path, size, "%s/keldmark/keldmark.conf", config);
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') return false;
        written = std::snprintf(path, size, "%s/.config/keldmark/keldmark.conf", home);
    }
    // snprintf returns the length it needed, so a result at or above size means the path was cut
    // short.
    return written > 0 && size_t(written) < size;
}

int read_settings_file(const char* path, GameOptions& options, std::FILE* err) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        // A missing file or a path through a non-directory reads as no file (0 bad lines); any
        // other open failure counts as one bad line.
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        std::fprintf(err, "keldmark: %s: cannot read: %s\n", path, std::strerror(errno));
        return 1;
    }
    int bad = 0;
    int number = 0;
    char line[2048];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        number += 1;
        const size_t length = std::strlen(line);
        char error[256];
        bool ok;
        // A full buffer without a newline means the line ran on; its rest is consumed so it is not
        // parsed as lines of its own, and it counts as one bad line.
        if (length + 1 == sizeof line && line[length - 1] != '\n') {
            // Longer than any setting: skip the rest of it.
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
            std::snprintf(error, sizeof error, "line too long");
            ok = false;
        } else {
            ok = parse_settings_line(game_option_table, game_option_count, &options, line, nullptr, error,
                                     sizeof error);
        }
        if (!ok) {
            std::fprintf(err, "keldmark: %s:%d: %s\n", path, number, error);
            bad += 1;
        }
    }
    std::fclose(file);
    return bad;
}
