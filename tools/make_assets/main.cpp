// make_assets: writes the game's pictures and sound from the sources beside
// this file, and on request a contact sheet of them all.
//
//   make_assets --figures <folder> --out <data folder>
//   make_assets --figures <folder> --contact-sheet <file.bmp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "asset_set.h"
#include "bmp_file.h"
#include "contact_sheet.h"
#include "explosion_sound.h"

namespace {

// Prints the summary and returns 2, the status for a bad command line, so callers can return its
// result directly.
int usage() {
    std::fprintf(stderr,
                 "usage: make_assets --figures <folder> [--out <data folder>] [--contact-sheet <file.bmp>]\n");
    return 2;
}

// Creates every missing folder above path; a bare file name has an empty parent and needs nothing.
// A failure is reported and returns false, which makes main stop with status 1.
bool make_parent_folder(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return true;
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) std::fprintf(stderr, "make_assets: cannot create %s\n", parent.string().c_str());
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    std::string figures, out, sheet;
    // Options come in name/value pairs, read two at a time; a trailing option without its value is
    // left for the parity check below.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--figures") figures = argv[i + 1];
        else if (option == "--out") out = argv[i + 1];
        else if (option == "--contact-sheet") sheet = argv[i + 1];
        else return usage();
    }
    // An even argc means an option lacks its value; --figures and at least one of --out or
    // --contact-sheet are required.
    if (argc % 2 == 0 || figures.empty() || (out.empty() && sheet.empty())) return usage();

    std::vector<NamedPicture> pictures;
    std::string error;
    if (!build_pictures(figures, pictures, error)) {
        std::fprintf(stderr, "make_assets: %s\n", error.c_str());
        return 1;
    }
    // Made once and used by both the data folder and the contact sheet.
    const std::vector<int16_t> sound = synthesise_explosion();

    if (!out.empty()) {
        for (const NamedPicture& item : pictures) {
            const std::string path = out + "/" + item.file;
            // The first failed write ends the run with status 1; files already written stay in
            // place.
            if (!make_parent_folder(path) || !write_bmp(path, item.picture)) return 1;
        }
        const std::string sound_path = out + "/" + SOUND_FILE;
        if (!make_parent_folder(sound_path) || !write_wav(sound_path, sound)) return 1;
    }
    if (!sheet.empty()) {
        if (!make_parent_folder(sheet) || !write_bmp(sheet, make_contact_sheet(pictures, sound))) return 1;
        std::printf("contact sheet: %s\n", sheet.c_str());
    }
    return 0;
}
