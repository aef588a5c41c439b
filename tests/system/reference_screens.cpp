// Writes the reference pictures of screen scenarios from a description: rectangles of one menu
// palette colour with texts on them as FreeType renders the font the receiver's fonts are made
// from, each with the firmware's shadow, in the palette's colours.
//
//   reference_screens DESCRIPTION FOLDER
//
// The description holds one word to a line (`#` begins a comment):
//   picture FILE W H GROUND [ALPHA]  a W x H picture of the ground colour, seen at ALPHA (0-255,
//                                    255 when left out) over black, as a see-through colour is
//   text X Y COLOUR TEXT             the rest of the line (UTF-8) drawn at (X, Y) of the picture
//   centre X W Y COLOUR TEXT         the same centred across the W pixels from X, as the firmware
//                                    centres a text by its font's advances
// Every picture goes to FILE in FOLDER as a PNG.
#include <iconv.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/screen.h"
#include "tests/system/testing/text_testing.h"
#include "ui/vela/vela_screen.h"

namespace
{

struct Picture {
    std::string file;
    int w = 0, h = 0;
    uint8_t ground = 0;
    unsigned alpha = 255;
    std::vector<system_testing::text_at> texts;
};

std::string latin2_of(const std::string &utf8)
{
    iconv_t cd = iconv_open("ISO-8859-2", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no ISO-8859-2 conversion");
    std::string out(utf8.size(), '\0');
    char *in = const_cast<char *>(utf8.data());
    char *op = out.data();
    size_t il = utf8.size(), ol = out.size();
    const size_t done = iconv(cd, &in, &il, &op, &ol);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1))
        throw std::runtime_error("not in ISO 8859-2: " + utf8);
    out.resize(out.size() - ol);
    return out;
}

/// The text's width in the receiver's fonts: the sum of its glyphs' cells.
int width_of(const std::string &latin2)
{
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0)
        throw std::runtime_error("no FreeType");
    if (FT_New_Face(library, STB_LATIN_FACE, 0, &face) != 0) {
        FT_Done_FreeType(library);
        throw std::runtime_error(std::string("no face ") + STB_LATIN_FACE);
    }
    FT_Set_Pixel_Sizes(face, 0, 18);
    iconv_t cd = iconv_open("UTF-32LE", "ISO-8859-2");
    int width = 0;
    for (char byte : latin2) {
        char *ip = &byte;
        unsigned char code[4] = {};
        char *op = reinterpret_cast<char *>(code);
        size_t il = 1, ol = 4;
        iconv(cd, &ip, &il, &op, &ol);
        const uint32_t character = code[0] | code[1] << 8 | code[2] << 16;
        if (FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0)
            width += vela_testing::cell_of(face->glyph).width;
    }
    iconv_close(cd);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return width;
}

uint8_t colour_number(const std::string &word)
{
    const int n = std::stoi(word);
    if (n < 0 || n > 254)
        throw std::runtime_error("no menu palette colour: " + word);
    return uint8_t(n);
}

std::vector<Picture> read_description(const std::filesystem::path &file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::vector<Picture> pictures;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        try {
            if (word == "picture") {
                Picture p;
                std::string ground, alpha;
                words >> p.file >> p.w >> p.h >> ground;
                if (!words || p.w <= 0 || p.h <= 0)
                    throw std::runtime_error("picture FILE W H GROUND [ALPHA]");
                p.ground = colour_number(ground);
                if (words >> alpha)
                    p.alpha = unsigned(std::stoi(alpha)) & 0xFF;
                pictures.push_back(p);
            } else if (word == "text" || word == "centre") {
                if (pictures.empty())
                    throw std::runtime_error("a text before its picture");
                int x = 0, w = 0, y = 0;
                std::string colour, text;
                words >> x;
                if (word == "centre")
                    words >> w;
                words >> y >> colour;
                std::getline(words >> std::ws, text);
                if (text.empty())
                    throw std::runtime_error(word + (word == "centre" ? " X W" : " X") +
                                             " Y COLOUR TEXT");
                const std::string latin2 = latin2_of(text);
                if (word == "centre")
                    x += (w - width_of(latin2)) / 2;
                pictures.back().texts.push_back({x, y, latin2, colour_number(colour)});
            } else {
                throw std::runtime_error("unknown word " + word);
            }
        } catch (const std::exception &e) {
            throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": " +
                                     e.what());
        }
    }
    return pictures;
}

sim::Image image_of(const Picture &p)
{
    const std::vector<uint8_t> indexes = system_testing::rendered(p.w, p.h, p.ground, p.texts);
    sim::Image image{unsigned(p.w), unsigned(p.h), std::vector<uint8_t>(indexes.size() * 3)};
    for (size_t i = 0; i < indexes.size(); ++i) {
        const Vela_Palette_Entry &e = vela_menu_palette[indexes[i]];
        // The ground as the display blends it over black; the texts are solid.
        const unsigned a = indexes[i] == p.ground ? p.alpha : 255;
        const uint8_t rgb[3] = {e.r, e.g, e.b};
        for (int k = 0; k < 3; ++k)
            image.rgb[i * 3 + k] = uint8_t((rgb[k] * a + 127) / 255);
    }
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DESCRIPTION FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[2];
        std::filesystem::create_directories(folder);
        for (const Picture &p : read_description(argv[1]))
            sim::write_png(folder / p.file, image_of(p));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
