// The system's own assembler, judged twice over a long list of instructions
// generated from every family and every operand kind: program.bin lays each
// one under vorne, and its bytes must be those the cross-assembler lays for
// the same text, and ndisasm must read them back as the instruction the
// generator meant, written in the disassembler's own syntax.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asm_driver.hpp"
#include "files.hpp"
#include "oracle.hpp"
#include "run_vorne.hpp"

namespace vorne::asmtest {
namespace {

namespace fs = std::filesystem;

struct Case {
    std::string text;      // the assembler text, numbers in decimal
    std::string intended;  // as ndisasm writes it; "; " between instructions
};

const char* const kRegs16[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
const char* const kRegs8[] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
const char* const kSegs[] = {"ES", "CS", "SS", "DS"};

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// A memory operand: its text and, for ndisasm, what stands inside the
// brackets. A segment register among the operands makes the assembler lay
// a displacement byte even for 0.
struct Memory {
    std::string text;
    std::string inner;
    std::string inner_with_segment;
};

std::vector<Memory> memory_operands() {
    const char* const modes[] = {"[BX+SI]", "[BX+DI]", "[BP+SI]", "[BP+DI]", "[SI]", "[DI]", "[BP]", "[BX]"};
    const int displacements[] = {0, 5, -3, 127, -128, 300, -300};
    std::vector<Memory> out;
    for (const char* mode : modes) {
        const std::string base = lower(std::string(mode).substr(1, std::string(mode).size() - 2));
        for (const int d : displacements) {
            std::string suffix = d > 0 ? "+" + hex(unsigned(d)) : d < 0 ? "-" + hex(unsigned(-d)) : "";
            const std::string with_segment = "[" + base + (d == 0 ? "+0x0" : suffix) + "]";
            if (d == 0 && base == "bp") suffix = "+0x0";
            out.push_back({std::to_string(d) + " " + mode, "[" + base + suffix + "]", with_segment});
        }
    }
    out.push_back({"4660 )", "[0x1234]", "[0x1234]"});
    out.push_back({"65534 )", "[0xfffe]", "[0xfffe]"});
    return out;
}

std::vector<Case> generate() {
    std::vector<Case> cases;
    auto add = [&cases](const std::string& text, const std::string& intended) { cases.push_back({text, intended}); };
    const std::vector<Memory> memory = memory_operands();
    const std::string r16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
    const std::string r8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};

    // Arithmetic, logic and MOV: register pairs, memory either way, immediates.
    const char* const alu[] = {"ADD", "OR", "ADC", "SBB", "AND", "SUB", "XOR", "CMP", "MOV"};
    for (const char* op : alu) {
        const std::string word = std::string(" ") + op + ",";
        const std::string name = lower(op);
        for (int s = 0; s < 8; ++s)
            for (int d = 0; d < 8; ++d) {
                add(std::string(kRegs16[s]) + " " + kRegs16[d] + word, name + " " + r16[d] + "," + r16[s]);
                add(std::string(kRegs8[s]) + " " + kRegs8[d] + word, name + " " + r8[d] + "," + r8[s]);
            }
        for (size_t m = 0; m < memory.size(); ++m) {
            const int r = int(m % 8);
            add(std::string(kRegs16[r]) + " " + memory[m].text + word, name + " " + memory[m].inner + "," + r16[r]);
            add(memory[m].text + " " + kRegs16[r] + word, name + " " + r16[r] + "," + memory[m].inner);
            add(std::string(kRegs8[r]) + " " + memory[m].text + word, name + " " + memory[m].inner + "," + r8[r]);
            add(memory[m].text + " " + kRegs8[r] + word, name + " " + r8[r] + "," + memory[m].inner);
            add("200 #, " + memory[m].text + word, name + " byte " + memory[m].inner + ",0xc8");
            add("-2 #, " + memory[m].text + " W-PTR" + word, name + " word " + memory[m].inner + ",0xfffe");
        }
        for (int r = 0; r < 8; ++r) {
            add("4660 #, " + std::string(kRegs16[r]) + word, name + " " + r16[r] + ",0x1234");
            add("5 #, " + std::string(kRegs16[r]) + word, name + " " + r16[r] + ",0x5");
            add("-1 #, " + std::string(kRegs8[r]) + word, name + " " + r8[r] + ",0xff");
        }
    }

    // MOV with segment registers, and the accumulator's direct addresses.
    for (int s = 0; s < 4; ++s) {
        const std::string sreg = lower(kSegs[s]);
        for (int r = 0; r < 8; ++r) {
            add(std::string(kSegs[s]) + " " + kRegs16[r] + " MOV,", "mov " + r16[r] + "," + sreg);
            if (s != 1) add(std::string(kRegs16[r]) + " " + kSegs[s] + " MOV,", "mov " + sreg + "," + r16[r]);
        }
        for (size_t m = s; m < memory.size(); m += 4) {
            add(std::string(kSegs[s]) + " " + memory[m].text + " MOV,",
                "mov " + memory[m].inner_with_segment + "," + sreg);
            if (s != 1)
                add(memory[m].text + " " + kSegs[s] + " MOV,", "mov " + sreg + "," + memory[m].inner_with_segment);
        }
    }
    add("4660 ) AX MOV,", "mov ax,[0x1234]");
    add("AX 4660 ) MOV,", "mov [0x1234],ax");
    add("4660 ) AL MOV,", "mov al,[0x1234]");
    add("AL 4660 ) MOV,", "mov [0x1234],al");

    // TEST and XCHG.
    for (int s = 0; s < 8; ++s)
        for (int d = 0; d < 8; ++d) {
            add(std::string(kRegs16[s]) + " " + kRegs16[d] + " TEST,", "test " + r16[s] + "," + r16[d]);
            add(std::string(kRegs8[s]) + " " + kRegs8[d] + " TEST,", "test " + r8[s] + "," + r8[d]);
            const bool short_form = s == 0 || d == 0;
            add(std::string(kRegs16[s]) + " " + kRegs16[d] + " XCHG,",
                !short_form ? "xchg " + r16[s] + "," + r16[d]
                : s == d    ? std::string("nop")
                            : "xchg ax," + r16[s == 0 ? d : s]);
            add(std::string(kRegs8[s]) + " " + kRegs8[d] + " XCHG,", "xchg " + r8[s] + "," + r8[d]);
        }
    for (size_t m = 0; m < memory.size(); ++m) {
        const int r = int(m % 8);
        add(memory[m].text + " " + kRegs16[r] + " TEST,", "test " + memory[m].inner + "," + r16[r]);
        add(memory[m].text + " " + kRegs8[r] + " XCHG,", "xchg " + r8[r] + "," + memory[m].inner);
        add(std::string(kRegs16[r]) + " " + memory[m].text + " XCHG,", "xchg " + r16[r] + "," + memory[m].inner);
        add("7 #, " + memory[m].text + " TEST,", "test byte " + memory[m].inner + ",0x7");
        add("4660 #, " + memory[m].text + " W-PTR TEST,", "test word " + memory[m].inner + ",0x1234");
    }
    for (int r = 0; r < 8; ++r) {
        add("4660 #, " + std::string(kRegs16[r]) + " TEST,", "test " + r16[r] + ",0x1234");
        add("9 #, " + std::string(kRegs8[r]) + " TEST,", "test " + r8[r] + ",0x9");
    }

    // One operand: group 3, shifts, increment and decrement.
    const std::pair<const char*, const char*> one[] = {
        {"COM,", "not"}, {"NEG,", "neg"}, {"MUL,", "mul"}, {"IMUL,", "imul"}, {"DIV,", "div"}, {"IDIV,", "idiv"},
        {"INC,", "inc"}, {"DEC,", "dec"}};
    const std::pair<const char*, const char*> shifts[] = {{"ROL,", "rol"}, {"ROR,", "ror"}, {"RCL,", "rcl"},
                                                          {"RCR,", "rcr"}, {"SHL,", "shl"}, {"SHR,", "shr"},
                                                          {"SAR,", "sar"}};
    for (const auto& [word, name] : one) {
        for (int r = 0; r < 8; ++r) {
            add(std::string(kRegs16[r]) + " " + word, std::string(name) + " " + r16[r]);
            add(std::string(kRegs8[r]) + " " + word, std::string(name) + " " + r8[r]);
        }
        for (const Memory& m : memory) {
            add(m.text + " " + word, std::string(name) + " byte " + m.inner);
            add(m.text + " W-PTR " + word, std::string(name) + " word " + m.inner);
        }
    }
    for (const auto& [word, name] : shifts) {
        for (int r = 0; r < 8; ++r) {
            add("1 #, " + std::string(kRegs16[r]) + " " + word, std::string(name) + " " + r16[r] + ",1");
            add(std::string(kRegs16[r]) + " " + word, std::string(name) + " " + r16[r] + ",cl");
            add("1 #, " + std::string(kRegs8[r]) + " " + word, std::string(name) + " " + r8[r] + ",1");
            add(std::string(kRegs8[r]) + " " + word, std::string(name) + " " + r8[r] + ",cl");
        }
        for (const Memory& m : memory) {
            add("1 #, " + m.text + " " + word, std::string(name) + " byte " + m.inner + ",1");
            add(m.text + " W-PTR " + word, std::string(name) + " word " + m.inner + ",cl");
        }
    }

    // Push and pop; loading addresses and pointers.
    for (int r = 0; r < 8; ++r) {
        add(std::string(kRegs16[r]) + " PUSH,", "push " + r16[r]);
        add(std::string(kRegs16[r]) + " POP,", "pop " + r16[r]);
    }
    for (int s = 0; s < 4; ++s) {
        add(std::string(kSegs[s]) + " PUSH,", "push " + lower(kSegs[s]));
        if (s != 1) add(std::string(kSegs[s]) + " POP,", "pop " + lower(kSegs[s]));
    }
    for (size_t m = 0; m < memory.size(); ++m) {
        const int r = int(m % 8);
        add(memory[m].text + " PUSH,", "push word " + memory[m].inner);
        add(memory[m].text + " POP,", "pop word " + memory[m].inner);
        add(memory[m].text + " " + kRegs16[r] + " LEA,", "lea " + r16[r] + "," + memory[m].inner);
        add(std::string(kRegs16[r]) + " " + memory[m].text + " LDS,", "lds " + r16[r] + "," + memory[m].inner);
        add(memory[m].text + " " + kRegs16[r] + " LES,", "les " + r16[r] + "," + memory[m].inner);
        add(memory[m].text + " CALL,", "call " + memory[m].inner);
        add(memory[m].text + " JMP,", "jmp " + memory[m].inner);
    }
    for (int r = 0; r < 8; ++r) {
        add(std::string(kRegs16[r]) + " CALL,", "call " + r16[r]);
        add(std::string(kRegs16[r]) + " JMP,", "jmp " + r16[r]);
    }

    // Ports, strings, interrupts, one-byte instructions, prefixes.
    for (const int port : {0, 96, 255}) {
        add(std::to_string(port) + " #, AL IN,", "in al," + hex(unsigned(port)));
        add(std::to_string(port) + " #, AX IN,", "in ax," + hex(unsigned(port)));
        add(std::to_string(port) + " #, AL OUT,", "out " + hex(unsigned(port)) + ",al");
        add(std::to_string(port) + " #, AX OUT,", "out " + hex(unsigned(port)) + ",ax");
    }
    add("AL IN,", "in al,dx");
    add("AX IN,", "in ax,dx");
    add("AL OUT,", "out dx,al");
    add("AX OUT,", "out dx,ax");
    for (const char* op : {"CMPS", "LODS", "MOVS", "SCAS", "STOS"}) {
        add(std::string("AL ") + op + ",", lower(op) + "b");
        add(std::string("AX ") + op + ",", lower(op) + "w");
    }
    add("REP, AL MOVS,", "rep movsb");
    add("REP, AX STOS,", "rep stosw");
    add("REPZ, AL CMPS,", "repe cmpsb");
    add("REPNZ, AX SCAS,", "repne scasw");
    for (const int n : {0, 3, 16, 33, 255}) add(std::to_string(n) + " INT,", "int " + hex(unsigned(n)));
    const std::pair<const char*, const char*> bytes[] = {
        {"CBW,", "cbw"},   {"CLC,", "clc"},   {"CLD,", "cld"},   {"CLI,", "cli"},     {"CMC,", "cmc"},
        {"CWD,", "cwd"},   {"IRET,", "iret"}, {"NOP,", "nop"},   {"RET,", "ret"},     {"LRET,", "retf"},
        {"STC,", "stc"},   {"STD,", "std"},   {"STI,", "sti"},   {"XLAT,", "xlatb"},  {"PUSHF,", "pushf"},
        {"POPF,", "popf"}, {"NXT,", "lodsw; jmp ax"}, {"SWITCH,", "xchg sp,bp"}};
    for (const auto& [word, name] : bytes) add(word, name);
    for (int s = 0; s < 4; ++s) {
        const std::string prefix = std::string(kSegs[s]) + ": ";
        const std::string sreg = lower(kSegs[s]);
        add(prefix + "0 [BX] AX MOV,", "mov ax,[" + sreg + ":bx]");
        add("2 [SI] " + prefix + "AL MOV,", "mov al,[" + sreg + ":si+0x2]");
        add(prefix + "5 #, 4660 ) W-PTR ADD,", "add word [" + sreg + ":0x1234],0x5");
    }
    return cases;
}

// "@@ n count bytes..." after each case, in decimal; then HERE goes back
// to where the case began, so that the list fits the dictionary.
const char* const kReport = ": ~R ( a n -- ) .\" @@ \" . DUP HERE OVER - DUP . FOR C@+ . NEXT DROP H ! ;";

std::map<size_t, std::vector<uint8_t>> run_cases(const std::vector<Case>& cases) {
    std::string keys = std::string(kReport) + "\n";
    for (size_t i = 0; i < cases.size(); ++i) keys += "HERE " + cases[i].text + " " + std::to_string(i) + " ~R\n";
    keys += "BYE\n";
    // A folder of each test's own: CTest runs them side by side.
    const fs::path scratch = fs::path(VORNE_SCRATCH) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const test::VorneRun run = test::run_vorne({VORNE_COMMAND, VORNE_SYSTEM, scratch}, keys);
    if (!run.finished) throw std::runtime_error("vorne did not finish");

    std::map<size_t, std::vector<uint8_t>> laid;
    for (size_t at = run.output.find("@@ "); at != std::string::npos; at = run.output.find("@@ ", at + 3)) {
        std::istringstream fields(run.output.substr(at + 3, 200));
        size_t number = 0, count = 0;
        fields >> number >> count;
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < count; ++i) {
            unsigned byte = 0;
            if (fields >> byte) bytes.push_back(uint8_t(byte));
        }
        if (fields && count < 16) laid[number] = bytes;
    }
    return laid;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = generate();
    return all;
}

const std::map<size_t, std::vector<uint8_t>>& laid() {
    static const std::map<size_t, std::vector<uint8_t>> bytes = run_cases(cases());
    return bytes;
}

TEST(SystemAssembler, LaysWhatTheCrossAssemblerLaysForEveryGeneratedInstruction) {
    ASSERT_GT(cases().size(), 3000u);
    size_t differing = 0;
    for (size_t i = 0; i < cases().size(); ++i) {
        const auto found = laid().find(i);
        if (found == laid().end()) {
            ADD_FAILURE() << cases()[i].text << ": the system laid no report";
            continue;
        }
        const std::string expected = meta::testing::hex_bytes(meta::testing::assemble(cases()[i].text).bytes);
        const std::string actual = meta::testing::hex_bytes(found->second);
        if (expected != actual && ++differing <= 20)
            ADD_FAILURE() << cases()[i].text << ": the system lays " << actual << ", the cross-assembler "
                          << expected;
    }
    EXPECT_EQ(differing, 0u);
}

// ndisasm's instructions by offset: "OFFSET  BYTES  INSTRUCTION"; a line
// that goes on with the bytes of a long instruction starts with blanks.
std::map<unsigned, std::string> disassemble(const fs::path& file) {
    std::map<unsigned, std::string> lines;
    std::istringstream listing(test::run_tool({"ndisasm", "-b", "16", file.string()}).output);
    for (std::string line; std::getline(listing, line);) {
        std::istringstream fields(line);
        std::string offset, bytes;
        if (line.empty() || line[0] == ' ' || !(fields >> offset >> bytes)) continue;
        std::string instruction;
        std::getline(fields >> std::ws, instruction);
        while (!instruction.empty() && std::isspace(static_cast<unsigned char>(instruction.back())))
            instruction.pop_back();
        lines[unsigned(std::stoul(offset, nullptr, 16))] = instruction;
    }
    return lines;
}

TEST(SystemAssembler, NdisasmReadsBackTheInstructionEachTextMeans) {
    VORNE_NEED_ORACLE(test::tool_installed("ndisasm"), "ndisasm (package nasm) is not installed");
    std::string program;
    std::vector<std::pair<unsigned, unsigned>> spans;
    for (size_t i = 0; i < cases().size(); ++i) {
        const auto found = laid().find(i);
        const unsigned start = unsigned(program.size());
        if (found != laid().end()) program.append(found->second.begin(), found->second.end());
        spans.emplace_back(start, unsigned(program.size()));
    }
    const fs::path file =
        fs::path(VORNE_SCRATCH) / ::testing::UnitTest::GetInstance()->current_test_info()->name() / "laid.bin";
    test::write_file(file, program);
    const auto lines = disassemble(file);
    ASSERT_FALSE(lines.empty()) << "ndisasm read no instructions";

    size_t wrong = 0;
    for (size_t i = 0; i < cases().size(); ++i) {
        std::string got;
        for (auto it = lines.lower_bound(spans[i].first); it != lines.end() && it->first < spans[i].second; ++it)
            got += (got.empty() ? "" : "; ") + it->second;
        const bool starts = lines.count(spans[i].first) != 0;
        if ((!starts || got != cases()[i].intended) && ++wrong <= 20)
            ADD_FAILURE() << cases()[i].text << ": ndisasm reads '" << got << "', meant '" << cases()[i].intended
                          << "'" << (starts ? "" : " (no instruction starts at its first byte)");
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace vorne::asmtest
