// Whole runs of small DOS programs through the Machine: how they end, the
// flags that services return, the divide error, HLT and the timer tick,
// and the end of a run that waits for input which will never come.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>

#include <gtest/gtest.h>

#include "fake_frontend.hpp"
#include "nasm.hpp"
#include "pc/bios_area.hpp"
#include "dos/drive.hpp"
#include "machine/machine.hpp"
#include "scratch_folder.hpp"

namespace vorne::test {
namespace {

struct MachineRig {
    ScratchFolder folder;
    FakeFrontend frontend;
    Machine machine{MachineOptions{folder.path(), ""}};

    // Assembles a .COM program (for the 8086, at 100h) and runs it.
    RunResult run_com(const std::string& body) {
        std::filesystem::path program = assemble(folder.path(), "TEST.COM", "cpu 8086\norg 100h\n" + body);
        if (program.empty()) return RunResult{RunResult::End::Halted, -1, "not assembled"};
        machine.load(program);
        return machine.run(frontend);
    }
};

TEST(Machine, ProgramsEndWithTheirReturnCode) {
    NEED_NASM();
    struct Case {
        const char* how;
        const char* body;
        int status;
    };
    const Case cases[] = {
        {"function 4Ch", "mov ax, 4C2Ah\nint 21h", 42},
        {"function 00h", "mov ah, 0\nint 21h", 0},
        {"INT 20h", "int 20h", 0},
        {"RET to the prefix", "ret", 0},
        {"4Ch inside a subroutine", "call leave\nint 20h\nleave: mov ax, 4C07h\nint 21h", 7},
    };
    for (const Case& c : cases) {
        MachineRig rig;
        RunResult result = rig.run_com(c.body);
        EXPECT_EQ(result.end, RunResult::End::Exited) << c.how << ": " << result.message;
        EXPECT_EQ(result.status, c.status) << c.how;
    }
}

// The services' carry and zero results reach the program through the FLAGS
// that the IRET of the service stub restores.
TEST(Machine, ServiceFlagsReachTheProgram) {
    NEED_NASM();
    struct Case {
        const char* what;
        const char* body;
        int status;
    };
    const Case cases[] = {
        {"carry set on a failed open",
         "mov ax, 3D00h\nmov dx, name\nclc\nint 21h\njc bad\nmov ax, 4C00h\nint 21h\n"
         "bad: add al, 100\nmov ah, 4Ch\nint 21h\nname: db 'MISSING.TXT', 0",
         102},
        {"carry cleared on success",
         "mov ah, 3Ch\nxor cx, cx\nmov dx, name\nstc\nint 21h\njc bad\nmov ax, 4C01h\nint 21h\n"
         "bad: mov ax, 4C02h\nint 21h\nname: db 'MADE.TXT', 0",
         1},
        {"zero flag of a key check",
         "mov ah, 1\nint 16h\njz none\nmov ax, 4C03h\nint 21h\nnone: mov ax, 4C04h\nint 21h", 4},
        {"other flags kept",
         "std\nmov ah, 30h\nint 21h\npushf\npop ax\ntest ax, 400h\njz lost\nmov ax, 4C05h\nint 21h\n"
         "lost: mov ax, 4C06h\nint 21h",
         5},
    };
    for (const Case& c : cases) {
        MachineRig rig;
        rig.frontend.ends_input = false;
        RunResult result = rig.run_com(c.body);
        EXPECT_EQ(result.end, RunResult::End::Exited) << c.what << ": " << result.message;
        EXPECT_EQ(result.status, c.status) << c.what;
    }
}

TEST(Machine, DivideErrorWithoutHandlerEndsTheProgram) {
    NEED_NASM();
    MachineRig rig;
    RunResult result = rig.run_com("mov ax, 1\nxor bl, bl\ndiv bl\nmov ax, 4C00h\nint 21h");
    EXPECT_EQ(result.end, RunResult::End::Exited);
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.message.find("divide overflow"), std::string::npos) << result.message;
    EXPECT_EQ(rig.frontend.output, "Divide overflow\r\n");
    const Memory& memory = rig.machine.memory();
    EXPECT_EQ(memory.read8(kVideoSegment, 0), 'D');
}

TEST(Machine, ProgramsMayHandleTheDivideErrorThemselves) {
    NEED_NASM();
    MachineRig rig;
    RunResult result = rig.run_com(
        "mov ax, 2500h\nmov dx, handler\nint 21h\n"
        "mov ax, 1\nxor bl, bl\ndiv bl\nmov ax, 4C00h\nint 21h\n"
        "handler: mov ax, 4C09h\nint 21h");
    EXPECT_EQ(result.end, RunResult::End::Exited);
    EXPECT_EQ(result.status, 9);
    EXPECT_EQ(rig.frontend.output, "");
}

TEST(Machine, HaltWithInterruptsDisabledEndsTheRun) {
    NEED_NASM();
    MachineRig rig;
    RunResult result = rig.run_com("cli\nhlt\nmov ax, 4C00h\nint 21h");
    EXPECT_EQ(result.end, RunResult::End::Halted);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.message.find("interrupts disabled"), std::string::npos) << result.message;
}

TEST(Machine, HaltWithTheTimerMaskedEndsTheRun) {
    NEED_NASM();
    MachineRig rig;
    RunResult result = rig.run_com("mov al, 1\nout 21h, al\nsti\nhlt\nmov ax, 4C00h\nint 21h");
    EXPECT_EQ(result.end, RunResult::End::Halted);
    EXPECT_NE(result.message.find("timer interrupt blocked"), std::string::npos) << result.message;
}

// Each HLT sleeps until a timer tick; the tick's BIOS routine advances the
// count at 0040:006Ch and calls the program's INT 1Ch hook.
TEST(Machine, TimerTicksWakeHaltAndCallTheUserHook) {
    NEED_NASM();
    MachineRig rig;
    RunResult result = rig.run_com(R"(
        mov ax, 251Ch
        mov dx, hook
        int 21h
        xor ah, ah
        int 1Ah
        mov [before], dx
        sti
        mov cx, 4
    again:
        hlt
        loop again
        xor ah, ah
        int 1Ah
        sub dx, [before]
        cmp dx, 4
        jb short_count
        mov al, [hooked]
        mov ah, 4Ch
        int 21h
    short_count:
        mov ax, 4C00h
        int 21h
    hook:
        inc byte [cs:hooked]
        iret
    before: dw 0
    hooked: db 0
    )");
    EXPECT_EQ(result.end, RunResult::End::Exited) << result.message;
    EXPECT_GE(result.status, 4);  // at least one hook call per tick that ended a HLT
    EXPECT_LT(result.status, 40);
    uint32_t ticks = bda_read16(rig.machine.memory(), bda::kTickCount);
    EXPECT_GE(ticks, 4u);
}

// With interrupts off a tick falls due and waits; STI then HLT takes it at
// once instead of halting for good.
TEST(Machine, TickWaitingBehindCliWakesTheNextHalt) {
    NEED_NASM();
    MachineRig rig;
    RunResult result = rig.run_com(R"(
        cli
        mov si, 3               ; three wraps of the count: a whole period has passed
        call read_count
    watch:
        mov bx, ax
        call read_count
        cmp ax, bx
        jbe watch               ; still falling
        dec si
        jnz watch
        sti
        hlt
        mov ax, 4C05h
        int 21h
    )" + std::string(kReadTimerCount));
    EXPECT_EQ(result.end, RunResult::End::Exited) << result.message;
    EXPECT_EQ(result.status, 5);
    EXPECT_GE(bda_read16(rig.machine.memory(), bda::kTickCount), 1);
}

// Channel 0 reloaded with a tiny count asks for more interrupts than any
// program can take. The program runs on at its own pace, taking one
// interrupt between slices of its run, and the BIOS time of day keeps to
// the host clock rather than counting every interrupt.
TEST(Machine, AFastTimerNeitherStallsTheProgramNorSpeedsTheClock) {
    NEED_NASM();
    for (int reload : {1, 2, 100}) {
        MachineRig rig;
        auto started = std::chrono::steady_clock::now();
        RunResult result = rig.run_com(R"(
        mov ax, 3508h
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov ax, 2508h
        mov dx, hook
        int 21h
        cli
        mov al, 34h             ; channel 0, mode 2
        out 43h, al
        mov al, )" + std::to_string(reload & 0xFF) + R"(
        out 40h, al
        mov al, )" + std::to_string(reload >> 8) + R"(
        out 40h, al
        sti
        mov bx, 20
    outer:
        xor cx, cx
    inner:
        loop inner              ; 20 times 65536 instructions
        dec bx
        jnz outer
        cli
        mov ax, [count]
        cmp ax, 255
        jbe fits
        mov al, 255
    fits:
        mov ah, 4Ch
        int 21h
    hook:
        inc word [cs:count]
        jmp far [cs:old]        ; the BIOS counts the tick and ends the interrupt
    count: dw 0
    old: dw 0, 0
    )");
        double elapsed_ticks =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() * 1193182.0 / 65536.0;
        EXPECT_EQ(result.end, RunResult::End::Exited) << result.message;
        EXPECT_GE(result.status, 1) << reload;    // the hook was called
        EXPECT_LT(result.status, 255) << reload;  // but not after every few instructions
        uint32_t ticks = bda_read16(rig.machine.memory(), bda::kTickCount);
        EXPECT_LE(double(ticks), elapsed_ticks + 1) << reload;
    }
}

TEST(Machine, WaitingForKeysThatWillNeverComeEndsTheRun) {
    NEED_NASM();
    struct Case {
        const char* what;
        const char* body;
    };
    const Case cases[] = {
        {"a blocking read", "mov ah, 7\nint 21h\nmov ax, 4C01h\nint 21h"},
        {"a BIOS wait", "xor ah, ah\nint 16h\nmov ax, 4C01h\nint 21h"},
        {"polling DOS", "again: mov ah, 0Bh\nint 21h\nor al, al\njz again\nmov ax, 4C01h\nint 21h"},
        {"polling the BIOS", "again: mov ah, 1\nint 16h\njz again\nmov ax, 4C01h\nint 21h"},
        {"polling and halting", "sti\nagain: hlt\nmov ah, 1\nint 16h\njz again\nmov ax, 4C01h\nint 21h"},
    };
    for (const Case& c : cases) {
        MachineRig rig;
        rig.frontend.type({0x1E61});  // one key, read first
        std::string body = std::string("xor ah, ah\nint 16h\n") + c.body;
        RunResult result = rig.run_com(body);
        EXPECT_EQ(result.end, RunResult::End::InputEnded) << c.what << ": " << result.message;
        EXPECT_EQ(result.status, 0) << c.what;
    }
}

TEST(Machine, HostKeyEndsABusyProgram) {
    NEED_NASM();
    struct QuittingFrontend : FakeFrontend {
        int left = 3;
        void refresh(const ScreenView&) override {
            if (--left <= 0) quit = true;
        }
    };
    ScratchFolder folder;
    QuittingFrontend frontend;
    frontend.ends_input = false;
    Machine machine(MachineOptions{folder.path(), ""});
    std::filesystem::path program = assemble(folder.path(), "LOOP.COM", "cpu 8086\norg 100h\njmp $");
    ASSERT_FALSE(program.empty());
    machine.load(program);
    RunResult result = machine.run(frontend);
    EXPECT_EQ(result.end, RunResult::End::HostKey);
    EXPECT_EQ(result.status, 0);
    EXPECT_LE(frontend.left, 0);
}

TEST(Machine, TimerCountMovesBetweenLatchedReads) {
    NEED_NASM();
    MachineRig rig;
    // Reads the count until two reads differ, then ends with 1; gives up
    // (ending with 2) after 65535 tries.
    RunResult result = rig.run_com(R"(
        call read_count
        mov bx, ax
        mov cx, 0FFFFh
    again:
        call read_count
        cmp ax, bx
        jne moved
        loop again
        mov ax, 4C02h
        int 21h
    moved:
        mov ax, 4C01h
        int 21h
    )" + std::string(kReadTimerCount));
    EXPECT_EQ(result.end, RunResult::End::Exited);
    EXPECT_EQ(result.status, 1);
}

TEST(Machine, ScreenShowsPageZeroAndItsCursor) {
    NEED_NASM();
    MachineRig rig;
    RunResult result = rig.run_com(
        "mov ax, 0E41h\nxor bx, bx\nint 10h\nmov ah, 2\nmov dx, 0305h\nint 10h\nmov ax, 4C00h\nint 21h");
    EXPECT_EQ(result.end, RunResult::End::Exited);
    ScreenView view = rig.machine.screen();
    EXPECT_EQ(view.memory.read8(kVideoSegment, 0), 'A');
    EXPECT_EQ(view.memory.read8(kVideoSegment, 1), 0x07);
    EXPECT_EQ(view.cursor_row, 3);
    EXPECT_EQ(view.cursor_col, 5);
    EXPECT_GE(rig.frontend.refreshes, 1);
}

TEST(Machine, PrinterReceivesFunction05AndHandleFour) {
    NEED_NASM();
    MachineRig rig;
    RunResult result = rig.run_com(
        "mov ah, 5\nmov dl, 'P'\nint 21h\nmov ah, 40h\nmov bx, 4\nmov cx, 2\nmov dx, text\nint 21h\n"
        "mov ax, 4C00h\nint 21h\ntext: db 'Q', 0Ch");
    EXPECT_EQ(result.end, RunResult::End::Exited);
    EXPECT_EQ(rig.folder.read("PRINTER.OUT"), "PQ\f");
}

TEST(Machine, PrinterCommandGetsTheBytesOnItsInput) {
    NEED_NASM();
    ScratchFolder folder;
    FakeFrontend frontend;
    std::string target = (folder.path() / "piped.txt").string();
    Machine machine(MachineOptions{folder.path(), "|cat > '" + target + "'"});
    std::filesystem::path program =
        assemble(folder.path(), "P.COM", "cpu 8086\norg 100h\nmov ah, 5\nmov dl, 'Z'\nint 21h\nmov ax, 4C00h\nint 21h");
    ASSERT_FALSE(program.empty());
    machine.load(program);
    RunResult result = machine.run(frontend);
    EXPECT_EQ(result.end, RunResult::End::Exited);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(folder.read("piped.txt"), "Z");
}

TEST(Machine, PrinterFailureIsReportedNotFatal) {
    NEED_NASM();
    ScratchFolder folder;
    FakeFrontend frontend;
    std::string target = (folder.path() / "no-such-folder" / "out.prn").string();
    Machine machine(MachineOptions{folder.path(), target});
    std::filesystem::path program =
        assemble(folder.path(), "P.COM", "cpu 8086\norg 100h\nmov ah, 5\nmov dl, 'Z'\nint 21h\nmov ax, 4C03h\nint 21h");
    ASSERT_FALSE(program.empty());
    machine.load(program);
    RunResult result = machine.run(frontend);
    EXPECT_EQ(result.end, RunResult::End::Exited);
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.message.find(target), std::string::npos) << result.message;
}

// A saved system starts at PSP:0100 with its image where it was saved, and
// its entry code pushes (with SP = 7FFEh) before it sets its stack segment:
// the header's stack (SS 1FF0h, the prefix + 2000h) keeps that push out of
// the image, as it would on DOS.
TEST(Machine, SavedSystemStartsWithItsImageIntact) {
    NEED_NASM();
    MachineRig rig;
    std::filesystem::path program = assemble(rig.folder.path(), "SAVED.EXE", R"(
cpu 8086
org 0E0h
header: db 'MZ'
        dw file_size % 512, (file_size + 511) / 512
        dw 0, 2, 3000h, 0FFFFh, 1FF0h, 7FFEh, 0, 0100h, 0FFF0h, 1Ch, 0, 0, 0
file_size equ end - header
entry:  mov bp, 0FFFEh              ; as the system's entry code begins
        mov sp, 7FFEh
        push cs
        pop bx
        add bx, 2000h
        mov ss, bx
        cmp word [marker], 0A55Ah   ; DS = CS = the prefix
        jne broken
        mov ax, cs
        mov bx, ds
        cmp ax, bx
        jne broken
        mov ax, 4C11h
        int 21h
broken: mov ax, 4C22h
        int 21h
        times 80FCh - ($ - $$) - 0E0h db 0
marker: dw 0A55Ah
        times 0FF00h + 20h - ($ - $$) db 0
end:
)");
    ASSERT_FALSE(program.empty());
    rig.machine.load(program);
    RunResult result = rig.machine.run(rig.frontend);
    EXPECT_EQ(result.end, RunResult::End::Exited) << result.message;
    EXPECT_EQ(result.status, 0x11);
}

TEST(Machine, ALoadStartsAFreshPc) {
    NEED_NASM();
    MachineRig rig;
    RunResult halted = rig.run_com("mov ax, 0E58h\nint 10h\nmov ah, 3Ch\nxor cx, cx\nmov dx, n\nint 21h\ncli\nhlt\nn: db 'KEPT.TXT', 0");
    EXPECT_EQ(halted.end, RunResult::End::Halted);
    RunResult again = rig.run_com("mov ah, 3Eh\nmov bx, 5\nint 21h\nmov al, 0\nadc al, 40h\nmov ah, 4Ch\nint 21h");
    EXPECT_EQ(again.end, RunResult::End::Exited) << again.message;
    EXPECT_EQ(again.status, 0x41);  // handle 5 was the first run's: closed, so invalid now
    EXPECT_EQ(rig.machine.memory().read8(kVideoSegment, 0), ' ');  // a blank screen again
    EXPECT_TRUE(rig.folder.exists("KEPT.TXT"));
}

TEST(Machine, LoadErrorsNameTheFile) {
    ScratchFolder folder;
    FakeFrontend frontend;
    Machine machine(MachineOptions{folder.path(), ""});
    folder.write("EMPTY.COM", "");
    ASSERT_EQ(::mkfifo((folder.path() / "FIFO.COM").c_str(), 0666), 0);
    // /proc/self/mem reports size 0 and cannot be read from its start.
    const std::filesystem::path cases[] = {folder.path() / "MISSING.EXE", folder.path() / "EMPTY.COM",
                                           folder.path(), folder.path() / "FIFO.COM", "/proc/self/mem"};
    for (const std::filesystem::path& program : cases) {
        try {
            machine.load(program);
            ADD_FAILURE() << program << " loaded";
        } catch (const LoadError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(program.string() + ": ", 0), 0u) << error.what();
        }
    }
    RunResult result = machine.run(frontend);
    EXPECT_EQ(result.end, RunResult::End::Halted);
}

TEST(Machine, RootMustBeAFolder) {
    ScratchFolder folder;
    folder.write("file", "x");
    EXPECT_THROW(Machine(MachineOptions{folder.path() / "file", ""}), std::runtime_error);
    EXPECT_THROW(Machine(MachineOptions{folder.path() / "missing", ""}), std::runtime_error);
}

}  // namespace
}  // namespace vorne::test

namespace vorne::test {
namespace {

// A printer that takes nothing (a FIFO nobody reads, a command that never
// reads and never exits) holds neither the run past its time limit nor
// vorne past the host key: its waits end with the run, and a command that
// does not end once its input is closed is left running after a grace.
TEST(Machine, APrinterThatTakesNothingHoldsNoRun) {
    NEED_NASM();
    using std::chrono::steady_clock;
    ScratchFolder folder;
    const std::filesystem::path fifo = folder.path() / "printer.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path pid_file = folder.path() / "command.pid";
    struct Case {
        const char* what;
        std::string printer;
        bool host_key;  // left with the host key, not by the time limit
        const char* failure;
    };
    const Case cases[] = {
        {"a FIFO nobody reads", fifo.string(), false, "nobody read it before the run ended"},
        {"a FIFO, left with the host key", fifo.string(), true, "nobody read it before the run ended"},
        {"a command that never reads", "|echo $$ >" + pid_file.string() + "; exec sleep 30", false,
         "did not take its bytes before the run ended"},
    };
    // Prints 32 KB at a time, for ever.
    std::filesystem::path program = assemble(folder.path(), "PRINTS.COM",
                                             "cpu 8086\norg 100h\n"
                                             "again: mov ah, 40h\nmov bx, 4\nmov cx, 8000h\nmov dx, 0\n"
                                             "int 21h\njmp again");
    ASSERT_FALSE(program.empty());
    for (const Case& c : cases) {
        struct LeavingFrontend : FakeFrontend {
            bool leave_soon = false;
            steady_clock::time_point leave_at = steady_clock::now() + std::chrono::milliseconds(300);
            bool quit_requested() override { return leave_soon && steady_clock::now() >= leave_at; }
        } frontend;
        frontend.ends_input = false;
        frontend.leave_soon = c.host_key;
        const auto limit = std::chrono::milliseconds(c.host_key ? 60000 : 500);
        Machine machine(MachineOptions{folder.path(), c.printer, Drive::kDefaultSize, limit});
        machine.load(program);
        machine.start_printer();
        const auto started = steady_clock::now();
        RunResult result = machine.run(frontend);
        const auto took = steady_clock::now() - started;
        EXPECT_EQ(result.end, c.host_key ? RunResult::End::HostKey : RunResult::End::TimeLimit) << c.what;
        EXPECT_NE(result.message.find(c.failure), std::string::npos) << c.what << ": " << result.message;
        // Far under the command's 30 s: the bound tells a bounded wait from
        // one that lasts as long as the command, with room for a slow build.
        EXPECT_LT(took, std::chrono::milliseconds(500) + Printer::kCommandGrace + std::chrono::seconds(12))
            << c.what;
    }
    // The command was left running, and is ended here.
    std::string pid = folder.read("command.pid");
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(::kill(std::stoi(pid), SIGKILL), 0) << "the command was still running";
}

}  // namespace
}  // namespace vorne::test

namespace vorne::test {
namespace {

// The name a program finds for itself in its environment is the one drive
// C: gives its host name: cut to 8.3, without characters DOS refuses.
TEST(Machine, AProgramsOwnNameIsADosName) {
    const std::pair<const char*, const char*> cases[] = {
        {"prog.com", "C:\\PROG.COM"},
        {"averylongprogramname.com", "C:\\AVERYLON.COM"},
        {"my prog.com", "C:\\MYPROG.COM"},
        {"v1.2.com", "C:\\V12.COM"},
        {"program.binary", "C:\\PROGRAM.BIN"},
        {"+++.com", "C:\\PROGRAM"},
    };
    for (const auto& [host_name, dos_name] : cases) {
        ScratchFolder folder;
        folder.write(host_name, "\xC3");
        Machine machine(MachineOptions{folder.path(), ""});
        machine.load(folder.path() / host_name);
        constexpr uint16_t kPsp = 0x0800;
        const uint16_t environment = machine.memory().read16(kPsp, 0x2C);
        std::string text;
        for (uint16_t i = 4; machine.memory().read8(environment, i) != 0 && i < 80; ++i)
            text.push_back(char(machine.memory().read8(environment, i)));
        EXPECT_EQ(text, dos_name) << host_name;
    }
}

}  // namespace
}  // namespace vorne::test
