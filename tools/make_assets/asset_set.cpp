/*
 * Gathers every picture the game data needs, each paired with its path under the data folder: the
 * two floor textures and the title are drawn by code, then each figure is read from its text
 * source, so the vector's order is the loading order.
 */
#include "asset_set.h"

#include "figure_grid.h"
#include "floor_textures.h"
#include "title_picture.h"

namespace {

// Figure sources (figures/<name>.txt), in loading order: the corpse, the
// leader, the fifteen monsters by type code, the mine.
constexpr const char* FIGURE_SOURCES[] = {
    "unit_blood",        "unit_mage",           "unit_mage_eye",
    "unit_floating_eye", "unit_minotor",        "unit_dragon",
    "unit_medusa",       "unit_mantis",         "unit_ogre",
    "unit_squeletton_floating", "unit_serpent_fire", "unit_rust_monster",
    "unit_giant_worm",   "unit_squeletton",     "unit_dragon_basilic",
    "unit_dragon_hydra", "unit_catapult",       "mine",
};

}  // namespace

bool build_pictures(const std::string& figure_folder, std::vector<NamedPicture>& pictures,
                    std::string& error) {
    // Cleared first so nothing from an earlier call remains.
    pictures.clear();
    pictures.push_back({"bmp_floor/brickold2.bmp", draw_old_bricks()});
    pictures.push_back({"bmp_floor/grass1.bmp", draw_grass()});
    pictures.push_back({"bmp_scr/intro1.bmp", draw_title()});
    for (const char* name : FIGURE_SOURCES) {
        Figure figure;
        // The first faulty figure stops the build, with error filled by read_figure and pictures
        // left holding what was built so far.
        if (!read_figure(figure_folder + "/" + name + ".txt", figure, error)) return false;
        // The output path comes from the figure's own file line, not from its source name.
        pictures.push_back({figure.file, figure.picture});
    }
    return true;
}
