/*
 * Parses the text figure format into a Figure. Header keywords set the output path, the palette
 * and an optional outline colour; every line after the picture keyword is a grid row, and the rows
 * must form a square whose side is a multiple of 4, each character mapped through the palette.
 * read_figure only loads the file and passes its text to parse_figure, which stops at the first
 * fault and reports it in error as "name:line: message".
 */
#include "figure_grid.h"

#include <fstream>
#include <sstream>

namespace {

// Trailing spaces, tabs and carriage returns would otherwise count as columns; an all-blank line
// becomes empty.
std::string trim_right(const std::string& s) {
    size_t end = s.find_last_not_of(" \t\r");
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Returns false so that callers can write return fail(...).
bool fail(std::string& error, const std::string& name, int line, const std::string& what) {
    error = name + ":" + std::to_string(line) + ": " + what;
    return false;
}

}  // namespace

bool parse_figure(const std::string& text, const std::string& name, Figure& figure,
                  std::string& error) {
    // Indexed by unsigned char; '.' is marked defined but its palette entry keeps the all-zero
    // value, which the colour check forbids to every other symbol.
    bool has_colour[256] = {};
    Rgb palette[256] = {};
    has_colour[static_cast<unsigned char>('.')] = true;

    std::istringstream in(text);
    std::string line;
    int line_number = 0;
    bool in_picture = false;
    int picture_line = 0;
    std::vector<std::string> rows;
    bool has_outline = false;
    Rgb outline{};
    // Reset so a fresh parse never keeps an earlier file path or picture.
    figure = Figure{};

    while (std::getline(in, line)) {
        ++line_number;
        line = trim_right(line);
        // Once picture is seen, every later line is a row, including ones beginning with '#' or a
        // keyword, so all keywords must come first; only blank lines are skipped.
        if (in_picture) {
            if (line.empty()) continue;
            rows.push_back(line);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "file") {
            // Only the first word is taken as the path.
            words >> figure.file;
            if (figure.file.empty()) return fail(error, name, line_number, "file needs a path");
        } else if (keyword == "colour") {
            std::string symbol;
            int r = -1, g = -1, b = -1;
            words >> symbol >> r >> g >> b;
            if (symbol.size() != 1 || symbol == "." || symbol == "#")
                return fail(error, name, line_number, "colour needs one character other than . and #");
            // A missing or non-numeric value fails the stream; text after the third number, such
            // as a name, is ignored.
            if (!words || r < 0 || g < 0 || b < 0 || r > 255 || g > 255 || b > 255)
                return fail(error, name, line_number, "colour needs red, green and blue from 0 to 255");
            // Pure black is kept for transparency.
            if (r == 0 && g == 0 && b == 0)
                return fail(error, name, line_number, "pure black is transparent; use 1 1 1 for black");
            const unsigned char c = static_cast<unsigned char>(symbol[0]);
            // A symbol may be defined only once.
            if (has_colour[c]) return fail(error, name, line_number, "colour '" + symbol + "' defined twice");
            has_colour[c] = true;
            palette[c] = Rgb{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        } else if (keyword == "outline") {
            int r = -1, g = -1, b = -1;
            words >> r >> g >> b;
            // Rejects pure black through r + g + b == 0; a later outline line replaces an earlier
            // one.
            if (!words || r < 0 || g < 0 || b < 0 || r > 255 || g > 255 || b > 255 || r + g + b == 0)
                return fail(error, name, line_number, "outline needs red, green and blue, not pure black");
            has_outline = true;
            outline = Rgb{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
        } else if (keyword == "picture") {
            in_picture = true;
            // Line number of the first row, used to place row faults.
            picture_line = line_number + 1;
        } else {
            return fail(error, name, line_number, "unknown keyword '" + keyword + "'");
        }
    }
    if (figure.file.empty()) return fail(error, name, line_number, "no file line");
    if (rows.empty()) return fail(error, name, line_number, "no picture");
    const int size = static_cast<int>(rows.size());
    // The side must be a multiple of 4, as write_bmp requires for widths.
    if (size % 4 != 0) return fail(error, name, picture_line, "the picture's side must be a multiple of 4");
    figure.picture = Picture(size, size);
    for (int y = 0; y < size; ++y) {
        // Each row needs exactly as many characters as there are rows.
        if (static_cast<int>(rows[y].size()) != size)
            return fail(error, name, picture_line + y,
                        "row has " + std::to_string(rows[y].size()) + " columns, the picture " +
                            std::to_string(size) + " rows (pictures are square)");
        for (int x = 0; x < size; ++x) {
            const unsigned char c = static_cast<unsigned char>(rows[y][x]);
            if (!has_colour[c])
                return fail(error, name, picture_line + y, std::string("unknown colour '") + rows[y][x] + "'");
            figure.picture.at(x, y) = palette[c];
        }
    }
    // Reads neighbours from the copy drawn, so pixels just outlined never count as solid and the
    // rim stays one pixel wide; inside() makes neighbours beyond the edge non-solid.
    if (has_outline) {
        const Picture drawn = figure.picture;
        auto solid = [&](int x, int y) { return drawn.inside(x, y) && !(drawn.at(x, y) == TRANSPARENT_BLACK); };
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (!solid(x, y) && (solid(x - 1, y) || solid(x + 1, y) || solid(x, y - 1) || solid(x, y + 1)))
                    figure.picture.at(x, y) = outline;
    }
    return true;
}

// The whole file is read into memory, and its path names it in messages.
bool read_figure(const std::string& path, Figure& figure, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parse_figure(text.str(), path, figure, error);
}
