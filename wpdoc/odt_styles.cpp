#include "odt_styles.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vorne::wp::odt {
namespace {

// A style chain longer than this loops, or was made to.
constexpr int deepest_chain = 64;

std::string trimmed(std::string s) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank((unsigned char)s.back())) s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && blank((unsigned char)s[start])) ++start;
    return s.substr(start);
}

// The first family of a font-family list, without its quotes.
std::string first_family(const std::string& list) {
    std::string first = trimmed(list.substr(0, list.find(',')));
    if (first.size() >= 2 && (first.front() == '\'' || first.front() == '"') && first.back() == first.front()) {
        first = first.substr(1, first.size() - 2);
    }
    return first;
}

// A length in points ("12pt", "0.5in", "1cm"); nullopt for anything else.
std::optional<double> points(const std::string& value) {
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || !(number > 0) || number > 10000) return std::nullopt;
    const std::string unit = trimmed(end);
    const auto in_range = [](double pt) { return std::clamp(pt, 1.0, 6553.5); };
    if (unit == "pt") return in_range(number);
    if (unit == "in") return in_range(number * 72);
    if (unit == "cm") return in_range(number * 72 / 2.54);
    if (unit == "mm") return in_range(number * 72 / 25.4);
    if (unit == "pc") return in_range(number * 12);
    if (unit == "px") return in_range(number * 0.75);
    return std::nullopt;
}

std::optional<double> percent(const std::string& value) {
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || trimmed(end) != "%" || !(number > 0) || number > 10000) return std::nullopt;
    return number / 100;
}

// "super 58%", "sub 58%", "33% 58%", "-33% 100%", "0% 100%".
std::optional<int> text_position(const std::string& value) {
    const std::string first = trimmed(value).substr(0, trimmed(value).find(' '));
    if (first == "super") return 1;
    if (first == "sub") return -1;
    char* end = nullptr;
    const double number = std::strtod(first.c_str(), &end);
    if (end == first.c_str()) return std::nullopt;
    return number > 0 ? 1 : number < 0 ? -1 : 0;
}

bool is_red(const std::string& colour) {
    if (colour.size() != 7 || colour[0] != '#') return false;
    const long rgb = std::strtol(colour.c_str() + 1, nullptr, 16);
    const long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r >= 0xC0 && g <= 0x66 && b <= 0x66;
}

bool is_black(const std::string& colour) { return colour == "#000000"; }

}  // namespace

Styles::Styles(const xmlDoc* styles, const xmlDoc* content) {
    for (const xmlDoc* doc : {styles, content}) {
        if (!doc) continue;
        const xmlNode* root = xmlDocGetRootElement(doc);
        read_font_faces(child(root, ns::office, "font-face-decls"));
    }
    if (styles) read_styles(child(xmlDocGetRootElement(styles), ns::office, "styles"));
    if (content) {
        // The automatic styles of styles.xml serve its page headers and
        // footers; the body names those of content.xml.
        const xmlNode* root = xmlDocGetRootElement(content);
        read_styles(child(root, ns::office, "styles"));
        read_styles(child(root, ns::office, "automatic-styles"));
    }
}

void Styles::read_font_faces(const xmlNode* declarations) {
    if (!declarations) return;
    for (const xmlNode* face = declarations->children; face; face = face->next) {
        if (!is(face, ns::style, "font-face")) continue;
        const std::optional<std::string> name = attribute(face, ns::style, "name");
        if (!name) continue;
        const std::optional<std::string> family = attribute(face, ns::svg, "font-family");
        font_faces_[*name] = family ? first_family(*family) : *name;
    }
}

void Styles::read_styles(const xmlNode* container) {
    if (!container) return;
    for (const xmlNode* s = container->children; s; s = s->next) {
        const std::string family = attribute(s, ns::style, "family").value_or("");
        if (is(s, ns::style, "default-style")) {
            if (family == "paragraph") default_paragraph_ = read_properties(s);
            continue;
        }
        if (!is(s, ns::style, "style")) continue;
        const std::optional<std::string> name = attribute(s, ns::style, "name");
        if (!name) continue;
        styles_[{family, *name}] = {attribute(s, ns::style, "parent-style-name").value_or(""), read_properties(s)};
    }
}

TextProperties Styles::read_properties(const xmlNode* style) const {
    TextProperties p;
    const xmlNode* t = child(style, ns::style, "text-properties");
    if (!t) return p;
    auto get = [t](const char* space, const char* name) { return attribute(t, space, name); };
    if (auto v = get(ns::fo, "font-weight")) {
        p.bold = *v == "bold" || std::atoi(v->c_str()) >= 600;
    }
    if (auto v = get(ns::fo, "font-style")) p.italics = *v == "italic" || *v == "oblique";
    const auto underline_style = get(ns::style, "text-underline-style");
    const auto underline_type = get(ns::style, "text-underline-type");
    if (underline_style || underline_type) {
        const bool none = underline_style.value_or("solid") == "none" || underline_type.value_or("single") == "none";
        const bool twice = underline_type.value_or("single") == "double";
        p.underline = !none && !twice;
        p.double_underline = !none && twice;
    }
    const auto through_style = get(ns::style, "text-line-through-style");
    const auto through_type = get(ns::style, "text-line-through-type");
    if (through_style || through_type) {
        p.strikeout = through_style.value_or("solid") != "none" && through_type.value_or("single") != "none";
    }
    if (auto v = get(ns::style, "text-outline")) p.outline = *v == "true";
    if (auto v = get(ns::fo, "text-shadow")) p.shadow = trimmed(*v) != "none";
    if (auto v = get(ns::fo, "font-variant")) p.small_caps = *v == "small-caps";
    if (auto v = get(ns::text, "display")) p.hidden = *v == "none";
    if (auto v = get(ns::style, "text-position")) p.position = text_position(*v);
    if (auto v = get(ns::style, "font-name")) {
        const auto face = font_faces_.find(*v);
        p.family = face != font_faces_.end() ? face->second : *v;
    } else if (auto f = get(ns::fo, "font-family")) {
        p.family = first_family(*f);
    }
    if (auto v = get(ns::fo, "font-size")) {
        p.size = points(*v);
        if (!p.size) p.size_percent = percent(*v);
    }
    if (get(ns::style, "use-window-font-color").value_or("") == "true") {
        p.colour = "#000000";
    } else if (auto v = get(ns::fo, "color")) {
        p.colour = *v;
    }
    if (auto v = get(ns::fo, "background-color")) p.background = *v;
    return p;
}

Look applied(Look look, const TextProperties& p) {
    if (p.bold) look.bold = *p.bold;
    if (p.italics) look.italics = *p.italics;
    if (p.underline) look.underline = *p.underline;
    if (p.double_underline) look.double_underline = *p.double_underline;
    if (p.strikeout) look.strikeout = *p.strikeout;
    if (p.outline) look.outline = *p.outline;
    if (p.shadow) look.shadow = *p.shadow;
    if (p.small_caps) look.small_caps = *p.small_caps;
    if (p.hidden) look.hidden = *p.hidden;
    if (p.position) look.position = *p.position;
    if (p.family && !p.family->empty()) look.family = *p.family;
    if (p.size) look.size = *p.size;
    if (p.size_percent) look.size = std::clamp(look.size * *p.size_percent, 1.0, 6553.5);
    if (p.colour) {
        look.redline = is_red(*p.colour);
        look.coloured_text = !look.redline && !is_black(*p.colour);
    }
    if (p.background) look.background = *p.background != "transparent";
    return look;
}

// The style's parents first, so that the style itself has the last word.
Look Styles::apply(Look look, const std::string& family, const std::string& name) const {
    std::vector<const Style*> chain;
    for (std::string n = name; !n.empty() && chain.size() < deepest_chain;) {
        const auto found = styles_.find({family, n});
        if (found == styles_.end()) break;
        chain.push_back(&found->second);
        n = found->second.parent;
    }
    for (auto s = chain.rbegin(); s != chain.rend(); ++s) look = applied(look, (*s)->properties);
    return look;
}

Look Styles::paragraph(const std::string& name) const {
    Look base;
    base.family = "Liberation Serif";
    return apply(applied(base, default_paragraph_), "paragraph", name);
}

Look Styles::span(const Look& outer, const std::string& name) const { return apply(outer, "text", name); }

}  // namespace vorne::wp::odt
