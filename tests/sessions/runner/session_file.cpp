#include "session_file.hpp"

#include <fstream>
#include <sstream>

#include "key_text.hpp"
#include "notation.hpp"

namespace vorne::sessions {
namespace {

constexpr std::string_view kNoEnter = "<noenter>";

bool starts_with(const std::string& line, std::string_view prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

// In #!text lines, <xHH*N> stands for N bytes HH: the long runs of
// zeros in a document's records stay readable.
std::string expand_runs(const std::string& line) {
    std::string out;
    size_t at = 0;
    while (at < line.size()) {
        const size_t open = line.find("<x", at);
        if (open == std::string::npos) break;
        const size_t close = line.find('>', open);
        const size_t star = line.find('*', open);
        if (close == std::string::npos || star != open + 4 || star > close) {
            out += line.substr(at, open + 2 - at);
            at = open + 2;
            continue;
        }
        const std::string count = line.substr(star + 1, close - star - 1);
        if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) {
            throw EscapeError("bad run count in '" + line.substr(open, close + 1 - open) + "'");
        }
        out += line.substr(at, open - at);
        const std::string one = line.substr(open, 4) + ">";
        for (long n = std::stol(count); n > 0; --n) out += one;
        at = close + 1;
    }
    return out + line.substr(at);
}

class Reader {
public:
    explicit Reader(std::filesystem::path file) : file_(std::move(file)) {}

    Session read() {
        std::ifstream in(file_, std::ios::binary);
        if (!in) throw SessionError(file_.string() + ": cannot be read");
        std::string line;
        while (std::getline(in, line)) {
            ++line_number_;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            take(line);
        }
        if (collecting_ == Collecting::Text) fail("#!text without its #!end");
        if (collecting_ == Collecting::Document) fail("#!document without its #!end");
        if (collecting_ == Collecting::ExpectText) fail("#!expect-text without its #!end");
        if (collecting_ == Collecting::Screen) fail("#!screen without its #!end");
        end_case();
        return std::move(session_);
    }

private:
    enum class Collecting { Nothing, Banner, Output, Text, Document, ExpectText, Screen };

    [[noreturn]] void fail(const std::string& reason) const {
        throw SessionError(file_.string() + ":" + std::to_string(line_number_) + ": " + reason);
    }

    void take(const std::string& line) {
        if (collecting_ == Collecting::Text) return text_line(line);
        if (collecting_ == Collecting::Document) return document_line(line);
        if (collecting_ == Collecting::ExpectText) return expect_text_line(line);
        if (collecting_ == Collecting::Screen) return screen_line(line);
        if (starts_with(line, "#!")) return directive(line.substr(2));
        if (starts_with(line, "#")) return;
        if (starts_with(line, "> ") || line == ">") return typed(line.size() > 2 ? line.substr(2) : "");
        if (starts_with(line, "= ") && just_typed_) {
            session_.cases.back().echo = line.substr(2);
            just_typed_ = false;
            return;
        }
        just_typed_ = false;
        switch (collecting_) {
            case Collecting::Banner: session_.banner->push_back(line); break;
            case Collecting::Output: session_.cases.back().output.push_back(line); break;
            case Collecting::Nothing:
                if (!line.empty()) fail("output before the first typed line (no #!banner)");
                break;
            case Collecting::Text:
            case Collecting::Document:
            case Collecting::ExpectText:
            case Collecting::Screen: break;  // taken above
        }
    }

    void typed(std::string text) {
        end_case();
        TypedCase c;
        c.line = line_number_;
        if (text.size() >= kNoEnter.size() &&
            text.compare(text.size() - kNoEnter.size(), kNoEnter.size(), kNoEnter) == 0) {
            text.erase(text.size() - kNoEnter.size());
            c.enter = false;
        }
        c.typed = std::move(text);
        session_.cases.push_back(std::move(c));
        collecting_ = Collecting::Output;
        just_typed_ = true;
    }

    // A line of a #!text file, or the #!end that closes it. The lines
    // are taken as they stand: "#" and "> " mean nothing inside.
    void text_line(const std::string& line) {
        FileSetup& file = session_.setup.back();
        if (line == "#!end") {
            collecting_ = Collecting::Nothing;
            return;
        }
        try {
            file.text += pc_codes(expand_runs(line)) + text_line_end_;
        } catch (const EscapeError& error) {
            fail(error.what());
        }
    }

    // A line that an #!expect-text file must hold, or the #!end after the
    // last. The lines are separated by CR LF; none follows the last.
    void expect_text_line(const std::string& line) {
        FileCheck& check = session_.checks.back();
        if (line == "#!end") {
            collecting_ = Collecting::Nothing;
            return;
        }
        try {
            if (check.number++ > 0) check.text += "\r\n";
            check.text += pc_codes(expand_runs(line));
        } catch (const EscapeError& error) {
            fail(error.what());
        }
    }

    // A line of a #!document's notation, or the #!end that has the document
    // made; a fault in the notation is named by its line in the session.
    void document_line(const std::string& line) {
        if (line != "#!end") {
            document_notation_ += line + "\n";
            return;
        }
        collecting_ = Collecting::Nothing;
        try {
            session_.setup.back().text = wp::write_document(
                wp::parse_notation(document_notation_, file_.string(), document_first_line_, document_minor_));
        } catch (const wp::NotationError& error) {
            throw SessionError(error.what());
        }
    }

    // A row of the expected screen, or the #!end after the last one.
    void screen_line(std::string line) {
        if (line == "#!end") {
            collecting_ = Collecting::Nothing;
            return;
        }
        std::vector<std::string>& rows = session_.screen->rows;
        if (rows.size() == 25) fail("the screen has 25 rows");
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(std::move(line));
    }

    // Trailing empty lines of a case say nothing.
    void end_case() {
        auto trim = [](std::vector<std::string>& lines) {
            while (!lines.empty() && lines.back().empty()) lines.pop_back();
        };
        if (collecting_ == Collecting::Output) trim(session_.cases.back().output);
        if (collecting_ == Collecting::Banner) trim(*session_.banner);
        collecting_ = Collecting::Nothing;
    }

    std::string word(std::istringstream& in, const char* what) {
        std::string w;
        if (!(in >> w)) fail(std::string("missing ") + what);
        return w;
    }

    long number(std::istringstream& in, const char* what) {
        const std::string w = word(in, what);
        try {
            size_t used = 0;
            const long n = std::stol(w, &used);
            if (used == w.size() && n >= 0) return n;
        } catch (const std::exception&) {
        }
        fail(std::string("bad ") + what + " '" + w + "'");
    }

    // The rest of the line after one blank, kept exactly.
    static std::string rest(std::istringstream& in) {
        std::string text;
        std::getline(in, text);
        if (!text.empty() && text.front() == ' ') text.erase(0, 1);
        return text;
    }

    // A directive ends the output of the case before it.
    void directive(const std::string& body) {
        end_case();
        just_typed_ = false;
        std::istringstream in(body);
        std::string name;
        in >> name;
        if (name == "banner") {
            if (!session_.cases.empty() || session_.banner) fail("#!banner must come before the first typed line, once");
            session_.banner.emplace();
            collecting_ = Collecting::Banner;
        } else if (name == "file") {
            session_.setup.push_back({FileSetup::Kind::Empty, word(in, "file name"), 0, ""});
        } else if (name == "block") {
            FileSetup s{FileSetup::Kind::Block, word(in, "file name"), 0, ""};
            s.number = number(in, "block number");
            try {
                s.text = expand_runs(rest(in));
            } catch (const EscapeError& error) {
                fail(error.what());
            }
            session_.setup.push_back(std::move(s));
        } else if (name == "bytes") {
            FileSetup s{FileSetup::Kind::Blanks, word(in, "file name"), 0, ""};
            s.number = number(in, "length");
            session_.setup.push_back(std::move(s));
        } else if (name == "text") {
            FileSetup s{FileSetup::Kind::Text, word(in, "file name"), 0, ""};
            std::string ends;
            in >> ends;
            if (ends.empty() || ends == "crlf") text_line_end_ = "\r\n";
            else if (ends == "lf") text_line_end_ = "\n";
            else if (ends == "cr") text_line_end_ = "\r";
            else if (ends == "none") text_line_end_.clear();
            else fail("line ends '" + ends + "' are none of crlf, lf, cr, none");
            session_.setup.push_back(std::move(s));
            collecting_ = Collecting::Text;
        } else if (name == "document") {
            session_.setup.push_back({FileSetup::Kind::Text, word(in, "file name"), 0, ""});
            std::string version;
            in >> version;
            if (version != "" && version != "5.0" && version != "5.1") fail("the version is 5.0 or 5.1, not " + version);
            document_minor_ = version == "5.0" ? 0 : 1;
            document_notation_.clear();
            document_first_line_ = line_number_ + 1;
            collecting_ = Collecting::Document;
        } else if (name == "fixture") {
            FileSetup s{FileSetup::Kind::Fixture, word(in, "file name"), 0, ""};
            s.text = (file_.parent_path() / word(in, "fixture path")).string();
            session_.setup.push_back(std::move(s));
        } else if (name == "end") {
            fail("#!end without its #!text, #!document, #!expect-text or #!screen");
        } else if (name == "readonly") {
            session_.setup.push_back({FileSetup::Kind::ReadOnly, word(in, "file name"), 0, ""});
        } else if (name == "expect-block") {
            FileCheck c{FileCheck::Kind::Block, line_number_, word(in, "file name"), 0, ""};
            c.number = number(in, "block number");
            c.text = rest(in);
            session_.checks.push_back(std::move(c));
        } else if (name == "expect-size") {
            FileCheck c{FileCheck::Kind::Size, line_number_, word(in, "file name"), 0, ""};
            c.number = number(in, "length");
            session_.checks.push_back(std::move(c));
        } else if (name == "expect-text") {
            session_.checks.push_back({FileCheck::Kind::Text, line_number_, word(in, "file name"), 0, ""});
            collecting_ = Collecting::ExpectText;
        } else if (name == "expect-missing") {
            session_.checks.push_back({FileCheck::Kind::Missing, line_number_, word(in, "file name"), 0, ""});
        } else if (name == "screen") {
            if (session_.screen) fail("#!screen once only");
            session_.screen.emplace();
            session_.screen->line = line_number_;
            collecting_ = Collecting::Screen;
        } else if (name == "cursor") {
            if (!session_.screen) fail("#!cursor follows the #!screen it belongs to");
            const long row = number(in, "row");
            const long col = number(in, "column");
            if (row > 24 || col > 79) fail("the cursor is on the 80 by 25 screen");
            session_.screen->cursor = {int(row), int(col)};
        } else if (name == "status") {
            session_.status = int(number(in, "status"));
        } else if (name == "drive-size") {
            session_.drive_megabytes = number(in, "drive size in MB");
        } else {
            fail("unknown directive #!" + name);
        }
    }

    std::filesystem::path file_;
    Session session_;
    int line_number_ = 0;
    Collecting collecting_ = Collecting::Nothing;
    bool just_typed_ = false;
    std::string text_line_end_;  // of the #!text file being collected
    std::string document_notation_;  // of the #!document being collected
    int document_first_line_ = 0;
    unsigned document_minor_ = 1;
};

}  // namespace

Session read_session(const std::filesystem::path& file) { return Reader(file).read(); }

}  // namespace vorne::sessions
