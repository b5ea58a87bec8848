// DOS console input and output: characters through the BIOS teletype with
// tabs expanded, keys with the extended ones as a zero byte and the scan
// code, and the line editor of buffered input and of handle reads from CON.
#include <vector>

#include "dos/dos.hpp"
#include "pc/ascii.hpp"
#include "pc/registers.hpp"

namespace vorne {

namespace {

using namespace ascii;

constexpr int kTabStop = 8;
}  // namespace

void Dos::console_write(uint8_t ch) {
    uint8_t page = video_.active_page();
    if (ch == kTab) {
        do {
            video_.teletype(' ', page);
        } while (video_.cursor(page).col % kTabStop != 0);
        return;
    }
    video_.teletype(ch, page);
}

uint8_t Dos::console_read() {
    if (pending_scan_) {
        uint8_t scan = *pending_scan_;
        pending_scan_.reset();
        return scan;
    }
    KeyWait waited = keyboard_.wait();
    if (waited.end != KeyWait::End::Key) throw KeyWaitEnded{waited.end};
    if (waited.key.ascii() == 0) pending_scan_ = waited.key.scan();
    return waited.key.ascii();
}

std::optional<uint8_t> Dos::console_poll() {
    if (pending_scan_ || keyboard_.peek()) return console_read();
    return std::nullopt;
}

bool Dos::console_ready() { return pending_scan_ || keyboard_.peek(); }

void Dos::flush_then(Registers& regs) {
    keyboard_.flush();
    pending_scan_.reset();
    switch (low(regs.ax)) {
    case 0x01:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x0A:
        set_high(regs.ax, low(regs.ax));
        int21(regs);
        set_high(regs.ax, 0x0C);
        break;
    default:
        break;
    }
}

// Reads one line as DOS edits it: Backspace takes back the last character,
// Escape abandons the line (shown as '\' and a new line), extended keys are
// ignored, a control character shows as '^' and its letter. Beyond
// capacity - 1 characters only Enter is taken; other keys ring the bell.
// The CR that ends the line is echoed, not stored.
std::string Dos::edit_line(size_t capacity) {
    std::string line;
    std::vector<int> widths;  // columns each character took on the screen
    auto echo = [this](uint8_t c) { console_write(c); };
    while (true) {
        uint8_t c = console_read();
        if (c == 0) {
            console_read();  // the scan code of an extended key
            continue;
        }
        if (c == kCarriageReturn) {
            echo(kCarriageReturn);
            return line;
        }
        if (c == kBackspace) {
            if (!line.empty()) {
                for (int i = 0; i < widths.back(); ++i) {
                    echo(kBackspace);
                    echo(' ');
                    echo(kBackspace);
                }
                line.pop_back();
                widths.pop_back();
            }
            continue;
        }
        if (c == kEscape) {
            echo('\\');
            echo(kCarriageReturn);
            echo(kLineFeed);
            line.clear();
            widths.clear();
            continue;
        }
        if (line.size() + 1 >= capacity) {
            echo(kBell);
            continue;
        }
        line.push_back(char(c));
        int before = video_.cursor(video_.active_page()).col;
        if (c == kTab) {
            echo(kTab);
            int after = video_.cursor(video_.active_page()).col;
            widths.push_back(after > before ? after - before : kTabStop);
        } else if (c < 0x20) {
            echo('^');
            echo(uint8_t(c + '@'));
            widths.push_back(2);
        } else {
            echo(c);
            widths.push_back(1);
        }
    }
}

void Dos::buffered_input(Registers& regs) {
    uint8_t capacity = memory_.read8(regs.ds, regs.dx);
    if (capacity == 0) return;
    std::string line = edit_line(capacity);
    uint16_t at = uint16_t(regs.dx + 2);
    for (char c : line) memory_.write8(regs.ds, at++, uint8_t(c));
    memory_.write8(regs.ds, at, kCarriageReturn);
    memory_.write8(regs.ds, uint16_t(regs.dx + 1), uint8_t(line.size()));
}

// Reading CON through a handle takes a whole edited line, CR and LF added,
// and hands it out over as many reads as the program makes. A line that
// begins with Ctrl-Z is the end of the input: the read gives 0 bytes.
uint16_t Dos::read_console(uint16_t segment, uint16_t offset, uint16_t count) {
    if (count == 0) return 0;
    if (console_line_.empty()) {
        std::string line = edit_line(kConsoleLineCapacity);
        console_write(kLineFeed);
        if (!line.empty() && uint8_t(line.front()) == kEndOfFile) return 0;
        console_line_ = line + "\r\n";
    }
    uint16_t taken = uint16_t(std::min<size_t>(count, console_line_.size()));
    write_guest(segment, offset, reinterpret_cast<const uint8_t*>(console_line_.data()), taken);
    console_line_.erase(0, taken);
    return taken;
}

}  // namespace vorne
