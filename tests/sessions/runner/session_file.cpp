#include "session_file.hpp"

#include <fstream>
#include <sstream>

namespace vorne::sessions {
namespace {

constexpr std::string_view kNoEnter = "<noenter>";

bool starts_with(const std::string& line, std::string_view prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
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
        end_case();
        return std::move(session_);
    }

private:
    enum class Collecting { Nothing, Banner, Output };

    [[noreturn]] void fail(const std::string& reason) const {
        throw SessionError(file_.string() + ":" + std::to_string(line_number_) + ": " + reason);
    }

    void take(const std::string& line) {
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
            s.text = rest(in);
            session_.setup.push_back(std::move(s));
        } else if (name == "bytes") {
            FileSetup s{FileSetup::Kind::Blanks, word(in, "file name"), 0, ""};
            s.number = number(in, "length");
            session_.setup.push_back(std::move(s));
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
        } else if (name == "expect-missing") {
            session_.checks.push_back({FileCheck::Kind::Missing, line_number_, word(in, "file name"), 0, ""});
        } else if (name == "status") {
            session_.status = int(number(in, "status"));
        } else {
            fail("unknown directive #!" + name);
        }
    }

    std::filesystem::path file_;
    Session session_;
    int line_number_ = 0;
    Collecting collecting_ = Collecting::Nothing;
    bool just_typed_ = false;
};

}  // namespace

Session read_session(const std::filesystem::path& file) { return Reader(file).read(); }

}  // namespace vorne::sessions
