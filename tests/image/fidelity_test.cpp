// The cross-compiler lays what the system's own compiler lays for the same
// text. Every colon definition of the kernel's source, and every CONSTANT,
// VARIABLE, CREATE and DEFER, is typed into the kernel under vorne, under a
// fresh name, and what the system lays is compared with what the image holds
// at the address kernel.map gives. Every code word and label is typed into
// program.bin, which has the system's own assembler, and laid again by it.
// A change to a kernel word that the system would compile or assemble
// differently fails here, whichever word it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

#include "body_compare.hpp"
#include "cross/compiler.hpp"
#include "kernel_map.hpp"
#include "kernel_walk.hpp"
#include "files.hpp"
#include "run_vorne.hpp"

namespace vorne::kernel {
namespace {

namespace fs = std::filesystem;

using test::read_required_file;
using test::write_file;

// The report of what a definition laid, "@@ n cfa count bytes...", in hex.
const char* const kReport =
    ": .LAID ( n cfa -- ) BASE @ PUSH HEX .\" @@ \" SWAP U. DUP U. HERE OVER - DUP U. "
    "FOR C@+ U. NEXT DROP POP BASE ! ;";

// What the system laid for each definition, by its number.
std::map<size_t, Laid> read_reports(const std::string& output) {
    std::map<size_t, Laid> reports;
    for (size_t at = output.find("@@ "); at != std::string::npos; at = output.find("@@ ", at + 3)) {
        std::istringstream fields(output.substr(at + 3));
        size_t number = 0, count = 0;
        unsigned cfa = 0;
        fields >> std::hex >> number >> cfa >> count;
        Laid laid;
        laid.cfa = uint16_t(cfa);
        for (size_t i = 0; i < count; ++i) {
            unsigned byte = 0;
            if (!(fields >> byte)) break;
            laid.bytes.push_back(uint8_t(byte));
        }
        if (fields) reports[number] = laid;
    }
    return reports;
}

// The build of the kernel made again in-process: the EQU names, which the
// image holds nothing of, and the map and executable to hold the files to.
struct Rebuilt {
    std::string map;
    std::vector<uint8_t> executable;
    std::map<std::string, uint16_t> equates;
};

Rebuilt rebuild(const fs::path& list) {
    meta::CrossCompiler compiler;
    compiler.compile_list(list);
    compiler.finish();
    return {compiler.map(), compiler.executable(), {compiler.equates().begin(), compiler.equates().end()}};
}

class KernelFidelity {
public:
    KernelFidelity(const fs::path& list, const fs::path& map_file, const fs::path& program,
                   const std::map<std::string, uint16_t>& equates)
        : image_(program), map_(read_map(map_file)), indirect_(equates.at("INDIRECT")) {
        KernelWalk walk(map_, equates, image_);
        for (const meta::ListedFile& file : meta::read_list(list))
            walk.walk(file.path.generic_string(), read_required_file(file.path));
        walk.finish();
        definitions_ = walk.definitions();
        stored_ = walk.stored();

        for (const MapEntry& entry : map_) names_[entry.address] = entry.name;
        auto runtime = [&](const std::string& name) {
            for (const MapEntry& entry : map_)
                if (entry.name == name && (entry.vocabulary == "-" || name == "COMPILE")) return entry.address;
            throw std::runtime_error("kernel.map has no runtime " + name);
        };
        runtimes_ = {runtime("LIT"),  runtime("BRANCH"),  runtime("?BRANCH"),  runtime("(FOR)"),    runtime("(NEXT)"),
                     runtime("(.\")"), runtime("(ABORT\")"), runtime("(\")"), runtime("(DOES>)"), runtime("COMPILE")};
        crash_ = runtime_or_zero("CRASH");
    }

    // The keys that make the system compile every definition and report it:
    // the code words, for a system with its assembler, or all the others.
    std::string script(bool code = false) const {
        std::string keys;
        auto type = [&keys](std::initializer_list<std::string_view> pieces) {
            for (std::string_view piece : pieces) keys.append(piece);
            keys.push_back('\n');
        };
        // A header that finds another word's code field: an indirect
        // header, as the head space has them, laid in the main dictionary.
        type({": ALIAS ( cfa -- ) CREATE -3 ALLOT $", hex4(indirect_), " C, , ;"});
        type({kReport});
        if (code) {
            // Laid at HERE; a jump to a fixed address moves with the code.
            type({"VARIABLE ~SHIFT  VARIABLE ~START  : ~SHIFTED ( a -- a' ) ~SHIFT @ + ;"});
            type({": ~REASSEMBLE ( cfa -- ) HERE DUP ~START ! SWAP - ~SHIFT ! ASM-RESET ;"});
        }
        for (const Definition& d : definitions_) {
            if ((d.shape == Shape::Code) != code) continue;
            for (const std::string& line : d.lines) type({line});
            if (code) type({"$", hex4(uint16_t(d.entry)), " ~START @ .LAID"});
            else type({"$", hex4(uint16_t(d.entry)), " ' ", d.fresh, " .LAID"});
        }
        type({"BYE"});
        return keys;
    }

    // Every difference, one line each, naming the source line and the word.
    std::vector<std::string> differences(const std::string& output, bool code = false) const {
        const auto reports = read_reports(output);
        std::vector<std::string> found;
        for (const Definition& d : definitions_) {
            if ((d.shape == Shape::Code) != code) continue;
            const MapEntry& entry = map_[d.entry];
            const std::string word = d.where + ": '" + entry.name + "': ";
            const auto report = reports.find(d.entry);
            if (report == reports.end()) {
                found.push_back(word + "the system did not " + (code ? "assemble" : "compile") + " it: " +
                                answer_to(output, d.lines.back()));
                continue;
            }
            if (const auto difference = compare(d, report->second)) found.push_back(word + *difference);
        }
        return found;
    }

    // The names of the map that the system's compiler can make today but
    // the check does not reach: none, or the walk has lost its way.
    std::vector<std::string> unchecked() const {
        std::set<size_t> checked;
        for (const Definition& d : definitions_) checked.insert(d.entry);
        std::vector<std::string> names;
        for (size_t i = 0; i < map_.size(); ++i)
            if (map_[i].kind != "code" && map_[i].kind != "label" && !checked.count(i))
                names.push_back(map_[i].kind + " " + map_[i].name);
        return names;
    }
    size_t count() const { return definitions_.size(); }
    size_t count(Shape shape) const {
        size_t n = 0;
        for (const Definition& d : definitions_) n += d.shape == shape;
        return n;
    }

private:
    uint16_t runtime_or_zero(const std::string& name) const {
        for (const MapEntry& entry : map_)
            if (entry.name == name) return entry.address;
        return 0;
    }

    std::string name_of(uint16_t address) const {
        const auto name = names_.find(address);
        return hex4(address) + (name == names_.end() ? "" : " (" + name->second + ")");
    }

    // Where the image's word ends: where the next name's header (or, without
    // a header, its code) begins, or HERE after the last.
    uint16_t end_of(size_t entry) const {
        if (entry + 1 < map_.size()) {
            const MapEntry& next = map_[entry + 1];
            return next.vocabulary == "-" ? next.address : uint16_t(next.address - next.name.size() - 5);
        }
        for (const MapEntry& e : map_)
            if (e.name == "H" && e.kind == "constant") return image_.cell(image_.cell(uint16_t(e.address + 2)));
        throw std::runtime_error("kernel.map has no constant H");
    }

    std::optional<std::string> compare(const Definition& d, const Laid& system) const {
        Laid image;
        image.cfa = map_[d.entry].address;
        const size_t laid = d.shape == Shape::Colon || d.shape == Shape::Code ? end_of(d.entry) - image.cfa
                            : d.shape == Shape::Constant ? 7
                            : d.shape == Shape::Variable ? 5
                            : d.shape == Shape::Create   ? 3
                                                         : 5;
        image.bytes = image_.bytes(image.cfa, laid);
        auto name_of = [this](uint16_t a) { return this->name_of(a); };
        switch (d.shape) {
        case Shape::Code:
            return compare_code(image, system);
        case Shape::Colon:
            return compare_colon(image, system, runtimes_, name_of);
        case Shape::Constant:
            if (system.bytes != image.bytes) return std::string("the system lays another constant");
            return std::nullopt;
        case Shape::Variable:
        case Shape::Create:
            if (system.bytes.size() != laid) return "the system lays " + std::to_string(system.bytes.size()) + " bytes";
            if (system.bytes[0] != 0xE9 || image.bytes[0] != 0xE9 || system.jump_target(0) != image.jump_target(0))
                return "the system's code field jumps to " + name_of(system.jump_target(0));
            if (d.shape == Shape::Variable && system.cell(3) != 0) return std::string("the variable is not 0");
            return std::nullopt;
        case Shape::Defer:
            if (system.bytes.size() != laid) return "the system lays " + std::to_string(system.bytes.size()) + " bytes";
            for (size_t i : {0, 3, 4})
                if (system.bytes[i] != image.bytes[i]) return "byte " + std::to_string(i) + " differs";
            if (system.cell(1) != crash_) return "the new vector is " + name_of(system.cell(1)) + ", not CRASH";
            return std::nullopt;
        }
        return std::nullopt;
    }

    // The system's bytes must be the image's, byte for byte from the code
    // field on, except where the build stored into the word later (the cold
    // start's jump); the image's word may go on with data its code does not
    // lay.
    std::optional<std::string> compare_code(const Laid& image, const Laid& system) const {
        if (system.bytes.empty()) return std::string("the system lays nothing");
        if (system.bytes.size() > image.bytes.size())
            return "the system lays " + std::to_string(system.bytes.size()) + " bytes, the image's word has " +
                   std::to_string(image.bytes.size());
        for (size_t i = 0; i < system.bytes.size(); ++i) {
            if (system.bytes[i] == image.bytes[i] || stored_.count(uint16_t(image.cfa + i))) continue;
            char text[96];
            std::snprintf(text, sizeof text, "at +%zu: the system lays %02X, the image holds %02X", i,
                          system.bytes[i], image.bytes[i]);
            return std::string(text);
        }
        return std::nullopt;
    }

    // What the system answered to a typed line, for the message.
    static std::string answer_to(const std::string& output, const std::string& line) {
        const size_t echo = output.find(line);
        if (echo == std::string::npos) return "(its line is not in the output)";
        const size_t start = echo + line.size();
        return output.substr(start, output.find('\n', start) - start);
    }

    ImageBytes image_;
    std::vector<MapEntry> map_;
    std::vector<Definition> definitions_;
    std::map<uint16_t, std::string> names_;
    Runtimes runtimes_;
    std::set<uint16_t> stored_;
    uint16_t indirect_;
    uint16_t crash_ = 0;
};

std::string run(const std::string& keys, const std::string& scratch_name, const char* program = VORNE_PROGRAM) {
    const fs::path scratch = fs::path(VORNE_SCRATCH) / scratch_name;
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const test::VorneRun run = test::run_vorne({VORNE_COMMAND, program, scratch}, keys);
    if (!run.finished) throw std::runtime_error("vorne did not finish");
    return run.output;
}

TEST(KernelFidelity, EveryDefinitionIsWhatTheSystemsCompilerLays) {
    // The map and the image must be the build of this source.
    const Rebuilt build = rebuild(VORNE_KERNEL_LIST);
    ASSERT_EQ(build.map, read_required_file(VORNE_MAP));
    const ImageBytes image(VORNE_PROGRAM);
    ASSERT_TRUE(std::equal(build.executable.begin(), build.executable.end(), image.file().begin(), image.file().end(),
                           [](uint8_t a, char b) { return a == uint8_t(b); }));

    const KernelFidelity check(VORNE_KERNEL_LIST, VORNE_MAP, VORNE_PROGRAM, build.equates);
    // The check reaches every word of the kernel but its code words.
    EXPECT_EQ(check.unchecked(), std::vector<std::string>{});
    EXPECT_GT(check.count(), 400u);
    const std::string output = run(check.script(), "fidelity");
    // The first differences tell; a system that cannot run at all would
    // otherwise repeat one message for every definition.
    const auto differences = check.differences(output);
    for (size_t i = 0; i < differences.size() && i < 20; ++i) ADD_FAILURE() << differences[i];
    EXPECT_EQ(differences.size(), 0u) << "definitions that differ";
}

// Every code word and label of the kernel, laid again by the system's own
// assembler from its text, is byte for byte what the cross-assembler laid.
TEST(KernelFidelity, EveryCodeWordIsWhatTheSystemsAssemblerLays) {
    const Rebuilt build = rebuild(VORNE_KERNEL_LIST);
    const KernelFidelity check(VORNE_KERNEL_LIST, VORNE_MAP, VORNE_PROGRAM, build.equates);
    EXPECT_GT(check.count(Shape::Code), 100u);
    const std::string output = run(check.script(true), "fidelity-code", VORNE_SYSTEM);
    for (const std::string& difference : check.differences(output, true)) ADD_FAILURE() << difference;
}

// The same check over a copy of the kernel's source in which one word says
// something else than what the image was built from: the check names it,
// and only it.
TEST(KernelFidelity, AWordChangedInTheSourceIsFound) {
    const fs::path list(VORNE_KERNEL_LIST);
    const fs::path copy = fs::path(VORNE_SCRATCH) / "fidelity-source";
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy(list.parent_path(), copy, fs::copy_options::recursive);
    const fs::path devices = copy / "console" / "devices.fth";
    std::string text = read_required_file(devices);
    const std::string original = ": (CR ( -- ) 13 EMIT 10 EMIT ;";
    const size_t at = text.find(original);
    ASSERT_NE(at, std::string::npos) << "devices.fth no longer defines (CR as this test expects";
    text.replace(at, original.size(), ": (CR ( -- ) 13 EMIT 11 EMIT ;");
    write_file(devices, text);

    // The image and the map stay those of the real source.
    const KernelFidelity check(copy / "kernel.list", VORNE_MAP, VORNE_PROGRAM, rebuild(list).equates);
    const auto differences = check.differences(run(check.script(), "fidelity-changed"));
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_NE(differences.front().find("devices.fth:"), std::string::npos) << differences.front();
    EXPECT_NE(differences.front().find("'(CR': at +11: the cell after "), std::string::npos) << differences.front();
}

// The same for a code word: one instruction changed in a copy of the
// source is named, with its first differing byte.
TEST(KernelFidelity, ACodeWordChangedInTheSourceIsFound) {
    const fs::path list(VORNE_KERNEL_LIST);
    const fs::path copy = fs::path(VORNE_SCRATCH) / "fidelity-code-source";
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy(list.parent_path(), copy, fs::copy_options::recursive);
    const fs::path arithmetic = copy / "machine" / "arithmetic.fth";
    std::string text = read_required_file(arithmetic);
    const std::string original = "CODE 1+ ( n -- n' )  BX INC,  NXT,  END-CODE";
    const size_t at = text.find(original);
    ASSERT_NE(at, std::string::npos) << "arithmetic.fth no longer defines 1+ as this test expects";
    text.replace(at, original.size(), "CODE 1+ ( n -- n' )  BX DEC,  NXT,  END-CODE");
    write_file(arithmetic, text);

    const KernelFidelity check(copy / "kernel.list", VORNE_MAP, VORNE_PROGRAM, rebuild(list).equates);
    const auto differences = check.differences(run(check.script(true), "fidelity-code-changed", VORNE_SYSTEM), true);
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_NE(differences.front().find("arithmetic.fth:"), std::string::npos) << differences.front();
    EXPECT_NE(differences.front().find("'1+': at +0: the system lays 4B, the image holds 43"), std::string::npos)
        << differences.front();
}

// The comparison itself, on bodies laid by hand at two addresses.
TEST(KernelFidelity, BodiesAreComparedAsTheyRun) {
    const Runtimes runtimes{0x15A, 0x170, 0x160, 0x190, 0x1A0, 0x300, 0x310, 0x320, 0x330, 0x340};
    auto body = [](uint16_t cfa, std::vector<uint16_t> cells, std::vector<uint8_t> tail = {}) {
        Laid laid;
        laid.cfa = cfa;
        const uint16_t rel = uint16_t(0x180 - (cfa + 3));  // jmp DOCOL at 0180h
        laid.bytes = {0xE9, uint8_t(rel), uint8_t(rel >> 8)};
        for (uint16_t c : cells) {
            laid.bytes.push_back(uint8_t(c));
            laid.bytes.push_back(uint8_t(c >> 8));
        }
        laid.bytes.insert(laid.bytes.end(), tail.begin(), tail.end());
        return laid;
    };
    auto name_of = [](uint16_t a) { return hex4(a); };
    struct Case {
        const char* what;
        Laid system;
        bool same;
    };
    // The image: IF (to +11) LIT 5 THEN, EXIT, at 1000h; the same at 2000h.
    const Laid image = body(0x1000, {0x160, 0x100B, 0x15A, 5, 0x1CA});
    const std::vector<Case> cases = {
        {"the same body elsewhere", body(0x2000, {0x160, 0x200B, 0x15A, 5, 0x1CA}), true},
        {"a branch to another place", body(0x2000, {0x160, 0x200D, 0x15A, 5, 0x1CA}), false},
        {"a branch taken as absolute", body(0x2000, {0x160, 0x100B, 0x15A, 5, 0x1CA}), false},
        {"another literal", body(0x2000, {0x160, 0x200B, 0x15A, 6, 0x1CA}), false},
        {"another word", body(0x2000, {0x160, 0x200B, 0x15A, 5, 0x1CB}), false},
        {"a longer body", body(0x2000, {0x160, 0x200B, 0x15A, 5, 0x1CA, 0x1CA}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(!compare_colon(image, c.system, runtimes, name_of).has_value(), c.same);
    }
    // Inline strings, COMPILE's cell and a DOES> part's call.
    const Laid strings = body(0x1000, {0x300}, {2, 'h', 'i'});
    EXPECT_FALSE(compare_colon(strings, body(0x2000, {0x300}, {2, 'h', 'i'}), runtimes, name_of));
    EXPECT_TRUE(compare_colon(strings, body(0x2000, {0x300}, {2, 'h', 'o'}), runtimes, name_of));
    const Laid compiled = body(0x1000, {0x340, 0x170});  // COMPILE BRANCH: no target follows
    EXPECT_FALSE(compare_colon(compiled, body(0x2000, {0x340, 0x170}), runtimes, name_of));
    const uint16_t to_dodoes_at_1000 = uint16_t(0x1B0 - (0x1000 + 5 + 3));
    const uint16_t to_dodoes_at_2000 = uint16_t(0x1B0 - (0x2000 + 5 + 3));
    const Laid does = body(0x1000, {0x330}, {0xE8, uint8_t(to_dodoes_at_1000), uint8_t(to_dodoes_at_1000 >> 8)});
    EXPECT_FALSE(compare_colon(
        does, body(0x2000, {0x330}, {0xE8, uint8_t(to_dodoes_at_2000), uint8_t(to_dodoes_at_2000 >> 8)}), runtimes,
        name_of));
    EXPECT_TRUE(compare_colon(
        does, body(0x2000, {0x330}, {0xE8, uint8_t(to_dodoes_at_1000), uint8_t(to_dodoes_at_1000 >> 8)}), runtimes,
        name_of));
}

}  // namespace
}  // namespace vorne::kernel
