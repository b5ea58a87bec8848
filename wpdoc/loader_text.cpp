// A byte-for-byte model of the loader's reading: one byte at a time, the
// end-of-file byte 26 for every read past the end, the two dispatch tables
// of the character stream, the line reader and its refill.
#include "loader_text.hpp"

#include <stdexcept>

#include "codes.hpp"
#include "document_bytes.hpp"

namespace vorne::wp {
namespace {

constexpr int no_character = -1;
constexpr unsigned comment_mask = 1;   // extra large

class Loader {
public:
    explicit Loader(std::string_view file) : file_(file) {}

    LoaderText text() {
        LoaderText result;
        try {
            start();
            read_lines(result);
        } catch (const Refused& refused) {
            result.refusal = refused.what();
        }
        return result;
    }

private:
    struct Refused : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    void read_lines(LoaderText& result) {
        for (;;) {
            ++result.lines_read;
            std::string line = read_line();
            if (line.empty()) return;
            for (char& c : line) {
                if ((unsigned char)c < 32) c = ' ';
            }
            line.erase(line.find_last_not_of(' ') + 1);
            if (line.empty()) continue;
            result.lines.push_back(std::move(line));
            result.numbers.push_back(result.lines_read);
        }
    }

    int char_read() {
        last_read_empty_ = pos_ >= file_.size();
        return last_read_empty_ ? 26 : (unsigned char)file_[pos_++];
    }
    unsigned read_word() {
        const unsigned low = unsigned(char_read());
        return low + 256 * unsigned(char_read());
    }
    std::uint32_t read_double() {
        const std::uint32_t low = read_word();
        return low | std::uint32_t(read_word()) << 16;
    }
    void drop(std::size_t n) {
        if (pos_ < file_.size()) pos_ += std::min(n, file_.size() - pos_);
    }

    void start() {
        if (file_.size() < 4 || file_.substr(0, 4) != std::string_view("\xFFWPC", 4)) return;
        pos_ = 4;
        const std::uint32_t document = read_double();
        if (char_read() != 1 || char_read() != 10) throw Refused("is not a WordPerfect Document file.");
        const int major = char_read();
        char_read();
        if (major != 0) throw Refused("cannot handle WordPerfect document other than version 5.x");
        const int key_low = char_read(), key_high = char_read();
        if (key_low != 0 || key_high != 0) throw Refused("cannot be read because it is encrypted.");
        if (document == 0) {
            pos_ = 0;
            return;
        }
        wploading_ = true;
        pos_ = 16;
        walk_prefix();
        pos_ = document;
    }

    // The whole chain is checked before any packet is acted on; a chain
    // is followed forward only, so one that leads back ends the walk.
    void walk_prefix() {
        for (std::uint32_t block = 16;;) {
            pos_ = block;
            const unsigned marker = read_word();
            if (marker == 0) break;
            if (marker == 0xFFFF) throw Refused("has an index block marked FFFFh, Aborted.");
            const unsigned items = read_word();
            if (items == 0) throw Refused("has an index block of no items, Aborted.");
            read_word();
            const std::uint32_t next = read_double();
            if (last_read_empty_ || std::uint64_t(items) * 10 > file_.size() - std::min<std::size_t>(block, file_.size())) {
                throw Refused("has an index block that runs past the end of the file, Aborted.");
            }
            if (next <= block) break;
            block = next;
        }
        act_on_packets();
        process_fonts();
    }

    // The initial codes run at once; of the font tables and name pools,
    // the last one in the index counts.
    void act_on_packets() {
        for (std::uint32_t block = 16;;) {
            pos_ = block;
            if (read_word() == 0) return;
            const unsigned entries = read_word() - 1;
            read_word();
            const std::uint32_t next = read_double();
            for (unsigned i = 1; i <= entries; ++i) {
                pos_ = block + 10 * std::size_t(i);
                const unsigned type = read_word();
                const std::uint32_t length = read_double(), offset = read_double();
                if (type == 3) initial_codes({offset, length});
                if (type == 2 || type == 15) font_table_ = {type, offset, length};
                if (type == 7) name_pool_ = offset;
            }
            if (next <= block) return;
            block = next;
        }
    }

    // The fonts go into the system's pool, 7 bytes and the name a font,
    // which holds 65535 bytes: a document whose fonts do not all fit in
    // the pool of a freshly started system is refused before its text.
    void process_fonts() {
        if (name_pool_ == 0 || font_table_.type == 0) return;
        constexpr std::size_t pool_size = 65535;
        const std::size_t gap = font_table_.type == 2 ? 8 : 5;  // from the name offset to the size
        const std::uint32_t records = font_table_.length >> 16 < font_record_size
                                          ? static_cast<std::uint32_t>(font_table_.length / font_record_size)
                                          : 0xFFFF;
        std::size_t pool = 0;
        pos_ = font_table_.offset;
        for (std::uint32_t r = 0; r < records; ++r) {
            if (read_word() == 0xFFFF) {
                read_past(font_record_size - 2);
            } else {
                read_past(16);
                const unsigned name_offset = read_word();
                read_past(gap);
                read_word();
                const std::size_t record_end = pos_;
                pos_ = std::size_t(name_pool_) + name_offset;
                const std::size_t record = 7 + name_length();
                if (pool + record > pool_size) throw Refused("has more fonts than the font pool can hold, Aborted.");
                pool += record;
                pos_ = record_end;
                read_past(64 - gap);
            }
            if (last_read_empty_) return;
        }
    }

    // Up to a zero byte or the end of the file, 255 bytes at most.
    std::size_t name_length() {
        std::size_t n = 0;
        while (n < 255 && char_read() != 0 && !last_read_empty_) ++n;
        return n;
    }

    // Bytes read one by one, as the system passes over them: the end of
    // the file ends the reading.
    void read_past(std::size_t n) {
        for (; n > 0; --n) {
            char_read();
            if (last_read_empty_) return;
        }
    }

    void initial_codes(const Extent& packet) {
        pos_ = packet.offset;
        std::string scratch;
        last_read_empty_ = false;
        while (!last_read_empty_ && pos_ < packet.end()) {
            const int c = char_read();
            if (c < 32 || c > 127) dispatch(scratch, c);
        }
    }

    std::string read_line() {
        expand_ = true;
        std::string line;
        int r;
        for (;;) {
            r = ch_read(line);
            if (r == 13 || r == 26) break;
            if (r == no_character) continue;
            if (r == '"') expand_ = !expand_;
            if (!remark_) line += char(r);
            check_fits(line);
        }
        if (r == 13 && wploading_) line += '\n';
        check_fits(line);
        return line;
    }

    void check_fits(const std::string& line) const {
        if (line.size() > file_input_buffer) throw Refused("has a line too long for the file input buffer, Aborted.");
    }

    int ch_read(std::string& line) {
        const int c = char_read();
        if (!wploading_ || (c >= 32 && c <= 127)) return c;
        return dispatch(line, c);
    }

    int dispatch(std::string& line, int c) {
        if (c < 32) {
            if (c == 0 || c == 26) return c;
            return c >= 10 && c <= 13 ? 13 : no_character;
        }
        if (c == 0x8C) return 13;
        if (c >= 0xA9 && c <= 0xAE) return '-';
        if (c < 0xC0) return no_character;
        if (c >= 0xC8 && c <= 0xCF) return c;
        switch (c) {
            case 0xC1: drop(fixed_code_length(0xC1) - 1); return ' ';
            case 0xC3: case 0xC4: return attribute(line, c == 0xC3);
            case 0xD1: return font_change(line);
            default: break;
        }
        if (c < 0xC8) {
            drop(fixed_code_length((unsigned char)c) - 1);
            return no_character;
        }
        char_read();
        drop(read_word());
        return no_character;
    }

    int attribute(std::string& line, bool on) {
        const int k = char_read();
        const unsigned mask = k < 16 ? 1u << k : 0u;
        char_read();
        if (mask & comment_mask) {
            remark_ = on;
        } else if (expand_) {
            line += " wpf " + std::to_string(mask) + (on ? " ATTR-ON " : " ATTR-OFF ");
        }
        return no_character;
    }

    int font_change(std::string& line) {
        const int sub = char_read();
        const std::size_t length = read_word();
        if (sub != 1) {
            drop(length);
            return no_character;
        }
        // A code too short to hold the number at offset 29 is passed over
        // by its length like any other.
        if (length < font_number_offset - 3) {
            drop(length);
            return no_character;
        }
        drop(font_number_offset - 4);
        const int number = char_read();
        drop(length - (font_number_offset - 3));
        if (expand_) line += " wpf " + std::to_string(number) + " FONT-CHANGE ";
        return no_character;
    }

    struct FontTable {
        unsigned type = 0;  // 2 or 15; 0 when the index names none
        std::uint32_t offset = 0, length = 0;
    };

    std::string_view file_;
    std::size_t pos_ = 0;
    FontTable font_table_;
    std::uint32_t name_pool_ = 0;  // 0: none, as the system takes it
    bool wploading_ = false, remark_ = false, expand_ = true;
    bool last_read_empty_ = false;  // the last read found the end of the file
};

}  // namespace

LoaderText loader_text(std::string_view file) { return Loader(file).text(); }

}  // namespace vorne::wp
