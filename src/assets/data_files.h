// Where the game's pictures and sound are found: relative to the current
// directory first, then beside the executable, then in the installed data
// folder.
#pragma once
#include <cstddef>

// Remembers the folder of the running executable (from argv[0] or /proc).
void set_executable_folder(const char* folder);
// Writes the path of an existing data file (relative name with '/') into
// out and returns true; false when no folder has it (out then holds the
// name relative to the current directory).
bool find_data_file(const char* relative_name, char* out, size_t out_size);
