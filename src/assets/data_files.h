// Where the game's pictures and sound are found, in this order: the current
// folder, the executable's folder, the installed data folder relative to the
// executable (<exe folder>/../share/keldmark for an install under any
// prefix), and last the data folder chosen when the game was built.
#pragma once
#include <cstddef>
#include <cstdio>

// Remembers the folder of the running executable; nullptr forgets it.
void set_executable_folder(const char* folder);
// Writes the path of an existing data file (relative name with '/') into
// out and returns true; false when no folder has it (out then holds the
// name relative to the current directory).
bool find_data_file(const char* relative_name, char* out, size_t out_size);
// Writes the searched folders, in order and without repeats, into out
// ("the current folder (/home/me), /opt/km/bin, ..." with separator ", ").
void describe_data_folders(char* out, size_t out_size, const char* separator = ", ");
// Prints one line on where the data was looked for, once per start-up:
// the pictures and the sound share it.
void report_data_folders_once(std::FILE* out);
// A new start-up: the next report_data_folders_once prints again.
void forget_data_folders_report();
