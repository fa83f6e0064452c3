// Every file of the game's data, built from the sources in this folder.
#pragma once
#include <string>
#include <vector>

#include "picture.h"

struct NamedPicture {
    std::string file;  // path relative to the data folder, e.g. bmp_unit/unit_mage.bmp
    Picture picture;
};

constexpr const char* SOUND_FILE = "sound/explosion3b.wav";

// The floor textures, the title and every figure of figure_folder, in the
// order the game loads them. False, with the reason in error, when a figure
// source is missing or faulty.
bool build_pictures(const std::string& figure_folder, std::vector<NamedPicture>& pictures,
                    std::string& error);
