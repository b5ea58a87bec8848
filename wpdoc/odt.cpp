// From OpenDocument text to the document the system loads. The body is
// walked into pieces of text, each with the look Writer gives it; the
// pieces are then written as characters and codes, with an attribute or
// font change wherever the look changes:
//
//   - bold, italics, underline, double underline, strikeout, outline,
//     shadow, small caps, sub- and superscript as those attributes; red
//     text as redline, the way Writer shows redline;
//   - text at twice the size of the font in force or more as comment text
//     (extra large), which is what Writer makes of extra large; at 1.5,
//     1.2, 0.8 and 0.6 times that size in the same family as very large,
//     large, small and fine;
//   - any other family or size as a font change, with a font table of the
//     fonts used, the body font first and in force at the start;
//   - paragraphs as hard returns, line breaks as line ends, tabs as tabs.
#include "odt.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codes.hpp"
#include "odt_package.hpp"
#include "odt_styles.hpp"

namespace vorne::wp {
namespace {

using odt::Look;
namespace ns = odt::ns;

// Sizes within this many points count as the same: Writer writes sizes
// in half points when it goes through other formats.
constexpr double size_slack = 0.26;

// The attributes by number, as the codes carry them.
enum Attribute : unsigned {
    extra_large = 0, very_large = 1, large = 2, small = 3, fine = 4, superscript = 5, subscript = 6, outline = 7,
    italics = 8, shadow = 9, redline = 10, double_underline = 11, bold = 12, strikeout = 13, underline = 14,
    small_caps = 15,
};

struct SizeAttribute {
    double ratio;
    Attribute attribute;
};
constexpr SizeAttribute size_attributes[] = {
    {2.0, extra_large}, {1.5, very_large}, {1.2, large}, {0.8, small}, {0.6, fine}};

bool same_size(double a, double b) { return std::abs(a - b) <= size_slack; }

unsigned tenths(double points) { return unsigned(std::lround(std::min(points, 6553.5) * 10)); }

// A piece of the body: text in a look, or the end of a paragraph.
struct Piece {
    enum Kind { text, paragraph_end } kind = text;
    Look look;
    std::string bytes;  // characters and tab codes
};

// Characters outside ASCII that have a plain form a program means by
// them: Writer's typographic quotes, dashes and spaces.
const char* plain_form(char32_t c) {
    switch (c) {
    case 0x00A0: case 0x2002: case 0x2003: case 0x2004: case 0x2005: case 0x2006: case 0x2007: case 0x2008:
    case 0x2009: case 0x200A: case 0x202F: return " ";
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2010: case 0x2012: case 0x2013: case 0x2014: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x200B: case 0x200C: case 0x200D: case 0x2060: case 0xFEFF: return "";
    default: return nullptr;
    }
}

// Decodes one UTF-8 character at pos (libxml2 hands over valid UTF-8).
char32_t next_character(std::string_view s, std::size_t& pos, std::size_t& length) {
    const auto b = (unsigned char)s[pos];
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    length = std::min(length, s.size() - pos);
    char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | ((unsigned char)s[pos + i] & 0x3F);
    pos += length;
    return c;
}

class Reader {
public:
    Reader(const odt::Package& package)
        : styles_(package.styles.get(), package.content.get()),
          content_(package.content.get()),
          styles_xml_(package.styles.get()) {}

    OdtDocument read() {
        const xmlNode* body = odt::child(xmlDocGetRootElement(content_), ns::office, "body");
        const xmlNode* text = odt::child(body, ns::office, "text");
        if (!text) throw OdtError("content.xml holds no text body (office:text)");
        block_children(text);
        if (has_page_text()) drop("headers and footers");
        if (!unknown_characters_.empty()) drop("characters outside ASCII (" + unknown_characters_ + ")");
        write();
        return std::move(result_);
    }

private:
    // --- walking the body into pieces

    static bool has_element(const xmlNode* parent) {
        for (const xmlNode* n = parent->children; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE) return true;
        }
        return false;
    }

    // Headers and footers live with the page styles, in styles.xml.
    bool has_page_text() const {
        if (!styles_xml_) return false;
        const xmlNode* masters = odt::child(xmlDocGetRootElement(styles_xml_), ns::office, "master-styles");
        for (const xmlNode* page = masters ? masters->children : nullptr; page; page = page->next) {
            for (const xmlNode* part = page->children; part; part = part->next) {
                if (part->type == XML_ELEMENT_NODE && odt::in(part, ns::style) && has_element(part)) return true;
            }
        }
        return false;
    }

    void drop(const std::string& what) {
        if (std::find(result_.dropped.begin(), result_.dropped.end(), what) == result_.dropped.end()) {
            result_.dropped.push_back(what);
        }
    }

    void block_children(const xmlNode* parent) {
        for (const xmlNode* n = parent->children; n; n = n->next) block(n);
    }

    void block(const xmlNode* n) {
        if (n->type != XML_ELEMENT_NODE) return;
        if (odt::is(n, ns::text, "p") || odt::is(n, ns::text, "h")) {
            paragraph(n);
        } else if (odt::is(n, ns::text, "list")) {
            drop("list bullets and numbers");
            block_children(n);
        } else if (odt::is(n, ns::text, "list-item") || odt::is(n, ns::text, "list-header") ||
                   odt::is(n, ns::text, "section")) {
            block_children(n);
        } else if (odt::is(n, ns::table, "table")) {
            drop("tables");
        } else if (odt::in(n, ns::draw)) {
            drop("pictures and drawings");
        } else if (odt::is(n, ns::text, "tracked-changes")) {
            if (has_element(n)) drop("tracked changes");
        } else if (odt::is(n, ns::text, "table-of-content") || odt::is(n, ns::text, "alphabetical-index") ||
                   odt::is(n, ns::text, "illustration-index") || odt::is(n, ns::text, "table-index") ||
                   odt::is(n, ns::text, "object-index") || odt::is(n, ns::text, "user-index") ||
                   odt::is(n, ns::text, "bibliography")) {
            drop("tables of contents and indexes");
        } else if (odt::in(n, ns::text) && std::strstr(reinterpret_cast<const char*>(n->name), "-decls")) {
            // declarations of sequences and fields: nothing to see
        } else if (odt::is(n, ns::text, "soft-page-break") || odt::is(n, ns::office, "forms")) {
        } else {
            block_children(n);
        }
    }

    void paragraph(const xmlNode* p) {
        const Look look = styles_.paragraph(odt::attribute(p, ns::text, "style-name").value_or(""));
        after_space_ = true;  // white space at a paragraph's start is no text
        inline_children(p, look);
        pieces_.push_back({Piece::paragraph_end, look, ""});
    }

    void inline_children(const xmlNode* parent, const Look& look) {
        for (const xmlNode* n = parent->children; n; n = n->next) inline_node(n, look);
    }

    void inline_node(const xmlNode* n, const Look& look) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            characters(reinterpret_cast<const char*>(n->content), look);
            return;
        }
        if (n->type != XML_ELEMENT_NODE) return;
        if (odt::is(n, ns::text, "span")) {
            inline_children(n, styles_.span(look, odt::attribute(n, ns::text, "style-name").value_or("")));
        } else if (odt::is(n, ns::text, "s")) {
            const long count = std::strtol(odt::attribute(n, ns::text, "c").value_or("1").c_str(), nullptr, 10);
            put(look, std::string(std::size_t(std::clamp(count, 1L, 1000L)), ' '));
            after_space_ = false;
        } else if (odt::is(n, ns::text, "tab")) {
            put(look, tab_code());
            after_space_ = false;
        } else if (odt::is(n, ns::text, "line-break")) {
            pieces_.push_back({Piece::paragraph_end, look, ""});
            after_space_ = true;
        } else if (odt::is(n, ns::text, "a")) {
            drop("link targets (their text is kept)");
            inline_children(n, look);
        } else if (odt::is(n, ns::text, "note")) {
            drop("footnotes and endnotes");
        } else if (odt::is(n, ns::office, "annotation")) {
            drop("annotations");
        } else if (odt::in(n, ns::draw)) {
            drop("pictures and drawings");
        } else if (odt::is(n, ns::text, "soft-page-break") || odt::is(n, ns::office, "annotation-end")) {
        } else {
            // marks, fields, meta: what they show is their text
            inline_children(n, look);
        }
    }

    // Text of the XML, its white space taken as Writer takes it: tabs and
    // line ends are blanks, and a run of blanks is one.
    void characters(std::string_view s, const Look& look) {
        std::string bytes;
        for (std::size_t pos = 0, length = 0; pos < s.size();) {
            const char32_t c = next_character(s, pos, length);
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (!after_space_) bytes += ' ';
                after_space_ = true;
                continue;
            }
            after_space_ = false;
            if (c > 0x20 && c < 0x7F) {
                bytes += char(c);
            } else if (c == 0x00AD) {
                bytes += char(0xAC);  // soft hyphen: "-" to the loader, as in the word processor
            } else if (c == 0x2011) {
                bytes += char(0xA9);  // hyphen that does not break
            } else if (const char* plain = plain_form(c)) {
                bytes += plain;
            } else if (unknown_characters_.size() < 40) {
                const std::string character(s.substr(pos - length, length));
                if (unknown_characters_.find(character) == std::string::npos) {
                    unknown_characters_ += (unknown_characters_.empty() ? "" : " ") + character;
                }
            }
        }
        put(look, bytes);
    }

    void put(const Look& look, const std::string& bytes) {
        if (bytes.empty()) return;
        // Counted spaces can make much text of little XML.
        text_size_ += bytes.size();
        if (text_size_ > odt_text_limit) {
            throw OdtError("makes a text of more than " + std::to_string(odt_text_limit >> 20) +
                           " MB, more than a program's text can be");
        }
        if (look.hidden) {
            drop("hidden text");
            return;
        }
        if (look.coloured() && bytes.find_first_not_of(' ') != std::string::npos) drop("colours");
        if (!pieces_.empty() && pieces_.back().kind == Piece::text && same_look(pieces_.back().look, look)) {
            pieces_.back().bytes += bytes;
        } else {
            pieces_.push_back({Piece::text, look, bytes});
        }
    }

    static bool same_look(const Look& a, const Look& b) {
        return a.bold == b.bold && a.italics == b.italics && a.underline == b.underline &&
               a.double_underline == b.double_underline && a.strikeout == b.strikeout && a.outline == b.outline &&
               a.shadow == b.shadow && a.small_caps == b.small_caps && a.redline == b.redline &&
               a.position == b.position && a.family == b.family && a.size == b.size;
    }

    // --- writing the pieces as codes

    struct State {
        unsigned attributes = 0;  // bit k: attribute k on
        Font font;
    };

    static Font font_of(const Look& look) { return {false, look.family.substr(0, 255), tenths(look.size)}; }

    // The body font: the default paragraph style's when the text is set in
    // it anywhere; otherwise that of the first text that is not at twice
    // the smallest size or more (comment text, most likely).
    Font body_font() const {
        const Look body = styles_.body();
        double smallest = 0;
        for (const Piece& piece : pieces_) {
            if (piece.kind != Piece::text) continue;
            if (piece.look.family == body.family && same_size(piece.look.size, body.size)) return font_of(body);
            if (smallest == 0 || piece.look.size < smallest) smallest = piece.look.size;
        }
        for (const Piece& piece : pieces_) {
            if (piece.kind == Piece::text && piece.look.size < 2 * smallest - size_slack) return font_of(piece.look);
        }
        return font_of(body);
    }

    // The attributes and font a look asks for, given the font in force.
    State wanted(const Look& look, const Font& in_force) const {
        State s{0, in_force};
        const double force_size = in_force.size / 10.0;
        const auto set = [&s](bool on, Attribute a) {
            if (on) s.attributes |= 1u << a;
        };
        set(look.bold, bold);
        set(look.italics, italics);
        set(look.underline, underline);
        set(look.double_underline, double_underline);
        set(look.strikeout, strikeout);
        set(look.outline, outline);
        set(look.shadow, shadow);
        set(look.small_caps, small_caps);
        set(look.redline, redline);
        set(look.position > 0, superscript);
        set(look.position < 0, subscript);
        if (look.family != in_force.name) {
            // Another family: a font of the table, or one with a size
            // attribute on it, as Writer shows a size attribute that
            // follows a font change.
            if (const Font* known = known_font(look.family, look.size)) {
                s.font = *known;
                return s;
            }
            for (const SizeAttribute& a : size_attributes) {
                if (const Font* known = known_font(look.family, look.size / a.ratio)) {
                    s.font = *known;
                    set(true, a.attribute);
                    return s;
                }
            }
        }
        if (look.size >= 2 * force_size - size_slack) {
            set(true, extra_large);
            return s;
        }
        if (look.family == in_force.name) {
            if (same_size(look.size, force_size)) return s;
            for (const SizeAttribute& a : size_attributes) {
                if (same_size(look.size, a.ratio * force_size)) {
                    set(true, a.attribute);
                    return s;
                }
            }
        }
        const Font* known = known_font(look.family, look.size);
        s.font = known ? *known : font_of(look);
        return s;
    }

    // A font of the table in this family and of this size.
    const Font* known_font(const std::string& family, double size) const {
        for (const Font& font : result_.document.fonts) {
            if (font.name == family && same_size(size, font.size / 10.0)) return &font;
        }
        return nullptr;
    }

    unsigned font_number(const Font& font) {
        std::vector<Font>& fonts = result_.document.fonts;
        const auto found = std::find(fonts.begin(), fonts.end(), font);
        if (found != fonts.end()) return unsigned(found - fonts.begin());
        if (fonts.size() == 256) throw OdtError("uses more than 256 fonts, more than a document can name");
        fonts.push_back(font);
        return unsigned(fonts.size() - 1);
    }

    void attributes_off(unsigned off) {
        for (unsigned k = 0; k < 16; ++k) {
            if (off & (1u << k)) text_ += attribute_code(false, k);
        }
        state_.attributes &= ~off;
    }

    void change_to(const State& next) {
        attributes_off(state_.attributes & ~next.attributes);
        if (!(next.font == state_.font)) {
            const unsigned n = font_number(next.font);
            text_ += font_change_code(result_.document.minor_version, n, next.font.size);
            state_.font = next.font;
        }
        const unsigned on = next.attributes & ~state_.attributes;
        for (unsigned k = 0; k < 16; ++k) {
            if (on & (1u << k)) text_ += attribute_code(true, k);
        }
        state_.attributes = next.attributes;
    }

    void write() {
        Document& document = result_.document;
        document.minor_version = 1;
        document.font_table_type = default_font_table(1);
        state_.font = body_font();
        document.fonts.push_back(state_.font);
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            const Piece& piece = pieces_[i];
            if (piece.kind == Piece::text) {
                change_to(wanted(piece.look, state_.font));
                text_ += piece.bytes;
                continue;
            }
            // What the next text switches off ends with this line, not at
            // the start of the next.
            const auto next = std::find_if(pieces_.begin() + std::ptrdiff_t(i) + 1, pieces_.end(),
                                           [](const Piece& p) { return p.kind == Piece::text; });
            const unsigned keep = next == pieces_.end() ? 0 : wanted(next->look, state_.font).attributes;
            attributes_off(state_.attributes & ~keep);
            text_ += '\n';
        }
        attributes_off(state_.attributes);
        document.text = std::move(text_);
    }

    odt::Styles styles_;
    const xmlDoc* content_;
    const xmlDoc* styles_xml_;
    OdtDocument result_;
    std::vector<Piece> pieces_;
    std::string unknown_characters_;
    bool after_space_ = true;
    std::size_t text_size_ = 0;
    State state_;
    std::string text_;
};

}  // namespace

bool looks_like_zip(std::string_view bytes) { return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4); }

OdtDocument read_odt(std::string_view bytes) {
    const odt::Package package = odt::open_package(bytes);
    return Reader(package).read();
}

}  // namespace vorne::wp
