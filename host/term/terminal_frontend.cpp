#include "term/terminal_frontend.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#define NCURSES_NOMACROS
#include <curses.h>

#include "term/cp437.hpp"
#include "term/screen_text.hpp"
#include "term/terminal_keys.hpp"
#include "term/terminal_restore.hpp"
#include "term/terminal_style.hpp"

namespace vorne {
namespace {

// Terminal descriptions such as vt100 know only F1 to F4, yet nearly every
// terminal sends the same sequences for the rest. Without them the host key
// F12 would never arrive and nothing but BYE or a kill would leave vorne, so
// sequences the description leaves unbound are taught to curses here. So
// are the other forms of the cursor block that terminals send: a
// description names only one of the two cursor key modes, and a terminal
// inside tmux or screen, or the Linux console, may send another's Home,
// End and F1 to F5.
void learn_common_function_keys() {
    struct Sequence {
        const char* bytes;
        int key;
    };
    static const Sequence kSequences[] = {
        {"\033OP", KEY_F(1)},    {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},
        {"\033OS", KEY_F(4)},    {"\033[15~", KEY_F(5)},  {"\033[17~", KEY_F(6)},
        {"\033[18~", KEY_F(7)},  {"\033[19~", KEY_F(8)},  {"\033[20~", KEY_F(9)},
        {"\033[21~", KEY_F(10)}, {"\033[23~", KEY_F(11)}, {"\033[24~", KEY_F(12)},
        {"\033[11~", KEY_F(1)},  {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)},
        {"\033[14~", KEY_F(4)},  {"\033[[A", KEY_F(1)},   {"\033[[B", KEY_F(2)},
        {"\033[[C", KEY_F(3)},   {"\033[[D", KEY_F(4)},   {"\033[[E", KEY_F(5)},
        {"\033[A", KEY_UP},      {"\033[B", KEY_DOWN},    {"\033[C", KEY_RIGHT},
        {"\033[D", KEY_LEFT},    {"\033OA", KEY_UP},      {"\033OB", KEY_DOWN},
        {"\033OC", KEY_RIGHT},   {"\033OD", KEY_LEFT},    {"\033[H", KEY_HOME},
        {"\033OH", KEY_HOME},    {"\033[1~", KEY_HOME},   {"\033[7~", KEY_HOME},
        {"\033[F", KEY_END},     {"\033OF", KEY_END},     {"\033[4~", KEY_END},
        {"\033[8~", KEY_END},    {"\033[2~", KEY_IC},     {"\033[3~", KEY_DC},
        {"\033[5~", KEY_PPAGE},  {"\033[6~", KEY_NPAGE},
    };
    for (const Sequence& s : kSequences)
        if (key_defined(s.bytes) == 0) define_key(s.bytes, s.key);
}

// Long enough for the rest of a key's escape sequence to arrive, short
// enough that Esc alone reaches the program at once.
constexpr int kEscapeDelayMs = 25;

// How often a program that never asks for keys still has its keyboard
// looked at, so that the host key works in any state.
constexpr auto kHostKeyCheckInterval = std::chrono::milliseconds(10);

bool locale_is_utf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// The screen is drawn in UTF-8 whatever the user's locale says about
// messages and the like: box drawing needs it, and any terminal of today
// takes it.
bool choose_utf8_locale() {
    std::setlocale(LC_ALL, "");
    if (locale_is_utf8()) return true;
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return locale_is_utf8();
}

std::string terminfo_string(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

// The one refusal of a terminal the screen cannot be drawn on, whatever
// the reason; `why` says which.
std::string cannot_place_cursor(const std::string& why) {
    return "the terminal cannot place the cursor (" + why +
           "): set TERM to the terminal's type, such as xterm, or give vorne its input from a file for batch mode";
}

// A break the program leaves unanswered this long (it asks for no key) is
// shown on the last row, with the bell, so that the user knows a second
// break is what leaves. The word stands until the program asks for a key
// or the time in which a second break leaves (kBreakAnswerTime) has passed.
constexpr auto kBreakUnansweredAfter = std::chrono::milliseconds(500);
constexpr const char* kBreakNotice = " no answer to the break: a second one now leaves vorne ";

}  // namespace

class TerminalFrontend::Session {
public:
    Session();
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool too_small() const { return too_small_; }
    std::string size_problem() const;

    std::optional<Key> poll_key();
    std::optional<Key> wait_key();
    std::optional<Key> wait_key_until(std::chrono::steady_clock::time_point deadline);
    void refresh(const ScreenView& view);
    void bell() { beep(); }
    bool quit_requested();
    bool take_break();

private:
    std::optional<TerminalInput> next_input(bool block);
    void take_input(bool block);
    void resized();
    void draw_cell(int row, int col, uint8_t character, uint8_t attribute);
    void show_size_problem();
    std::optional<Key> take_key();

    int out_fd_ = -1;
    std::FILE* out_ = nullptr;
    std::optional<TerminalRestore> restore_;
    SCREEN* screen_ = nullptr;
    bool utf8_ = true;
    Palette palette_ = Palette::Monochrome;

    bool too_small_ = false;
    bool size_problem_shown_ = false;

    // What the terminal shows now, to draw only what changed.
    std::array<uint8_t, kScreenBytes> shown_{};
    bool shown_valid_ = false;
    int cursor_row_ = -1;
    int cursor_col_ = -1;
    int cursor_visibility_ = -1;  // as last given to curs_set

    // The screen last asked for, to draw again after a resize.
    const Memory* memory_ = nullptr;
    uint8_t last_row_ = 0, last_col_ = 0;
    bool last_visible_ = true;

    std::deque<Key> keys_;
    std::optional<TerminalInput> lookahead_;
    bool quit_ = false;
    bool prefix_pending_ = false;  // F11 came: the next input types a key the terminal lacks
    bool break_ = false;  // the break key came and the PC has not taken it yet
    std::chrono::steady_clock::time_point next_check_{};

    // The last break the PC took, while the program has asked for no key
    // since; and whether its notice is on the screen.
    std::optional<std::chrono::steady_clock::time_point> break_taken_;
    bool notice_shown_ = false;
    void key_asked_for();
    bool show_break_notice();
    void draw_break_notice();
};

TerminalFrontend::Session::Session() {
    if (!::isatty(STDIN_FILENO)) throw std::runtime_error("standard input is not a terminal");
    out_fd_ = ::isatty(STDOUT_FILENO) ? ::dup(STDOUT_FILENO) : ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    if (out_fd_ < 0) throw std::runtime_error("no terminal to draw the screen on");
    out_ = ::fdopen(out_fd_, "w");
    if (out_ == nullptr) {
        ::close(out_fd_);
        throw std::runtime_error("no terminal to draw the screen on");
    }

    try {
        restore_.emplace(STDIN_FILENO);
        utf8_ = choose_utf8_locale();
        set_escdelay(kEscapeDelayMs);
        const char* term = std::getenv("TERM");
        const std::string type = term ? term : "";
        if (type.empty()) throw std::runtime_error(cannot_place_cursor("TERM is not set"));
        screen_ = newterm(nullptr, out_, stdin);
        if (screen_ == nullptr)
            throw std::runtime_error("cannot use the terminal of type '" + type + "': no such description");
        // A terminal that cannot move its cursor (TERM=dumb) would show the
        // screen as one garbled stream of text.
        if (terminfo_string("cup").empty()) {
            endwin();
            delscreen(screen_);
            screen_ = nullptr;
            throw std::runtime_error(cannot_place_cursor("TERM=" + type));
        }
    } catch (...) {
        restore_.reset();
        std::fclose(out_);
        throw;
    }
    set_term(screen_);
    set_escdelay(kEscapeDelayMs);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    learn_common_function_keys();

    restore_->set_reset_sequence(out_fd_, terminfo_string("sgr0") + terminfo_string("cnorm") +
                                              terminfo_string("rmkx") + terminfo_string("rmcup"));

    if (has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS > colour_pairs_used(Palette::Colours16)) {
            palette_ = Palette::Colours16;
        } else if (COLORS >= 8 && COLOR_PAIRS > colour_pairs_used(Palette::Colours8)) {
            palette_ = Palette::Colours8;
        }
        const int foregrounds = palette_ == Palette::Colours16 ? 16 : 8;
        if (palette_ != Palette::Monochrome) {
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < foregrounds; ++fg)
                    init_pair(short(1 + bg * foregrounds + fg), short(fg), short(bg));
        }
    }

    too_small_ = LINES < kScreenRows || COLS < kScreenColumns;
    werase(stdscr);
}

TerminalFrontend::Session::~Session() {
    endwin();
    restore_->screen_restored();
    delscreen(screen_);
    std::fclose(out_);
    restore_.reset();
}

std::string TerminalFrontend::Session::size_problem() const {
    return "the terminal is " + std::to_string(COLS) + " by " + std::to_string(LINES) +
           "; vorne needs at least " + std::to_string(kScreenColumns) + " by " +
           std::to_string(kScreenRows);
}

void TerminalFrontend::Session::show_size_problem() {
    if (size_problem_shown_) return;
    size_problem_shown_ = true;
    const std::string text = size_problem() + ". Enlarge it, or press " + kHostKeyName + " to leave.";
    werase(stdscr);
    // Wrapped at the right margin; whatever does not fit below is left off.
    mvwaddstr(stdscr, 0, 0, text.c_str());
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalFrontend::Session::draw_cell(int row, int col, uint8_t character, uint8_t attribute) {
    const CellStyle style = cell_style(attribute, palette_);
    attr_t attrs = A_NORMAL;
    if (style.bold) attrs |= A_BOLD;
    if (style.blink) attrs |= A_BLINK;
    if (style.reverse) attrs |= A_REVERSE;

    char32_t glyph = character == 0 ? U' ' : cp437_to_unicode(character);
    if (!utf8_ && glyph >= 0x80) glyph = U'?';
    const wchar_t text[2] = {wchar_t(glyph), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attrs, short(colour_pair(style, palette_)), nullptr);
    // The bottom-right cell cannot move the cursor on, so curses reports an
    // error for it; the character is drawn all the same.
    mvwadd_wch(stdscr, row, col, &cell);
}

void TerminalFrontend::Session::refresh(const ScreenView& view) {
    memory_ = &view.memory;
    last_row_ = view.cursor_row;
    last_col_ = view.cursor_col;
    last_visible_ = view.cursor_visible;
    if (too_small_) {
        show_size_problem();
        return;
    }

    const uint8_t* cells = view.memory.data() + kScreenBase;
    bool drawn = show_break_notice();
    if (!shown_valid_ || std::memcmp(cells, shown_.data(), kScreenBytes) != 0) {
        for (uint32_t i = 0; i < kScreenBytes; i += 2) {
            if (shown_valid_ && cells[i] == shown_[i] && cells[i + 1] == shown_[i + 1]) continue;
            const int cell = int(i / 2);
            draw_cell(cell / kScreenColumns, cell % kScreenColumns, cells[i], cells[i + 1]);
        }
        std::memcpy(shown_.data(), cells, kScreenBytes);
        shown_valid_ = true;
        drawn = true;
        if (notice_shown_) draw_break_notice();  // again, over what changed
    }

    const bool on_screen = view.cursor_row < kScreenRows && view.cursor_col < kScreenColumns;
    const int visibility = view.cursor_visible && on_screen ? 1 : 0;
    if (!drawn && view.cursor_row == cursor_row_ && view.cursor_col == cursor_col_ &&
        visibility == cursor_visibility_)
        return;
    if (visibility != cursor_visibility_) {
        curs_set(visibility);
        cursor_visibility_ = visibility;
    }
    if (on_screen) wmove(stdscr, view.cursor_row, view.cursor_col);
    cursor_row_ = view.cursor_row;
    cursor_col_ = view.cursor_col;
    wnoutrefresh(stdscr);
    doupdate();
}

// Draws the notice of an unanswered break over the last row once it is
// due, or takes it away (the row drawn again from video memory) once the
// program has asked for a key or the time has passed. True when it drew.
bool TerminalFrontend::Session::show_break_notice() {
    if (!break_taken_ && !notice_shown_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (notice_shown_ && (!break_taken_ || now - *break_taken_ >= kBreakAnswerTime)) {
        break_taken_.reset();
        notice_shown_ = false;
        shown_valid_ = false;
        return false;
    }
    if (notice_shown_ || now - *break_taken_ < kBreakUnansweredAfter) return false;
    draw_break_notice();
    beep();
    notice_shown_ = true;
    return true;
}

void TerminalFrontend::Session::draw_break_notice() {
    const int width = int(std::strlen(kBreakNotice));
    wattrset(stdscr, A_REVERSE);
    mvwaddstr(stdscr, kScreenRows - 1, kScreenColumns - width, kBreakNotice);
    wattrset(stdscr, A_NORMAL);
}

// The program asked for a key: it heard the break, or goes on without it.
// A notice on the screen goes at once, before a wait that may be long.
void TerminalFrontend::Session::key_asked_for() {
    break_taken_.reset();
    if (!notice_shown_) return;
    notice_shown_ = false;
    shown_valid_ = false;
    if (memory_ != nullptr) refresh(ScreenView{*memory_, last_row_, last_col_, last_visible_});
}

void TerminalFrontend::Session::resized() {
    too_small_ = LINES < kScreenRows || COLS < kScreenColumns;
    size_problem_shown_ = false;
    shown_valid_ = false;
    cursor_visibility_ = -1;
    werase(stdscr);
    clearok(curscr, TRUE);
    if (memory_ != nullptr) refresh(ScreenView{*memory_, last_row_, last_col_, last_visible_});
}

std::optional<TerminalInput> TerminalFrontend::Session::next_input(bool block) {
    if (lookahead_) {
        TerminalInput input = *lookahead_;
        lookahead_.reset();
        return input;
    }
    wtimeout(stdscr, block ? -1 : 0);
    wint_t ch = 0;
    const int got = wget_wch(stdscr, &ch);
    if (got == ERR) return std::nullopt;
    return TerminalInput{got == KEY_CODE_YES, uint32_t(ch), false};
}

// Takes in what the terminal has sent, waiting for something first when
// `block`. Terminals send Alt+key as Esc and the key in one burst: an Esc
// with a character right behind it is that; an Esc alone is the Esc key.
void TerminalFrontend::Session::take_input(bool block) {
    while (!quit_) {
        std::optional<TerminalInput> input = next_input(block);
        if (!input) return;
        block = false;
        if (input->function_key && input->code == uint32_t(KEY_RESIZE)) {
            resized();
            continue;
        }
        if (!input->function_key && input->code == 0x1B) {
            std::optional<TerminalInput> next = next_input(false);
            const bool stands_alone = next && ((!next->function_key && next->code == 0x1B) ||
                                               (next->function_key && next->code == uint32_t(KEY_RESIZE)));
            if (stands_alone) {
                lookahead_ = next;
            } else if (next) {
                input = next;
                input->after_escape = true;
            }
        }
        const TerminalKeys mapped = prefix_pending_ ? map_prefixed_input(*input) : map_terminal_input(*input);
        prefix_pending_ = mapped.prefix;
        if (mapped.host_key) {
            quit_ = true;
            return;
        }
        if (mapped.break_key) {
            // The BIOS empties its type-ahead buffer at a break: what was
            // typed before it is dropped.
            keys_.clear();
            break_ = true;
            return;
        }
        keys_.insert(keys_.end(), mapped.keys.begin(), mapped.keys.end());
    }
}

std::optional<Key> TerminalFrontend::Session::take_key() {
    if (quit_ || break_ || keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

std::optional<Key> TerminalFrontend::Session::poll_key() {
    key_asked_for();
    if (keys_.empty()) take_input(false);
    return take_key();
}

std::optional<Key> TerminalFrontend::Session::wait_key() {
    key_asked_for();
    while (keys_.empty() && !quit_ && !break_) take_input(true);
    return take_key();
}

bool TerminalFrontend::Session::take_break() {
    if (!std::exchange(break_, false)) return false;
    break_taken_ = std::chrono::steady_clock::now();
    return true;
}

// A wait with a deadline looks at the terminal every few milliseconds.
std::optional<Key> TerminalFrontend::Session::wait_key_until(std::chrono::steady_clock::time_point deadline) {
    constexpr auto kLookInterval = std::chrono::milliseconds(10);
    key_asked_for();
    while (keys_.empty() && !quit_ && !break_ && std::chrono::steady_clock::now() < deadline) {
        take_input(false);
        if (keys_.empty() && !quit_ && !break_) std::this_thread::sleep_for(kLookInterval);
    }
    return take_key();
}

bool TerminalFrontend::Session::quit_requested() {
    const auto now = std::chrono::steady_clock::now();
    if (!quit_ && now >= next_check_) {
        next_check_ = now + kHostKeyCheckInterval;
        take_input(false);
    }
    return quit_;
}

TerminalFrontend::TerminalFrontend() : session_(std::make_unique<Session>()) {
    if (session_->too_small()) {
        const std::string problem = session_->size_problem();
        session_.reset();
        throw TerminalTooSmall(problem);
    }
}

TerminalFrontend::~TerminalFrontend() = default;

std::optional<Key> TerminalFrontend::poll_key() { return session_->poll_key(); }
std::optional<Key> TerminalFrontend::wait_key() { return session_->wait_key(); }
std::optional<Key> TerminalFrontend::wait_key_until(std::chrono::steady_clock::time_point deadline) {
    return session_->wait_key_until(deadline);
}
void TerminalFrontend::refresh(const ScreenView& screen) { session_->refresh(screen); }
void TerminalFrontend::bell() { session_->bell(); }
bool TerminalFrontend::quit_requested() { return session_->quit_requested(); }
bool TerminalFrontend::take_break() { return session_->take_break(); }

}  // namespace vorne
