// vorne-glyphs: turns a console font into the web page's character set, a
// script module that holds the 256 glyphs of code page 437 and the code
// point each draws (for the screen's text):
//     vorne-glyphs FONT.psf charset.js
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "pc/cp437.hpp"
#include "web/psf_font.hpp"

int main(int argc, char* argv[]) {
    using namespace vorne;
    if (argc != 3) {
        std::cerr << "usage: vorne-glyphs FONT.psf charset.js\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "vorne-glyphs: " << argv[1] << ": cannot be read\n";
        return 1;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        const PsfFont font = read_psf(bytes);
        std::vector<int> missing;
        const std::vector<uint8_t> glyphs = cp437_glyphs(font, missing);
        if (!missing.empty()) {
            std::cerr << "vorne-glyphs: " << argv[1] << " has no glyph for " << missing.size()
                      << " codes of code page 437; they show as boxes:";
            for (int code : missing) std::cerr << ' ' << code;
            std::cerr << '\n';
        }
        std::ofstream out(argv[2]);
        out << "// The PC's character set, code page 437, drawn from a console font by\n"
               "// vorne-glyphs: each code's glyph, a byte a row, and its code point.\n"
            << "export const glyphHeight = " << font.height << ";\n"
            << "export const glyphs = new Uint8Array([";
        for (size_t i = 0; i < glyphs.size(); ++i) out << (i % 32 == 0 ? "\n  " : "") << int(glyphs[i]) << ',';
        out << "\n]);\nexport const codePoints = [";
        for (int code = 0; code < 256; ++code)
            out << (code % 16 == 0 ? "\n  " : "") << uint32_t(cp437_to_unicode(uint8_t(code))) << ',';
        out << "\n];\n";
        if (!out.flush()) {
            std::cerr << "vorne-glyphs: " << argv[2] << ": cannot be written\n";
            return 1;
        }
    } catch (const FontError& e) {
        std::cerr << "vorne-glyphs: " << argv[1] << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
