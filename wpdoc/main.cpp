// vorne-wp: WordPerfect 5.x source documents from and to a readable text.
//
//   vorne-wp make IN.txt OUT.WP   write the document that IN.txt describes
//   vorne-wp make IN.odt OUT.WP   ... or the one an OpenDocument text makes
//   vorne-wp show IN.WP           print a document in the notation
//   vorne-wp text IN.WP           print the lines the system's loader reads
//   vorne-wp text --number IN.WP  the same, each after the number the
//                                 loader's error reports give its line
//   vorne-wp textconv FILE        show for git diff, which never refuses
//
// Exit status 0 on success, 1 when the input is refused, 2 for a bad command.
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "document_bytes.hpp"
#include "loader_text.hpp"
#include "notation.hpp"
#include "odt.hpp"

namespace {

constexpr const char* usage =
    "usage: vorne-wp make IN.txt OUT.WP | show IN.WP | text [--number] IN.WP | textconv FILE\n"
    "  make      write a WordPerfect document from the notation in IN.txt\n"
    "            (make and show also take an OpenDocument text, IN.odt)\n"
    "  show      print a WordPerfect 5.0 or 5.1 document in the notation\n"
    "  text      print the lines the system's loader gives its interpreter;\n"
    "            --number: each after its number in the loader's error reports\n"
    "  textconv  for git diff: show, or any other file as it is\n";

// A folder opens like a file but reads as nothing at all.
std::string read_file(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw std::runtime_error(path + ": is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A zip too large to be a program is refused before it is read whole.
void refuse_huge_zip(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size <= vorne::wp::odt_file_limit) return;
    char head[4] = {};
    std::ifstream(path, std::ios::binary).read(head, sizeof head);
    if (vorne::wp::looks_like_zip(std::string_view(head, sizeof head))) {
        throw std::runtime_error(path + ": is larger than " + std::to_string(vorne::wp::odt_file_limit >> 20) +
                                 " MB, more than a program can be");
    }
}

// The document an OpenDocument text makes; what it left out is said once
// on stderr.
vorne::wp::Document from_odt(const std::string& path, const std::string& bytes, bool warn) {
    try {
        vorne::wp::OdtDocument odt = vorne::wp::read_odt(bytes);
        if (warn && !odt.dropped.empty()) {
            std::string list;
            for (const std::string& what : odt.dropped) list += (list.empty() ? "" : ", ") + what;
            std::cerr << "vorne-wp: " << path << ": dropped what the system cannot see: " << list << '\n';
        }
        return std::move(odt.document);
    } catch (const vorne::wp::OdtError& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

int run(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h") {
        std::cout << usage;
        return 0;
    }
    if (command == "make" && argc == 4) {
        // An OpenDocument text is a zip; notation never starts as one.
        refuse_huge_zip(argv[2]);
        const std::string in = read_file(argv[2]);
        const std::string bytes = vorne::wp::write_document(vorne::wp::looks_like_zip(in)
                                                                ? from_odt(argv[2], in, true)
                                                                : vorne::wp::parse_notation(in, argv[2]));
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        if (!out) throw std::runtime_error(std::string(argv[3]) + ": cannot be written");
        return 0;
    }
    if (command == "show" && argc == 3) {
        refuse_huge_zip(argv[2]);
        const std::string in = read_file(argv[2]);
        const std::string bytes =
            vorne::wp::looks_like_zip(in) ? vorne::wp::write_document(from_odt(argv[2], in, true)) : in;
        try {
            std::cout << vorne::wp::show_document(bytes);
        } catch (const vorne::wp::NotADocument& e) {
            throw std::runtime_error(std::string(argv[2]) + ": " + e.what());
        }
        // What there is has been shown; a document cut short before its
        // text is not the empty document that would show the same.
        const std::size_t text = vorne::wp::read_prefix(bytes).document_offset;
        if (text > bytes.size()) {
            throw std::runtime_error(std::string(argv[2]) + ": ends at byte " + std::to_string(bytes.size()) +
                                     ", before its text at byte " + std::to_string(text));
        }
        return 0;
    }
    // For git diff: a file show refuses is shown as what it is, then as
    // its bytes, so that one such file does not stop a whole diff or log.
    if (command == "textconv" && argc == 3) {
        const std::string bytes = read_file(argv[2]);
        try {
            std::cout << vorne::wp::show_document(
                vorne::wp::looks_like_zip(bytes) ? vorne::wp::write_document(vorne::wp::read_odt(bytes).document)
                                                 : bytes);
        } catch (const vorne::wp::NotADocument& e) {
            std::cout << "(" << e.what() << ", shown as it is)\n" << bytes;
        } catch (const vorne::wp::OdtError& e) {
            std::cout << "(" << e.what() << ", shown as it is)\n" << bytes;
        }
        return 0;
    }
    const bool numbered = argc == 4 && std::string(argv[2]) == "--number";
    if (command == "text" && (argc == 3 || numbered)) {
        const std::string name = argv[argc - 1];
        const vorne::wp::LoaderText text = vorne::wp::loader_text(read_file(name));
        for (std::size_t i = 0; i < text.lines.size(); ++i) {
            if (numbered) std::cout << std::setw(5) << text.numbers[i] << "  ";
            std::cout << text.lines[i] << '\n';
        }
        if (text.refusal) {
            const std::string where = numbered && text.lines_read ? " (line " + std::to_string(text.lines_read) + ")" : "";
            throw std::runtime_error(name + " " + *text.refusal + where);
        }
        return 0;
    }
    std::cerr << usage;
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        const int status = run(argc, argv);
        std::cout.flush();
        if (!std::cout) {
            std::cerr << "vorne-wp: standard output cannot be written\n";
            return 1;
        }
        return status;
    } catch (const std::exception& e) {
        std::cerr << "vorne-wp: " << e.what() << '\n';
        return 1;
    }
}
