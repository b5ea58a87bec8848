// Reading the notation: characters stand for themselves, a tab character is
// a tab code, a line end is a hard return, and the escape character starts
// everything else. Head lines at the top describe the prefix.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "codes.hpp"
#include "notation.hpp"

namespace vorne::wp {
namespace {

struct Argument {
    bool quoted = false;
    std::string text;
    int line = 0, column = 0;
};

struct Command {
    std::string name;
    std::vector<Argument> arguments;
    int line = 0, column = 0;
};

constexpr std::string_view head_commands[] = {"wp", "font-table", "define-font", "empty-font", "initial", "packet"};

bool is_head_command(std::string_view name) {
    return std::find(std::begin(head_commands), std::end(head_commands), name) != std::end(head_commands);
}

int attribute_number(std::string_view name) {
    for (int k = 1; k < 16; ++k) {
        if (name == attribute_names[k]) return k;
    }
    return -1;
}

class Parser {
public:
    Parser(std::string_view text, std::string_view file, int first_line, unsigned minor_version)
        : text_(text), file_(file), line_(first_line) {
        document_.minor_version = minor_version;
        document_.font_table_type = default_font_table(minor_version);
    }

    Document parse() {
        while (pos_ < text_.size()) {
            if (column_ == 1 && head_line_here()) {
                head_line();
                continue;
            }
            in_head_ = false;
            item(document_.text, false);
        }
        return std::move(document_);
    }

private:
    [[noreturn]] void fail_at(int line, int column, const std::string& message) const {
        throw NotationError(std::string(file_) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                            message);
    }
    [[noreturn]] void fail(const std::string& message) const { fail_at(line_, column_, message); }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    char next() {
        const char c = text_[pos_++];
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        return c;
    }

    // A line end of the notation: LF, or CR LF as a DOS editor writes it.
    bool at_line_end() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }
    void take_line_end() {
        if (peek() == '\r') next();
        next();
    }

    bool head_line_here() const {
        if (peek() != escape || peek(1) != '{') return false;
        std::size_t end = pos_ + 2;
        while (end < text_.size() && (std::isalnum((unsigned char)text_[end]) || text_[end] == '-')) ++end;
        return is_head_command(text_.substr(pos_ + 2, end - pos_ - 2));
    }

    // One character or escape of the text (or of the initial codes).
    void item(std::string& out, bool in_initial_line) {
        const int line = line_, column = column_;
        const unsigned char c = (unsigned char)peek();
        if (at_line_end()) {
            take_line_end();
            out += '\n';
        } else if (c == '\t') {
            next();
            out += tab_code();
        } else if (c == (unsigned char)escape) {
            next();
            escaped(out, in_initial_line, line, column);
        } else if (c >= 32 && c < 127) {
            out += char(next());
        } else {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", c);
            fail(std::string("the byte ") + hex + "h cannot stand for itself in a document; write `{x " + hex + "}");
        }
    }

    void escaped(std::string& out, bool in_initial_line, int line, int column) {
        if (at_end()) fail_at(line, column, "the text ends after the escape character; write `` for a `");
        const char c = next();
        if (c == escape) {
            out += escape;
        } else if (c == '(') {
            out += attribute_code(true, 0);
        } else if (c == ')') {
            out += attribute_code(false, 0);
        } else if (c == '{') {
            text_command(read_command(line, column), out, in_initial_line);
        } else {
            fail_at(line, column, std::string("unknown escape `") + c + "; write `` for a `");
        }
    }

    Command read_command(int line, int column) {
        Command command{"", {}, line, column};
        while (!at_end() && (std::isalnum((unsigned char)peek()) || peek() == '-' || peek() == '/')) {
            command.name += next();
        }
        if (command.name.empty()) fail_at(line, column, "`{ needs the name of a code");
        for (;;) {
            while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) next();
            if (at_end()) fail_at(line, column, "`{" + command.name + " is not closed by }");
            if (peek() == '}') {
                next();
                return command;
            }
            Argument argument{false, "", line_, column_};
            if (peek() == '"') {
                argument.quoted = true;
                argument.text = read_string();
            } else {
                while (!at_end() && peek() != ' ' && peek() != '\t' && peek() != '\n' && peek() != '\r' &&
                       peek() != '}' && peek() != '"') {
                    argument.text += next();
                }
            }
            command.arguments.push_back(std::move(argument));
        }
    }

    // "..." with `" for a quote, `` for the escape and `xHH for any byte.
    std::string read_string() {
        const int line = line_, column = column_;
        next();
        std::string s;
        for (;;) {
            if (at_end() || peek() == '\n') fail_at(line, column, "the string is not closed by \"");
            const int escape_column = column_;
            const char c = next();
            if (c == '"') return s;
            if (c != escape) {
                if ((unsigned char)c < 32 || (unsigned char)c >= 127) {
                    fail("write a byte below 20h or above 7Eh in a string as `xHH");
                }
                s += c;
                continue;
            }
            const char e = at_end() ? '\0' : next();
            if (e == '"' || e == escape) {
                s += e;
            } else if (e == 'x' && std::isxdigit((unsigned char)peek()) && std::isxdigit((unsigned char)peek(1))) {
                const char digits[3] = {next(), next(), '\0'};
                s += char(std::stoi(digits, nullptr, 16));
            } else {
                fail_at(line_, escape_column, "in a string write `\" for a quote, `` for a ` and `xHH for a byte");
            }
        }
    }

    // --- arguments

    void expect_count(const Command& c, std::size_t low, std::size_t high, const char* shape) const {
        if (c.arguments.size() < low || c.arguments.size() > high) {
            fail_at(c.line, c.column, "`{" + c.name + "} is written `{" + c.name + (*shape ? " " : "") + shape + "}");
        }
    }

    unsigned number(const Argument& a, unsigned high, const char* what) const {
        unsigned value = 0;
        const char* first = a.text.data();
        const char* last = first + a.text.size();
        auto [end, error] = std::from_chars(first, last, value);
        if (a.quoted || a.text.empty() || error != std::errc() || end != last || value > high) {
            fail_at(a.line, a.column, std::string(what) + " must be a number from 0 to " + std::to_string(high) +
                                          ", not '" + a.text + "'");
        }
        return value;
    }

    unsigned char hex_byte(const Argument& a) const {
        unsigned value = 0;
        const char* first = a.text.data();
        const char* last = first + a.text.size();
        auto [end, error] = std::from_chars(first, last, value, 16);
        if (a.quoted || a.text.size() != 2 || error != std::errc() || end != last) {
            fail_at(a.line, a.column, "a byte is two hex digits, not '" + a.text + "'");
        }
        return (unsigned char)value;
    }

    // A point size, with at most one decimal: kept in tenths.
    unsigned point_size(const Argument& a) const {
        const std::size_t dot = a.text.find('.');
        std::string whole = a.text.substr(0, dot), tenth = dot == std::string::npos ? "0" : a.text.substr(dot + 1);
        auto digits = [](const std::string& s) {
            return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (a.quoted || !digits(whole) || !digits(tenth) || tenth.size() != 1 || whole.size() > 4) {
            fail_at(a.line, a.column, "a font size is points with at most one decimal (12, 10.5), not '" + a.text + "'");
        }
        const unsigned size = unsigned(std::stoul(whole)) * 10 + unsigned(tenth[0] - '0');
        if (size > 0xFFFF) fail_at(a.line, a.column, "a font size must be below 6553.6 points");
        return size;
    }

    std::string font_name(const Argument& a) const {
        if (!a.quoted) fail_at(a.line, a.column, "a font name is written in quotes");
        if (a.text.find('\0') != std::string::npos) fail_at(a.line, a.column, "a font name cannot hold the byte 00h");
        return a.text;
    }

    // --- the head

    void head_line() {
        const int line = line_, column = column_;
        if (!in_head_) {
            fail("this line belongs in the head, the lines before the document's text");
        }
        next();
        next();
        if (head_line_is("initial")) {
            const Command c = read_command(line, column);
            expect_count(c, 0, 0, "");
            std::string& codes = document_.initial_codes.emplace_back();
            while (!at_end() && !at_line_end()) item(codes, true);
            if (!at_end()) take_line_end();
            first_head_line_ = false;
            return;
        }
        const Command c = read_command(line, column);
        head_command(c);
        first_head_line_ = false;
        while (!at_end() && (peek() == ' ' || peek() == '\t')) next();
        if (!at_end() && !at_line_end()) fail("a head line ends after its }");
        if (!at_end()) take_line_end();
    }

    bool head_line_is(std::string_view name) const {
        return text_.substr(pos_, name.size()) == name && pos_ + name.size() < text_.size() &&
               !std::isalnum((unsigned char)text_[pos_ + name.size()]) && text_[pos_ + name.size()] != '-';
    }

    void head_command(const Command& c) {
        if (c.name == "wp") {
            expect_count(c, 1, 1, "5.0");
            if (!first_head_line_) fail_at(c.line, c.column, "`{wp} must be the first line");
            const std::string& v = c.arguments[0].text;
            if (c.arguments[0].quoted || v.size() < 3 || v.compare(0, 2, "5.") != 0) {
                fail_at(c.arguments[0].line, c.arguments[0].column, "the version is 5.0, 5.1 or 5.N");
            }
            Argument minor = c.arguments[0];
            minor.text = v.substr(2);
            document_.minor_version = number(minor, 255, "the minor version");
            if (!font_table_set_) document_.font_table_type = default_font_table(document_.minor_version);
        } else if (c.name == "font-table") {
            expect_count(c, 1, 1, "2");
            const unsigned type = number(c.arguments[0], 15, "the font table type");
            if (type != 2 && type != 15) fail_at(c.arguments[0].line, c.arguments[0].column, "the font table type is 2 or 15");
            if (!document_.fonts.empty()) fail_at(c.line, c.column, "`{font-table} comes before the fonts");
            document_.font_table_type = type;
            font_table_set_ = true;
        } else if (c.name == "define-font") {
            expect_count(c, 2, 2, "\"NAME\" SIZE");
            document_.fonts.push_back({false, font_name(c.arguments[0]), point_size(c.arguments[1])});
        } else if (c.name == "empty-font") {
            expect_count(c, 0, 0, "");
            document_.fonts.push_back({true, "", 0});
        } else if (c.name == "packet") {
            if (c.arguments.empty()) fail_at(c.line, c.column, "`{packet} is written `{packet TYPE HH HH ...}");
            Packet packet{number(c.arguments[0], 0xFFFF, "the packet type"), ""};
            for (std::size_t i = 1; i < c.arguments.size(); ++i) packet.bytes += char(hex_byte(c.arguments[i]));
            document_.packets.push_back(std::move(packet));
        }
    }

    // --- codes of the text

    unsigned font_number(const Command& c) {
        if (c.arguments.size() == 1 && !c.arguments[0].quoted) return number(c.arguments[0], 255, "a font number");
        expect_count(c, 2, 2, "\"NAME\" SIZE");
        const Font wanted{false, font_name(c.arguments[0]), point_size(c.arguments[1])};
        unsigned n = 0;
        for (const Font& font : document_.fonts) {
            if (font.empty) continue;
            if (font == wanted) return n;
            ++n;
        }
        if (n > 255) fail_at(c.line, c.column, "a document holds at most 256 fonts");
        document_.fonts.push_back(wanted);
        return n;
    }

    // The size of font number n as the table stands so far; 0 when the
    // table does not hold it (yet).
    unsigned font_size(unsigned n) const {
        for (const Font& font : document_.fonts) {
            if (font.empty) continue;
            if (n-- == 0) return font.size;
        }
        return 0;
    }

    void text_command(const Command& c, std::string& out, bool in_initial_line) {
        const bool off = !c.name.empty() && c.name[0] == '/';
        const std::string bare = off ? c.name.substr(1) : c.name;
        if (const int k = attribute_number(bare); k > 0) {
            expect_count(c, 0, 0, "");
            out += attribute_code(!off, unsigned(k));
        } else if (bare == "attr") {
            expect_count(c, 1, 1, "N");
            out += attribute_code(!off, number(c.arguments[0], 255, "an attribute number"));
        } else if (bare == attribute_names[0]) {
            fail_at(c.line, c.column, "extra large, the comment attribute, is switched on with `( and off with `)");
        } else if (off) {
            fail_at(c.line, c.column, "`{" + c.name + "}: only attributes are switched off with /");
        } else if (c.name == "font") {
            if (c.arguments.size() != 1) expect_count(c, 2, 2, "\"NAME\" SIZE");
            const unsigned n = font_number(c);
            out += font_change_code(document_.minor_version, n, font_size(n));
        } else if (const NamedByte* named = named_byte(c.name)) {
            expect_count(c, 0, 0, "");
            out += char(named->byte);
            if (named->ends_line && !in_initial_line && at_line_end()) take_line_end();
        } else if (c.name == "x") {
            if (c.arguments.empty()) fail_at(c.line, c.column, "`{x} is written `{x HH HH ...}");
            for (const Argument& a : c.arguments) out += char(hex_byte(a));
        } else if (c.name == "fix") {
            expect_count(c, 1, 1, "HH");
            const unsigned char code = hex_byte(c.arguments[0]);
            if (code != 0xC0 && code != 0xC2 && (code < 0xC5 || code > 0xC7)) {
                fail_at(c.arguments[0].line, c.arguments[0].column,
                        "`{fix} writes the layout codes C0, C2, C5, C6 and C7 (a tab is a tab character)");
            }
            out += fixed_code(code);
        } else if (c.name == "var") {
            expect_count(c, 3, 3, "HH SS N");
            const unsigned char code = hex_byte(c.arguments[0]), sub = hex_byte(c.arguments[1]);
            if (code < 0xD0) fail_at(c.arguments[0].line, c.arguments[0].column, "variable-length codes are D0 to FF");
            if (code == 0xD1 && sub == 0x01) fail_at(c.line, c.column, "a font change is written `{font ...}");
            out += variable_code(code, sub, number(c.arguments[2], 0xFFFF - 4, "the number of data bytes"));
        } else if (is_head_command(c.name)) {
            fail_at(c.line, c.column, "`{" + c.name + "} is a head line: it stands alone on a line at the top");
        } else {
            fail_at(c.line, c.column, "unknown code `{" + c.name + "}");
        }
    }

    std::string_view text_;
    std::string_view file_;
    std::size_t pos_ = 0;
    int line_ = 1, column_ = 1;
    bool in_head_ = true, first_head_line_ = true, font_table_set_ = false;
    Document document_;
};

}  // namespace

Document parse_notation(std::string_view text, std::string_view file_name, int first_line,
                        unsigned minor_version) {
    return Parser(text, file_name, first_line, minor_version).parse();
}

}  // namespace vorne::wp
