// The character formatting of OpenDocument text, resolved as Writer
// resolves it: the default paragraph style, then a paragraph's style and
// its parents, then each enclosing span's style and its parents, the
// nearest setting of each property winning.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "odt_package.hpp"

namespace vorne::wp::odt {

// The formatting in force on a piece of text.
struct Look {
    bool bold = false, italics = false, underline = false, double_underline = false, strikeout = false,
         outline = false, shadow = false, small_caps = false, redline = false;
    int position = 0;    // 1 superscript, -1 subscript
    std::string family;  // the font's family name
    double size = 12;    // points
    // Colours the system cannot see: of the text, behind it.
    bool coloured_text = false, background = false;
    bool hidden = false;
    bool coloured() const { return coloured_text || background; }
};

// What one style sets; what it leaves unset comes from further out.
struct TextProperties {
    std::optional<bool> bold, italics, underline, double_underline, strikeout, outline, shadow, small_caps, hidden;
    std::optional<int> position;
    std::optional<std::string> family;
    std::optional<double> size, size_percent;
    std::optional<std::string> colour, background;
};

class Styles {
public:
    // The styles of styles.xml (may be null) and the automatic styles of
    // content.xml, which are the ones the body's text names.
    Styles(const xmlDoc* styles, const xmlDoc* content);

    // The look of a paragraph in the named paragraph style.
    Look paragraph(const std::string& name) const;
    // The look of text in a span of the named text style within `outer`.
    Look span(const Look& outer, const std::string& name) const;
    // The body font: the default paragraph style's.
    Look body() const { return paragraph("Standard"); }

private:
    struct Style {
        std::string parent;
        TextProperties properties;
    };
    using Key = std::pair<std::string, std::string>;  // family, name

    void read_font_faces(const xmlNode* declarations);
    void read_styles(const xmlNode* container);
    TextProperties read_properties(const xmlNode* style) const;
    Look apply(Look look, const std::string& family, const std::string& name) const;

    std::map<std::string, std::string> font_faces_;  // style:name -> family
    std::map<Key, Style> styles_;
    TextProperties default_paragraph_;
};

// Applies what a style sets to a look.
Look applied(Look look, const TextProperties& properties);

}  // namespace vorne::wp::odt
