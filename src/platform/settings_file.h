// The player's settings file, $XDG_CONFIG_HOME/keldmark/keldmark.conf
// (~/.config/keldmark/keldmark.conf when XDG_CONFIG_HOME is unset): lines of
// "name = value" for the options that may be kept there, read at start
// through the same table as the command line, which then overrides them.
// The game never writes it.
#pragma once
#include <cstddef>
#include <cstdio>

#include "platform/game_options.h"

// The file's path from the environment; false when neither XDG_CONFIG_HOME
// nor HOME is set (or the path does not fit).
bool settings_file_path(char* path, size_t size);

// Reads the file into options. A missing file is no fault. Each bad line
// (an unknown name, a bad value) gets one line on err naming the file and
// the line's number, and the other lines still apply. Returns the number of
// bad lines.
int read_settings_file(const char* path, GameOptions& options, std::FILE* err);
