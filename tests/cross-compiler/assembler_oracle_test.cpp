// A disassembler judges the assembler: a sample of instructions is laid in
// one run and objdump must read back the instruction each text names.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>

#include "asm_driver.hpp"
#include "files.hpp"
#include "run_tool.hpp"
#include "scratch_folder.hpp"

namespace vorne::meta::testing {
namespace {

struct Sample {
    const char* text;
    // Intel syntax as objdump prints it, blanks collapsed; "@n" stands for the
    // sample's own address plus n, and "; " separates instructions.
    const char* disassembly;
};

const std::vector<Sample> samples = {
    {"AX BX MOV,", "mov bx,ax"},
    {"0 [BX] AX MOV,", "mov ax,WORD PTR [bx]"},
    {"AX 0 [BX] MOV,", "mov WORD PTR [bx],ax"},
    {"-2 [BP+SI] DX MOV,", "mov dx,WORD PTR [bp+si-0x2]"},
    {"-129 [SI] AX MOV,", "mov ax,WORD PTR [si-0x81]"},
    {"300 [BX] AX MOV,", "mov ax,WORD PTR [bx+0x12c]"},
    {"$1234 ) AX MOV,", "mov ax,ds:0x1234"},
    {"AX $1234 ) MOV,", "mov ds:0x1234,ax"},
    {"$1234 ) AL MOV,", "mov al,ds:0x1234"},
    {"$1234 ) BX MOV,", "mov bx,WORD PTR ds:0x1234"},
    {"AX DS MOV,", "mov ds,ax"},
    {"DS AX MOV,", "mov ax,ds"},
    {"DS 0 [BX] MOV,", "mov WORD PTR [bx+0x0],ds"},
    {"5 #, AL MOV,", "mov al,0x5"},
    {"5 #, AX MOV,", "mov ax,0x5"},
    {"5 #, 0 [BX] MOV,", "mov BYTE PTR [bx],0x5"},
    {"5 #, 0 [BX] W-PTR MOV,", "mov WORD PTR [bx],0x5"},
    {"300 #, 0 [BX] ADD,", "add BYTE PTR [bx],0x2c"},
    {"5 #, BX ADD,", "add bx,0x5"},
    {"5 #, AX ADD,", "add ax,0x5"},
    {"5 #, BL SUB,", "sub bl,0x5"},
    {"AX BX SUB,", "sub bx,ax"},
    {"AX 0 [BX] ADD,", "add WORD PTR [bx],ax"},
    {"5 #, 2 [BX] W-PTR CMP,", "cmp WORD PTR [bx+0x2],0x5"},
    {"$1234 ) AX ADD,", "add ax,WORD PTR ds:0x1234"},
    {"BX MUL,", "mul bx"},
    {"CL DIV,", "div cl"},
    {"0 [BX] W-PTR NEG,", "neg WORD PTR [bx]"},
    {"4 [BX] SI LEA,", "lea si,[bx+0x4]"},
    {"0 [BX] BX LDS,", "lds bx,DWORD PTR [bx]"},
    {"1 #, AX SHL,", "shl ax,1"},
    {"AX SHL,", "shl ax,cl"},
    {"CL SAR,", "sar cl,cl"},
    {"AX INC,", "inc ax"},
    {"SI DEC,", "dec si"},
    {"BL INC,", "inc bl"},
    {"0 [BX] W-PTR DEC,", "dec WORD PTR [bx]"},
    {"ES PUSH,", "push es"},
    {"DS POP,", "pop ds"},
    {"BX PUSH,", "push bx"},
    {"0 [BX] PUSH,", "push WORD PTR [bx]"},
    {"2 [BP] POP,", "pop WORD PTR [bp+0x2]"},
    {"$60 #, AL IN,", "in al,0x60"},
    {"AX IN,", "in ax,dx"},
    {"AL OUT,", "out dx,al"},
    {"AX BX XCHG,", "xchg bx,ax"},
    {"SP BP XCHG,", "xchg bp,sp"},
    {"CL DL XCHG,", "xchg dl,cl"},
    {"5 #, AX TEST,", "test ax,0x5"},
    {"5 #, BX TEST,", "test bx,0x5"},
    {"1 #, 0 [BX] TEST,", "test BYTE PTR [bx],0x1"},
    {"AX BX TEST,", "test ax,bx"},
    {"$21 INT,", "int 0x21"},
    {"BX CALL,", "call bx"},
    {"0 [BX] CALL,", "call WORD PTR [bx]"},
    {"AX JMP,", "jmp ax"},
    {"0 [BX] JMP,", "jmp WORD PTR [bx]"},
    {"$1234 #, CALL,", "call 0x1234"},
    {"$1000 JMP,", "jmp 0x1000"},
    {"$3000 JMP,", "jmp 0x3000"},
    {"$3000 LJMP,", "jmp 0x3000"},
    {"AX LODS,", "lods ax,WORD PTR ds:[si]"},
    {"REP, AL MOVS,", "rep movs BYTE PTR es:[di],BYTE PTR ds:[si]"},
    {"ES: 0 [BX] AX MOV,", "mov ax,WORD PTR es:[bx]"},
    {"NXT,", "lods ax,WORD PTR ds:[si]; jmp ax"},
    {"CLD, STI, CBW, CWD,", "cld; sti; cbw; cwd"},
    {"0=, IF, AX INC, THEN,", "jne @3; inc ax"},
    {"0=, NOT, IF, AX INC, ELSE, AX DEC, THEN,", "je @5; inc ax; jmp @6; dec ax"},
    {"BEGIN, AX DEC, 0=, UNTIL,", "dec ax; jne @0"},
    {"BEGIN, AX LODS, LOOP,", "lods ax,WORD PTR ds:[si]; loop @0"},
    {"CXNZ, IF, AL STOS, THEN,", "jcxz @3; stos BYTE PTR es:[di],al"},
    {"BEGIN, 0<, UNTIL,", "jns @0"},
    {"BEGIN, U>, UNTIL,", "jbe @0"},
    {"BEGIN, <, UNTIL,", "jge @0"},
    {"BEGIN, >, UNTIL,", "jle @0"},
    {"BEGIN, CS, UNTIL,", "jae @0"},
};

std::string collapse_blanks(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string with_addresses(const std::string& text, unsigned start) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '@') {
            out += text[i];
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        char address[16];
        std::snprintf(address, sizeof address, "0x%x", start + static_cast<unsigned>(std::stoul(text.substr(i + 1, end - i - 1))));
        out += address;
        i = end - 1;
    }
    return out;
}

// objdump's instructions by address. A line reads: address, colon, tab,
// the bytes, tab, the instruction; a line without the instruction carries
// the rest of a long instruction's bytes.
std::map<unsigned, std::string> disassemble(const std::filesystem::path& file, unsigned origin) {
    std::ostringstream vma;
    vma << "--adjust-vma=0x" << std::hex << origin;
    std::map<unsigned, std::string> lines;
    std::istringstream listing(
        vorne::test::run_tool({"objdump", "-D", "-b", "binary", "-m", "i8086", "-M", "intel", vma.str(), file.string()})
            .output);
    for (std::string text; std::getline(listing, text);) {
        while (!text.empty() && text.back() == '\r') text.pop_back();
        const auto colon = text.find(":\t");
        if (colon == std::string::npos) continue;
        const auto instruction = text.find('\t', colon + 2);
        if (instruction == std::string::npos) continue;
        const std::string address = text.substr(0, colon);
        if (address.find_first_not_of(" 0123456789abcdef") != std::string::npos) continue;
        lines[static_cast<unsigned>(std::stoul(address, nullptr, 16))] = collapse_blanks(text.substr(instruction + 1));
    }
    return lines;
}

TEST(AssemblerOracle, ObjdumpReadsBackEachInstruction) {
    if (!vorne::test::tool_installed("objdump"))
        GTEST_SKIP() << "objdump is not installed; the disassembler oracle is skipped";

    constexpr std::uint16_t origin = 0x1000;
    std::string program;
    std::vector<std::pair<unsigned, unsigned>> spans;
    unsigned offset = 0;
    for (const Sample& sample : samples) {
        const Assembled one = assemble(sample.text, static_cast<std::uint16_t>(origin + offset));
        spans.emplace_back(origin + offset, origin + offset + static_cast<unsigned>(one.bytes.size()));
        program.append(one.bytes.begin(), one.bytes.end());
        offset += static_cast<unsigned>(one.bytes.size());
    }
    const vorne::test::ScratchFolder folder;
    const auto file = folder.path() / "oracle.bin";
    vorne::test::write_file(file, program);
    const auto lines = disassemble(file, origin);
    ASSERT_FALSE(lines.empty()) << "objdump produced no instructions";

    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(samples[i].text);
        std::string got;
        for (auto it = lines.lower_bound(spans[i].first); it != lines.end() && it->first < spans[i].second; ++it)
            got += (got.empty() ? "" : "; ") + it->second;
        EXPECT_TRUE(lines.contains(spans[i].first)) << "no instruction starts at the sample's address";
        EXPECT_EQ(got, with_addresses(samples[i].disassembly, spans[i].first));
    }
}

}  // namespace
}  // namespace vorne::meta::testing
