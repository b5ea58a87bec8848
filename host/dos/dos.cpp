#include "dos/dos.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <utility>

#include <sys/time.h>

#include "pc/registers.hpp"
#include "pc/run_result.hpp"

namespace vorne {

namespace {
constexpr uint8_t kDrivesKnown = 3;  // A:, B: and C:, of which only C: exists
constexpr uint8_t kDriveC = 2;
}  // namespace

Dos::Dos(Memory& memory, Video& video, Keyboard& keyboard, Printer& printer, Drive& drive)
    : memory_(memory), video_(video), keyboard_(keyboard), printer_(printer), drive_(drive), arena_(memory) {}

void Dos::start(uint16_t psp) {
    psp_ = psp;
    dta_segment_ = psp;
    dta_offset_ = 0x80;
    files_.reset();
    drive_.reset();
    pending_scan_.reset();
    break_pending_ = false;
    break_call_stack_.reset();
    console_line_.clear();
    search_folders_.clear();
    next_search_slot_ = 0;
}

void Dos::close_all() { files_.reset(); }

void Dos::fail(Registers& regs, DosError error) {
    regs.ax = uint16_t(error);
    set_flag(regs, flag::CF, true);
}

void Dos::succeed(Registers& regs) { set_flag(regs, flag::CF, false); }

void Dos::terminate(uint8_t status) {
    close_all();
    throw RunStop{{RunResult::End::Exited, status, ""}};
}

void Dos::int20(Registers&) { terminate(0); }

void Dos::divide_error(Registers& regs) {
    for (char c : std::string("Divide overflow\r\n")) console_write(uint8_t(c));
    // The 8086 pushes the address of the instruction after the division.
    uint16_t ip = memory_.read16(regs.ss, regs.sp);
    uint16_t cs = memory_.read16(regs.ss, uint16_t(regs.sp + 2));
    char where[64];
    std::snprintf(where, sizeof where, "divide overflow before %04X:%04X", cs, ip);
    close_all();
    throw RunStop{{RunResult::End::Exited, kDivideOverflowStatus, where}};
}

std::optional<std::string> Dos::read_name(uint16_t segment, uint16_t offset) const {
    std::string name;
    for (uint16_t i = 0; i < kMaxPathBytes; ++i) {
        uint8_t c = memory_.read8(segment, uint16_t(offset + i));
        if (c == 0) return name;
        name.push_back(char(c));
    }
    return std::nullopt;
}

void Dos::write_guest(uint16_t segment, uint16_t offset, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) memory_.write8(segment, uint16_t(offset + i), bytes[i]);
}

void Dos::read_guest(uint16_t segment, uint16_t offset, uint8_t* bytes, size_t count) const {
    for (size_t i = 0; i < count; ++i) bytes[i] = memory_.read8(segment, uint16_t(offset + i));
}

void Dos::allocate(Registers& regs) {
    uint16_t largest = 0;
    Result<uint16_t> block = arena_.allocate(regs.bx, psp_, largest);
    if (!block) {
        fail(regs, block.error());
        if (block.error() == DosError::InsufficientMemory) regs.bx = largest;
        return;
    }
    regs.ax = block.value();
    succeed(regs);
}

void Dos::release(Registers& regs) {
    Result<bool> done = arena_.free(regs.es);
    if (!done) return fail(regs, done.error());
    succeed(regs);
}

void Dos::resize(Registers& regs) {
    uint16_t largest = 0;
    Result<bool> done = arena_.resize(regs.es, regs.bx, largest);
    if (!done) {
        fail(regs, done.error());
        if (done.error() == DosError::InsufficientMemory) regs.bx = largest;
        return;
    }
    succeed(regs);
}

void Dos::break_exit() {
    close_all();
    throw RunStop{{RunResult::End::Exited, kBreakStatus, "ended by a break (DOS's INT 23h)"}};
}

// Before the function runs: what DOS does on a real PC with BREAK off.
void Dos::check_break(const Registers& regs) {
    if (!break_pending_) return;
    break_pending_ = false;
    for (char c : std::string("^C\r\n")) console_write(uint8_t(c));
    break_call_stack_ = std::pair{regs.ss, regs.sp};
    throw ServiceRestart{0x23};
}

void Dos::resume_after_break(Registers& regs) {
    if (!break_call_stack_) return;
    const auto [ss, sp] = *break_call_stack_;
    break_call_stack_.reset();
    // IRET (or RETF 2) left the stack as the call had it: the call simply
    // runs again. RETF left the FLAGS that INT 23h pushed; the carry it
    // returned with says whether the program wants to end.
    if (regs.ss != ss || regs.sp != uint16_t(sp - 2)) return;
    regs.sp = sp;
    if (flag_set(regs, flag::CF)) break_exit();
}

// ---- INT 21h: one handler a function ----------------------------------

// The character functions look for a break first; 06h and 07h do not.
void Dos::int21(Registers& regs) {
    const uint8_t function = high(regs.ax);
    switch (function) {
    case 0x01: case 0x02: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
        check_break(regs);
        break;
    default:
        break;
    }
    (this->*kServices[function])(regs);
}

// The functions DOS offers; every other number answers "invalid function".
constexpr std::array<Dos::Service, 256> Dos::kServices = [] {
    std::array<Service, 256> table{};
    table.fill(&Dos::invalid_function);
    const std::pair<uint8_t, Service> served[] = {
        {0x00, &Dos::end_program},        {0x01, &Dos::read_echoed},
        {0x02, &Dos::write_character},    {0x05, &Dos::print_character},
        {0x06, &Dos::direct_console},     {0x07, &Dos::read_unechoed},
        {0x08, &Dos::read_unechoed},      {0x09, &Dos::write_string},
        {0x0A, &Dos::buffered_input},     {0x0B, &Dos::input_status},
        {0x0C, &Dos::flush_then},         {0x0D, &Dos::reset_disk},
        {0x0E, &Dos::select_disk},        {0x19, &Dos::current_disk},
        {0x1A, &Dos::set_transfer_area},  {0x25, &Dos::set_vector},
        {0x2A, &Dos::get_date},           {0x2C, &Dos::get_time},
        {0x2F, &Dos::get_transfer_area},  {0x30, &Dos::get_version},
        {0x35, &Dos::get_vector},         {0x36, &Dos::disk_space},
        {0x3B, &Dos::change_directory},   {0x3C, &Dos::create_file},
        {0x3D, &Dos::open_file},          {0x3E, &Dos::close_file},
        {0x3F, &Dos::read_file},          {0x40, &Dos::write_file},
        {0x41, &Dos::delete_file},        {0x42, &Dos::seek_file},
        {0x43, &Dos::file_attributes},    {0x44, &Dos::device_control},
        {0x47, &Dos::current_directory},  {0x48, &Dos::allocate},
        {0x49, &Dos::release},            {0x4A, &Dos::resize},
        {0x4C, &Dos::exit_program},       {0x4E, &Dos::find_first},
        {0x4F, &Dos::find_next},          {0x51, &Dos::get_psp},
        {0x56, &Dos::rename_file},        {0x62, &Dos::get_psp},
    };
    for (const auto& [function, handler] : served) table[function] = handler;
    return table;
}();

void Dos::invalid_function(Registers& regs) { fail(regs, DosError::InvalidFunction); }

void Dos::end_program(Registers&) { terminate(0); }

void Dos::exit_program(Registers& regs) { terminate(low(regs.ax)); }

void Dos::read_echoed(Registers& regs) {
    bool second_byte = pending_scan_.has_value();  // of an extended key: not echoed
    uint8_t c = console_read();
    if (c != 0 && !second_byte) console_write(c);
    set_low(regs.ax, c);
}

void Dos::read_unechoed(Registers& regs) { set_low(regs.ax, console_read()); }

void Dos::write_character(Registers& regs) {
    console_write(low(regs.dx));
    set_low(regs.ax, low(regs.dx));
}

void Dos::print_character(Registers& regs) {
    printer_.put(low(regs.dx));
    ++printed_;
}

// DL = FFh: a key if one is ready (ZF clear), else ZF set; any other DL is
// written, with no check for a break.
void Dos::direct_console(Registers& regs) {
    if (low(regs.dx) == 0xFF) {
        std::optional<uint8_t> c = console_poll();
        set_flag(regs, flag::ZF, !c);
        set_low(regs.ax, c.value_or(0));
    } else {
        video_.teletype(low(regs.dx), video_.active_page());
        set_low(regs.ax, low(regs.dx));
    }
}

// The string ends at '$'; one without it ends after a whole segment.
void Dos::write_string(Registers& regs) {
    for (uint32_t i = 0; i < 0x10000; ++i) {
        uint8_t c = memory_.read8(regs.ds, uint16_t(regs.dx + i));
        if (c == '$') break;
        console_write(c);
    }
    set_low(regs.ax, '$');
}

void Dos::input_status(Registers& regs) { set_low(regs.ax, console_ready() ? 0xFF : 0x00); }

void Dos::reset_disk(Registers&) {}  // nothing is cached

void Dos::select_disk(Registers& regs) { set_low(regs.ax, kDrivesKnown); }

void Dos::current_disk(Registers& regs) { set_low(regs.ax, kDriveC); }

void Dos::set_transfer_area(Registers& regs) {
    dta_segment_ = regs.ds;
    dta_offset_ = regs.dx;
}

void Dos::get_transfer_area(Registers& regs) {
    regs.es = dta_segment_;
    regs.bx = dta_offset_;
}

void Dos::set_vector(Registers& regs) {
    memory_.write16(0, uint16_t(low(regs.ax) * 4), regs.dx);
    memory_.write16(0, uint16_t(low(regs.ax) * 4 + 2), regs.ds);
}

void Dos::get_vector(Registers& regs) {
    regs.bx = memory_.read16(0, uint16_t(low(regs.ax) * 4));
    regs.es = memory_.read16(0, uint16_t(low(regs.ax) * 4 + 2));
}

void Dos::get_date(Registers& regs) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    regs.cx = uint16_t(local.tm_year + 1900);
    regs.dx = word_of(uint8_t(local.tm_mon + 1), uint8_t(local.tm_mday));
    set_low(regs.ax, uint8_t(local.tm_wday));
}

void Dos::get_time(Registers& regs) {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    regs.cx = word_of(uint8_t(local.tm_hour), uint8_t(local.tm_min));
    regs.dx = word_of(uint8_t(local.tm_sec), uint8_t(now.tv_usec / 10000));
}

void Dos::get_version(Registers& regs) {
    regs.ax = 0x0005;  // 5.0
    regs.bx = 0;
    regs.cx = 0;
}

void Dos::get_psp(Registers& regs) { regs.bx = psp_; }

}  // namespace vorne
