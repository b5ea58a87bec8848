#include "web/psf_font.hpp"

#include <string>

#include "pc/cp437.hpp"

namespace vorne {
namespace {

constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf1Has512 = 0x01;
constexpr uint8_t kPsf1HasTable = 0x02;
constexpr uint8_t kPsf1HasSequences = 0x04;
constexpr uint16_t kPsf1Separator = 0xFFFF;
constexpr uint16_t kPsf1SequenceStart = 0xFFFE;

constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2SequenceStart = 0xFE;

uint32_t le32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void take_glyphs(PsfFont& font, std::span<const uint8_t> bytes, size_t at, size_t count, size_t size) {
    if (at + count * size > bytes.size()) throw FontError("font file cut short in its glyphs");
    for (size_t i = 0; i < count; ++i) {
        const auto* first = bytes.data() + at + i * size;
        font.glyphs.emplace_back(first, first + size);
    }
}

// A glyph's entry may end in sequences (a letter and its combining
// accents): only the single code points before them name the glyph.
void note(PsfFont& font, char32_t code_point, size_t glyph, bool in_sequence) {
    if (!in_sequence) font.glyph_of.try_emplace(code_point, glyph);
}

PsfFont read_psf1(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4) throw FontError("font file cut short in its header");
    const uint8_t mode = bytes[2];
    PsfFont font;
    font.height = bytes[3];
    const size_t count = (mode & kPsf1Has512) ? 512 : 256;
    take_glyphs(font, bytes, 4, count, size_t(font.height));
    if (!(mode & (kPsf1HasTable | kPsf1HasSequences))) throw FontError("font has no Unicode table");
    size_t at = 4 + count * size_t(font.height);
    for (size_t glyph = 0; glyph < count; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > bytes.size()) throw FontError("font file cut short in its Unicode table");
            const uint16_t value = uint16_t(bytes[at] | bytes[at + 1] << 8);
            at += 2;
            if (value == kPsf1Separator) break;
            if (value == kPsf1SequenceStart) in_sequence = true;
            else note(font, value, glyph, in_sequence);
        }
    }
    return font;
}

PsfFont read_psf2(std::span<const uint8_t> bytes) {
    if (bytes.size() < 32) throw FontError("font file cut short in its header");
    const uint32_t header_size = le32(bytes, 8);
    const uint32_t flags = le32(bytes, 12);
    const uint32_t count = le32(bytes, 16);
    const uint32_t glyph_size = le32(bytes, 20);
    const uint32_t height = le32(bytes, 24);
    const uint32_t width = le32(bytes, 28);
    if (width != 8) throw FontError("font glyphs are " + std::to_string(width) + " pixels wide, not 8");
    if (height == 0 || height > 32 || glyph_size != height || count == 0 || count > 65536)
        throw FontError("font header is not sound");
    if (!(flags & kPsf2HasTable)) throw FontError("font has no Unicode table");
    PsfFont font;
    font.height = int(height);
    take_glyphs(font, bytes, header_size, count, glyph_size);
    size_t at = header_size + size_t(count) * glyph_size;
    for (size_t glyph = 0; glyph < count; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (at >= bytes.size()) throw FontError("font file cut short in its Unicode table");
            if (bytes[at] == kPsf2Separator) {
                ++at;
                break;
            }
            if (bytes[at] == kPsf2SequenceStart) {
                in_sequence = true;
                ++at;
                continue;
            }
            const std::string_view rest(reinterpret_cast<const char*>(bytes.data() + at), bytes.size() - at);
            const Utf8Step step = next_utf8(rest);
            if (step.kind != Utf8Step::Kind::Character) throw FontError("font's Unicode table is not UTF-8");
            note(font, step.code_point, glyph, in_sequence);
            at += step.length;
        }
    }
    return font;
}

}  // namespace

PsfFont read_psf(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == kPsf1Magic[0] && bytes[1] == kPsf1Magic[1]) return read_psf1(bytes);
    if (bytes.size() >= 4 && bytes[0] == kPsf2Magic[0] && bytes[1] == kPsf2Magic[1] && bytes[2] == kPsf2Magic[2] &&
        bytes[3] == kPsf2Magic[3])
        return read_psf2(bytes);
    throw FontError("not a PC Screen Font (no PSF signature)");
}

std::vector<uint8_t> cp437_glyphs(const PsfFont& font, std::vector<int>& missing) {
    const size_t height = size_t(font.height);
    std::vector<uint8_t> out(256 * height, 0);
    for (int code = 1; code < 256; ++code) {  // code 0 is the empty cell
        uint8_t* glyph = out.data() + size_t(code) * height;
        const auto found = font.glyph_of.find(cp437_to_unicode(uint8_t(code)));
        if (found != font.glyph_of.end()) {
            std::copy(font.glyphs[found->second].begin(), font.glyphs[found->second].end(), glyph);
            continue;
        }
        missing.push_back(code);
        for (size_t row = 1; row + 1 < height; ++row) glyph[row] = (row == 1 || row + 2 == height) ? 0x7E : 0x42;
    }
    return out;
}

}  // namespace vorne
