// bench-cpu: how fast the processor runs threaded code. Builds in guest
// memory an inner interpreter of the system's kind (primitives that end in
// LODSW; JMP AX, top of stack in BX, return stack on BP, a colon definition
// entered through DOCOL) and a thread that loops over it, then reports
// million instructions per second. A second figure covers a tight loop of
// ordinary arithmetic and conditional jumps, a third block moves, a fourth
// repeated compares and scans.
//
// usage: bench-cpu [million-instructions [workload]]   (default 300, all)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "cpu/cpu.hpp"

namespace {

using vorne::Cpu;
using vorne::Memory;
using vorne::PortBus;

constexpr uint16_t kCodeSeg = 0x1000;
constexpr uint16_t kStackSeg = 0x3000;

// Lays bytes and cells at increasing offsets of one segment.
class Assembler {
public:
    Assembler(Memory& memory, uint16_t seg, uint16_t origin)
        : memory_(memory), seg_(seg), here_(origin) {}
    uint16_t here() const { return here_; }
    void bytes(std::initializer_list<uint8_t> list) {
        for (uint8_t b : list) memory_.write8(seg_, here_++, b);
    }
    void cell(uint16_t v) {
        memory_.write16(seg_, here_, v);
        here_ = uint16_t(here_ + 2);
    }
    void patch(uint16_t at, uint16_t v) { memory_.write16(seg_, at, v); }
    void next() { bytes({0xAD, 0xFF, 0xE0}); }  // lodsw; jmp ax

private:
    Memory& memory_;
    uint16_t seg_;
    uint16_t here_;
};

struct Result {
    uint64_t instructions;
    double seconds;
};

Result time_run(Cpu& cpu, uint64_t instructions) {
    constexpr uint64_t kSlice = 1'000'000;  // as a platform with a timer tick would run it
    auto start = std::chrono::steady_clock::now();
    uint64_t before = cpu.instructions();
    while (cpu.instructions() - before < instructions) {
        uint64_t left = instructions - (cpu.instructions() - before);
        if (cpu.run(left < kSlice ? left : kSlice) != Cpu::Stop::Budget) {
            std::fprintf(stderr, "bench-cpu: the workload stopped at %04x:%04x\n",
                         unsigned(cpu.regs().cs), unsigned(cpu.regs().ip));
            std::exit(1);
        }
    }
    auto end = std::chrono::steady_clock::now();
    return {cpu.instructions() - before, std::chrono::duration<double>(end - start).count()};
}

void set_machine(Cpu& cpu, uint16_t ip) {
    auto& r = cpu.regs();
    r = vorne::Registers{};
    r.cs = r.ds = r.es = kCodeSeg;
    r.ss = kStackSeg;
    r.sp = 0x7FFE;
    r.bp = 0xFFFE;
    r.ip = ip;
}

// The thread loops over DUP DROP LIT + SWAP ?BRANCH and a colon word.
void build_threaded(Memory& memory, Cpu& cpu) {
    Assembler a(memory, kCodeSeg, 0x0100);
    const uint16_t entry = a.here();
    a.bytes({0xBE, 0, 0});  // mov si, thread (patched below)
    a.next();

    const uint16_t docol = a.here();
    a.bytes({0x87, 0xEC, 0x56, 0x87, 0xEC});  // xchg bp,sp; push si; xchg bp,sp
    a.bytes({0x89, 0xC6, 0x83, 0xC6, 0x03});  // mov si,ax; add si,3
    a.next();
    const uint16_t exit = a.here();
    a.bytes({0x87, 0xEC, 0x5E, 0x87, 0xEC});  // xchg bp,sp; pop si; xchg bp,sp
    a.next();
    const uint16_t dup = a.here();
    a.bytes({0x53});  // push bx
    a.next();
    const uint16_t drop = a.here();
    a.bytes({0x5B});  // pop bx
    a.next();
    const uint16_t lit = a.here();
    a.bytes({0x53, 0xAD, 0x93});  // push bx; lodsw; xchg ax,bx
    a.next();
    const uint16_t plus = a.here();
    a.bytes({0x58, 0x01, 0xC3});  // pop ax; add bx,ax
    a.next();
    const uint16_t swap = a.here();
    a.bytes({0x58, 0x53, 0x93});  // pop ax; push bx; xchg ax,bx
    a.next();
    const uint16_t branch = a.here();
    a.bytes({0x8B, 0x34});  // mov si,[si]
    a.next();
    const uint16_t zbranch = a.here();
    // lodsw; or bx,bx; pop bx; jnz +2; mov si,ax
    a.bytes({0xAD, 0x09, 0xDB, 0x5B, 0x75, 0x02, 0x89, 0xC6});
    a.next();

    // : TWICE ( n -- 2n ) DUP + ;
    const uint16_t twice = a.here();
    a.bytes({0xE9});
    a.cell(uint16_t(docol - (twice + 3)));
    a.cell(dup);
    a.cell(plus);
    a.cell(exit);

    const uint16_t thread = a.here();
    a.cell(dup);
    a.cell(drop);
    a.cell(lit);
    a.cell(3);
    a.cell(plus);
    a.cell(dup);
    a.cell(twice);
    a.cell(swap);
    a.cell(drop);
    a.cell(lit);
    a.cell(1);
    a.cell(zbranch);
    a.cell(thread);  // not taken: the flag is 1
    a.cell(branch);
    a.cell(thread);
    a.patch(uint16_t(entry + 1), thread);
    set_machine(cpu, entry);
}

// mov cx,1000; l: add ax,cx; xor dx,ax; inc bx; cmp bx,si; dec cx; jnz l; jmp start
void build_arithmetic(Memory& memory, Cpu& cpu) {
    Assembler a(memory, kCodeSeg, 0x4000);
    const uint16_t start = a.here();
    a.bytes({0xB9, 0xE8, 0x03});
    const uint16_t loop = a.here();
    a.bytes({0x01, 0xC8, 0x31, 0xC2, 0x43, 0x39, 0xF3, 0x49});
    a.bytes({0x75, uint8_t(loop - (a.here() + 2))});
    a.bytes({0xEB, uint8_t(start - (a.here() + 2))});
    set_machine(cpu, start);
}

// Moves 32 KB with REP MOVSW over and over: one instruction a block.
void build_block_move(Memory& memory, Cpu& cpu) {
    Assembler a(memory, kCodeSeg, 0x5000);
    const uint16_t start = a.here();
    a.bytes({0x31, 0xF6, 0xBF, 0x00, 0x80, 0xB9, 0x00, 0x40});  // xor si,si; mov di,8000h; mov cx,4000h
    a.bytes({0xF3, 0xA5});                                      // rep movsw
    a.bytes({0xEB, uint8_t(start - (a.here() + 2))});
    set_machine(cpu, start);
    cpu.regs().es = 0x2000;
}

// Compares 16 KB of equal bytes with REPZ CMPSB over and over, then looks
// for a byte that is not there with REPNZ SCASB: each runs its whole count
// element by element, as the 8086 does.
void build_compare(Memory& memory, Cpu& cpu) {
    Assembler a(memory, kCodeSeg, 0x6000);
    const uint16_t start = a.here();
    a.bytes({0x31, 0xF6, 0xBF, 0x00, 0x80, 0xB9, 0x00, 0x40});  // xor si,si; mov di,8000h; mov cx,4000h
    a.bytes({0xF3, 0xA6});                                      // repz cmpsb
    a.bytes({0xB0, 0x01, 0x31, 0xFF, 0xB9, 0x00, 0x40});        // mov al,1; xor di,di; mov cx,4000h
    a.bytes({0xF2, 0xAE});                                      // repnz scasb
    a.bytes({0xEB, uint8_t(start - (a.here() + 2))});
    set_machine(cpu, start);
    cpu.regs().ds = 0x4000;  // a segment the other workloads leave zero
    cpu.regs().es = 0x4000;
}

// For the block workloads: `per_block` instructions go over a 32 KB block,
// so the figure that matters is bytes a second.
void report_bytes(const char* name, Result r, double per_block) {
    std::printf("%-12s %12llu instructions  %7.3f s  %8.1f MB/s\n", name,
                static_cast<unsigned long long>(r.instructions), r.seconds,
                double(r.instructions) / per_block * 32768.0 / r.seconds / 1e6);
}

void report(const char* name, Result r) {
    std::printf("%-12s %12llu instructions  %7.3f s  %8.1f MIPS\n", name,
                static_cast<unsigned long long>(r.instructions), r.seconds,
                double(r.instructions) / r.seconds / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t millions = 300;
    if (argc > 1) millions = std::strtoull(argv[1], nullptr, 10);
    if (millions == 0) {
        std::fprintf(stderr, "usage: bench-cpu [million-instructions [threaded|arithmetic|block-move|compare]]\n");
        return 2;
    }
    const uint64_t count = millions * 1'000'000;
    const std::string only = argc > 2 ? argv[2] : "";
    auto wanted = [&](const char* name) { return only.empty() || only == name; };

    Memory memory;
    PortBus ports;
    if (wanted("threaded")) {
        Cpu cpu(memory, ports);
        build_threaded(memory, cpu);
        report("threaded", time_run(cpu, count));
    }
    if (wanted("arithmetic")) {
        Cpu cpu(memory, ports);
        build_arithmetic(memory, cpu);
        report("arithmetic", time_run(cpu, count));
    }
    if (wanted("block-move")) {
        Cpu cpu(memory, ports);
        build_block_move(memory, cpu);
        // Each REP MOVSW moves 32 KB, and the loop around it is four
        // instructions more.
        report_bytes("block-move", time_run(cpu, 400'000), 5.0);
    }
    if (wanted("compare")) {
        Cpu cpu(memory, ports);
        build_compare(memory, cpu);
        // Nine instructions go over 32 KB, so a thousandth of the count
        // takes about as long as the others.
        report_bytes("compare", time_run(cpu, count / 1000), 9.0);
    }
    return 0;
}
