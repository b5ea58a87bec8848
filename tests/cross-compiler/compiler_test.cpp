// The cross-compiler over small sources of its own on top of the kernel's
// first files: the bytes each word lays, the headers, the search, the
// structures, the strings, the values it takes from the image at build time,
// the executable, the map and the errors. The kernel has constants named 0,
// 1, -1 and 2, so the numbers that are to be compiled as literals are others.

#include <gtest/gtest.h>

#include <array>

#include "asm_driver.hpp"
#include "build_fixture.hpp"

namespace vorne::meta::testing {
namespace {

// Compiles short sources in process and compares the image, the map, the executable or the error
// text with values worked out by hand. Most tests make a Build, which first compiles the kernel's
// files, then add a source and read the image back through address(), cell() and bytes(). Where
// whole definitions are checked, rows of this type go to expect_laid(), which takes a fresh Build
// for each row and lets Build::expand() turn the notation into bytes at the address the word
// really got. Steps that depend on the end of a build call finish() first. The last tests use a
// bare CrossCompiler, to see what happens when the kernel's names are absent.
struct Laid {
    const char* source;
    const char* name;                 // the word whose code field is checked
    std::vector<std::string> bytes;   // from its code field, in Build::expand's notation
};

// Compiles each source on a fresh build and checks that the named word's
// code field and body are exactly the expected bytes and that nothing else
// followed them.
void expect_laid(const std::vector<Laid>& cases, std::string_view kernel = kMachine) {
    for (const Laid& c : cases) {
        SCOPED_TRACE(c.source);
        // A fresh build for each row lets nearly every row call its word T without one shadowing
        // another.
        Build build(kernel);
        build.add(c.source);
        const std::uint16_t cfa = build.address(c.name);
        // The body is taken to begin 3 bytes after the code field, past E9 and its two-byte
        // displacement. Offsets written @n count from there, so they mean something only for words
        // that begin with such a jump.
        const auto expected = build.expand(c.bytes, cfa, static_cast<std::uint16_t>(cfa + 3));
        EXPECT_EQ(hex_bytes(build.bytes(cfa, expected.size())), hex_bytes(expected));
        // The byte comparison covers just the expected length, so HERE must also stand right at
        // its end. This holds only if the checked word is the last thing its source lays.
        EXPECT_EQ(build.compiler.image().here(), cfa + expected.size()) << "more was laid than expected";
    }
}

TEST(CrossCompilerDefiningWords, CodeFieldsAndBodies) {
    // The CODE row shows 53 as BX PUSH, and AD FF E0 as NXT,. A constant puts BB and its value
    // between them, so the value lies 2 bytes past the code field. A deferred word is B8, its
    // vector and FF E0, with the vector 1 byte past the code field; CRASH is the first vector when
    // that name exists. The rows with 1, 2 and FIVE differ because 1 and 2 are words of the
    // kernel, compiled as one cell, while an EQU name becomes LIT and its number.
    expect_laid({
        {": T 3 4 ;", "T", {"jmp:DOCOL", "LIT", "#3", "LIT", "#4", "EXIT"}},
        {": T 1 2 ;", "T", {"jmp:DOCOL", "1", "2", "EXIT"}},
        {"5 CONSTANT T", "T", {"b:53", "b:BB", "#5", "b:AD", "b:FF", "b:E0"}},
        {"-1 CONSTANT T", "T", {"b:53", "b:BB", "#-1", "b:AD", "b:FF", "b:E0"}},
        {"VARIABLE T", "T", {"jmp:DOVAR", "#0"}},
        {"CREATE T 7 C,", "T", {"jmp:DOVAR", "b:07"}},
        {": CRASH ; DEFER T", "T", {"b:B8", "CRASH", "b:FF", "b:E0"}},
        {"DEFER T ' DUP IS T", "T", {"b:B8", "DUP", "b:FF", "b:E0"}},
        {"CODE T BX PUSH, NXT, END-CODE", "T", {"b:53", "b:AD", "b:FF", "b:E0"}},
        {"LABEL T AX INC, END-CODE", "T", {"b:40"}},
        {"HEADLESS : T DUP ;", "T", {"jmp:DOCOL", "DUP", "EXIT"}},
        {"5 EQU FIVE : T FIVE ;", "T", {"jmp:DOCOL", "LIT", "#5", "EXIT"}},
        {"HEADLESS 9 CONSTANT T", "T", {"b:53", "b:BB", "#9", "b:AD", "b:FF", "b:E0"}},
    });
}

TEST(CrossCompilerDefiningWords, ColonOfTwoNumbersIsThirteenBytes) {
    Build build;
    build.add(": T 3 4 ;");
    // 3 bytes for the jump to DOCOL, twice 4 for LIT and its number, and 2 for EXIT: 3 + 8 + 2 =
    // 13.
    EXPECT_EQ(build.compiler.image().here() - build.address("T"), 13);
}

TEST(CrossCompilerDefiningWords, HeaderlessWordsLayNoHeader) {
    Build build;
    const std::uint16_t before = build.compiler.image().here();
    build.add("HEADLESS : T ;");
    // With no header in front, the code field lies exactly where HERE stood. The name is still in
    // the compiler's map, which is where address() looks, but not in the image's own search.
    EXPECT_EQ(build.address("T"), before);
    EXPECT_FALSE(build.compiler.image().find(Vocabulary::Forth, "T"));
}

// view 0, link to the vocabulary's previous header, count, name, code field.
TEST(CrossCompilerHeaders, LayoutAndChains) {
    Build build;
    // Must be read before anything is added, since defining A moves the head of the FORTH chain.
    const std::uint16_t older_forth_link = build.compiler.image().thread_head(Vocabulary::Forth);
    build.add(": A ; COMPILER : BB ; FORTH : CCC ;");
    struct Header {
        const char* name;
        std::uint16_t link_to;
    };
    // The link field lies before the code field by 2 bytes of link, 1 of count and the length of
    // the name: 4 for A, 5 for BB, 6 for CCC and 3 for the null word, whose name is empty. Links
    // hold the address of a link field, not of a code field.
    const std::uint16_t a_link = static_cast<std::uint16_t>(build.address("A") - 4);
    const std::uint16_t bb_link = static_cast<std::uint16_t>(build.address("BB") - 5);
    const std::uint16_t ccc_link = static_cast<std::uint16_t>(build.address("CCC") - 6);
    const std::uint16_t null_link = static_cast<std::uint16_t>(build.address("") - 3);
    // A continues the older FORTH chain and CCC links to A, passing over BB, which lies between
    // them in memory but belongs to COMPILER. BB is the first COMPILER word here, so it links
    // straight to the null word.
    for (const auto& [name, link, link_to] : std::vector<std::tuple<std::string, std::uint16_t, std::uint16_t>>{
             {"A", a_link, older_forth_link}, {"BB", bb_link, null_link}, {"CCC", ccc_link, a_link}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(build.cell(static_cast<std::uint16_t>(link - 2)), 0) << "view field";
        EXPECT_EQ(build.cell(link), link_to) << "link field";
        const auto header = build.bytes(static_cast<std::uint16_t>(link + 2), name.size() + 1);
        EXPECT_EQ(header[0], name.size()) << "count byte";
        EXPECT_EQ(std::string(header.begin() + 1, header.end()), name);
    }
    // finish() stores the thread heads and HERE in the image, so the three cells read below are
    // right only after it.
    build.compiler.finish();
    // The thread heads lie below CONTEXT's cell by the vocabulary's number.
    const std::uint16_t context = build.constant("CONTEXT");
    // FORTH's head is one cell below CONTEXT's and COMPILER's is two cells below. Each holds the
    // link field of the newest word in its vocabulary, here CCC and BB.
    EXPECT_EQ(build.cell(static_cast<std::uint16_t>(context - 2)), ccc_link);
    EXPECT_EQ(build.cell(static_cast<std::uint16_t>(context - 4)), bb_link);
    EXPECT_EQ(build.cell(build.constant("H")), build.compiler.image().here());
}

TEST(CrossCompilerHeaders, NullWordEndsBothChains) {
    Build build;
    const std::uint16_t null_word = build.address("");
    // The five bytes are the view cell, the link cell and the count byte, which ends right at the
    // code field. The zero link ends the chain and the zero count is the empty name.
    EXPECT_EQ(hex_bytes(build.bytes(static_cast<std::uint16_t>(null_word - 5), 5)), "00 00 00 00 00");
    build.add("COMPILER : CW ; FORTH");
    // CW has two letters, so its link field is 2 + 1 + 2 = 5 bytes before its code field. It holds
    // the null word's link field, which is 3 bytes before that word's code field.
    EXPECT_EQ(build.cell(static_cast<std::uint16_t>(build.address("CW") - 5)), null_word - 3);
    const auto& image = build.compiler.image();
    EXPECT_EQ(image.find(Vocabulary::Forth, ""), null_word);
    EXPECT_EQ(image.find(Vocabulary::Compiler, ""), null_word);
}

TEST(CrossCompilerHeaders, NamesKeepTheirCaseAndLength) {
    // 31 is the longest name accepted; RefusedSources tries 32. A count of at most 31 fits in five
    // bits and so leaves bit 20h of the count byte free for the smudge mark.
    const std::string longest(31, 'N');
    Build build;
    build.add(": " + longest + " ; : dup 7 ;");
    EXPECT_TRUE(build.compiler.image().find(Vocabulary::Forth, longest));
    EXPECT_NE(build.compiler.image().find(Vocabulary::Forth, "dup"), build.compiler.image().find(Vocabulary::Forth, "DUP"));
}

TEST(CrossCompilerSearch, NewerDefinitionShadowsOlder) {
    // address() gives the newest entry of a name, so A and HL in the expected bytes stand for the
    // second definitions. The last row shows that words without a header are shadowed in the same
    // way, though they are not in the image's chains.
    expect_laid({
        {": A 1 ; : A 2 ; : T A ;", "T", {"jmp:DOCOL", "A", "EXIT"}},
        {": A 1 ; : A 2 ; ' A CONSTANT T", "T", {"b:53", "b:BB", "A", "b:AD", "b:FF", "b:E0"}},
        {"HEADLESS : HL 1 ; HEADLESS : HL 2 ; : T HL ;", "T", {"jmp:DOCOL", "HL", "EXIT"}},
    });
    Build build;
    build.add(": A 1 ;");
    // Kept before A is defined again, because address() cannot reach the older entry afterwards.
    // The comparison at the end proves that the rows above really tell the two definitions apart.
    const std::uint16_t first = build.address("A");
    build.add(": A 2 ; : T A ;");
    EXPECT_NE(build.address("A"), first);
}

// A word is hidden from its own body until ';' unless RECURSIVE.
TEST(CrossCompilerSearch, SmudgeRule) {
    Build build;
    build.add(": A 1 ;");
    // Taken now because the name will mean the newer word once that exists. The first cell of the
    // newer body, 3 bytes past its code field, must hold this address.
    const std::uint16_t older = build.address("A");
    build.add(": A A ;");
    const std::uint16_t newer = build.address("A");
    EXPECT_EQ(build.cell(static_cast<std::uint16_t>(newer + 3)), older);
    // The name has one letter, so its count byte is 2 bytes before the code field. With the smudge
    // bit 20h still set it would read 21h instead of 1.
    EXPECT_EQ(build.bytes(static_cast<std::uint16_t>(newer - 2), 1)[0], 1) << "count byte revealed by ;";

    // RECURSIVE reveals the word early, so the same body that would otherwise be refused or reach
    // an older R now holds its own address.
    build.add(": R RECURSIVE R ;");
    EXPECT_EQ(build.cell(static_cast<std::uint16_t>(build.address("R") + 3)), build.address("R"));
    // A word without a header has no count byte to smudge, yet the same rule must hold for it. The
    // check only rules out a reference to itself.
    build.add("HEADLESS : HL 1 ; HEADLESS : HL HL ;");
    const std::uint16_t headless_newer = build.address("HL");
    EXPECT_NE(build.cell(static_cast<std::uint16_t>(headless_newer + 3)), headless_newer);

    // While compiling, the count byte carries the smudge bit: HERE is 6 past it.
    expect_laid({{": NN [ HERE 6 - C@ ] LITERAL ;", "NN", {"jmp:DOCOL", "LIT", "#34", "EXIT"}}});
    // No older N exists and the new one is still hidden inside its own definition, so ' finds
    // nothing.
    EXPECT_THROW(Build().add(": N [ ' N ] ;"), BuildError);
}

TEST(CrossCompilerStructures, CompiledCells) {
    // Targets are byte offsets into the body, two per cell. In IF 5 THEN, ?BRANCH is at 0, its
    // target at 2, LIT at 4 and 5 at 6, so THEN resolves to 8. (FOR) points at (NEXT), and (NEXT)
    // at the cell after (FOR)'s target. REPEAT resolves the inner WHILE and leaves the outer one
    // to THEN. OF lays OVER = ?BRANCH with a target and then DROP. THENS takes its count from the
    // build-time stack: in the last row 2 sends both ELSE branches to 48, and 0 resolves nothing.
    expect_laid({
        {": T IF 5 THEN ;", "T", {"jmp:DOCOL", "?BRANCH", "@8", "LIT", "#5", "EXIT"}},
        {": T IF 5 ELSE 6 THEN ;", "T",
         {"jmp:DOCOL", "?BRANCH", "@12", "LIT", "#5", "BRANCH", "@16", "LIT", "#6", "EXIT"}},
        {": T BEGIN 5 UNTIL ;", "T", {"jmp:DOCOL", "LIT", "#5", "?BRANCH", "@0", "EXIT"}},
        {": T BEGIN 5 AGAIN ;", "T", {"jmp:DOCOL", "LIT", "#5", "BRANCH", "@0", "EXIT"}},
        {": T BEGIN 5 WHILE 6 REPEAT ;", "T",
         {"jmp:DOCOL", "LIT", "#5", "?BRANCH", "@16", "LIT", "#6", "BRANCH", "@0", "EXIT"}},
        {": T BEGIN 5 WHILE 6 WHILE 7 REPEAT THEN ;", "T",
         {"jmp:DOCOL", "LIT", "#5", "?BRANCH", "@24", "LIT", "#6", "?BRANCH", "@24", "LIT", "#7", "BRANCH",
          "@0", "EXIT"}},
        {": T FOR 5 NEXT ;", "T", {"jmp:DOCOL", "(FOR)", "@8", "LIT", "#5", "(NEXT)", "@4", "EXIT"}},
        {": T FOR NEXT ;", "T", {"jmp:DOCOL", "(FOR)", "@4", "(NEXT)", "@4", "EXIT"}},
        {": T 5 OF 5 THEN ;", "T",
         {"jmp:DOCOL", "LIT", "#5", "OVER", "=", "?BRANCH", "@18", "DROP", "LIT", "#5", "EXIT"}},
        {": T IF IF 5 [ 2 ] THENS ;", "T", {"jmp:DOCOL", "?BRANCH", "@12", "?BRANCH", "@12", "LIT", "#5", "EXIT"}},
        {": T [ 0 ] THENS 5 ;", "T", {"jmp:DOCOL", "LIT", "#5", "EXIT"}},
        {": T 5 OF 10 ELSE 6 OF 20 ELSE 30 [ 2 ] THENS ;", "T",
         {"jmp:DOCOL", "LIT", "#5", "OVER", "=", "?BRANCH", "@22", "DROP", "LIT", "#10", "BRANCH", "@48", "LIT",
          "#6", "OVER", "=", "?BRANCH", "@44", "DROP", "LIT", "#20", "BRANCH", "@48", "LIT", "#30", "EXIT"}},
    });
}

TEST(CrossCompilerStrings, InlineTextAndItsParsing) {
    // One blank after the word is its separator and further blanks are text, so three blanks
    // before abc give a count of 5. Leading quotes are skipped, and a missing closing quote ends
    // the text at the end of the line. Only the (") strings get a zero byte after the text, which
    // the count leaves out. These rows need the longer kernel, which has the runtimes.
    expect_laid({
        {": T .\" abc\" ;", "T", {"jmp:DOCOL", "(.\")", "\"abc", "EXIT"}},
        {": T .\"   abc\" ;", "T", {"jmp:DOCOL", "(.\")", "b:05", "b:20", "b:20", "b:61", "b:62", "b:63", "EXIT"}},
        {": T .\" \"abc\" ;", "T", {"jmp:DOCOL", "(.\")", "\"abc", "EXIT"}},
        {": T .\" open\n;", "T", {"jmp:DOCOL", "(.\")", "\"open", "EXIT"}},
        {": T ABORT\" no\" ;", "T", {"jmp:DOCOL", "(ABORT\")", "\"no", "EXIT"}},
        {": T \" f.x\" ;", "T", {"jmp:DOCOL", "(\")", "\"f.x", "b:00", "EXIT"}},
        {": T \" a\" 5 ;", "T", {"jmp:DOCOL", "(\")", "\"a", "b:00", "LIT", "#5", "EXIT"}},
        {": T\t5\t6 ;", "T", {"jmp:DOCOL", "LIT", "#5", "LIT", "#6", "EXIT"}},
    }, kInlineStrings);
    Build build;
    // Outside a definition the string is laid at HERE and its address is left on the stack, where
    // CONSTANT takes it. P must therefore hold the address of the count byte, followed by the two
    // letters and the zero.
    const std::uint16_t at = build.compiler.image().here();
    build.add("\" AB\" CONSTANT P");
    EXPECT_EQ(build.cell(static_cast<std::uint16_t>(build.address("P") + 2)), at);
    EXPECT_EQ(hex_bytes(build.bytes(at, 4)), "02 41 42 00");
}

// '(' reads with the rules of WORD: leading ')' are skipped, so "( )"
// comments out the rest of its line.
TEST(CrossCompilerStrings, Comments) {
    // In the second row the comment swallows "5 ;", so the definition stays open and ends on the
    // next line with 6. A comment with no ')' stops at the end of its line, so the CONSTANT after
    // it is still compiled.
    expect_laid({
        {": T 5 ( two ) 6 ;", "T", {"jmp:DOCOL", "LIT", "#5", "LIT", "#6", "EXIT"}},
        {": T ( ) 5 ;\n6 ;", "T", {"jmp:DOCOL", "LIT", "#6", "EXIT"}},
        {"( CONSTANT ) 3 CONSTANT T", "T", {"b:53", "b:BB", "#3", "b:AD", "b:FF", "b:E0"}},
        {"( a comment to the end of the line\n4 CONSTANT T", "T", {"b:53", "b:BB", "#4", "b:AD", "b:FF", "b:E0"}},
    });
}

TEST(CrossCompilerLiterals, TicksCompilerWordsVectorsAndDoes) {
    // IS inside a definition compiles a store: D+1 is the vector's cell, just past the B8 byte.
    // DOES> lays (DOES>) and then a call to DODOES, whose displacement counts from the end of its
    // 3 bytes. Numbers keep 16 bits, so 65536 becomes 0; 'BC takes only its first character, 66,
    // and -'A is -65. What is done between '[' and ']' lays nothing unless LITERAL compiles the
    // result, as 7 2 * gives 14.
    expect_laid({
        {": T ['] DUP ;", "T", {"jmp:DOCOL", "LIT", "DUP", "EXIT"}},
        {"HEADLESS : HL ; : T ['] HL ;", "T", {"jmp:DOCOL", "LIT", "HL", "EXIT"}},
        {"COMPILER : CW ; FORTH : T \\ CW ;", "T", {"jmp:DOCOL", "CW", "EXIT"}},
        {": CRASH ; DEFER D : T ['] DROP IS D ;", "T", {"jmp:DOCOL", "LIT", "DROP", "LIT", "D+1", "!", "EXIT"}},
        {": T 5 DOES> DUP ;", "T", {"jmp:DOCOL", "LIT", "#5", "(DOES>)", "call:DODOES", "DUP", "EXIT"}},
        {": T [ 7 2 * ] LITERAL ;", "T", {"jmp:DOCOL", "LIT", "#14", "EXIT"}},
        {": T 5 [ 2 DROP ] 7 ;", "T", {"jmp:DOCOL", "LIT", "#5", "LIT", "#7", "EXIT"}},
        {": T $10 -'A 'BC ;", "T", {"jmp:DOCOL", "LIT", "#16", "LIT", "#-65", "LIT", "#66", "EXIT"}},
        {"HEX : T 10 FF ;", "T", {"jmp:DOCOL", "LIT", "#16", "LIT", "#255", "EXIT"}},
        {": T 65536 -3 ;", "T", {"jmp:DOCOL", "LIT", "#0", "LIT", "#-3", "EXIT"}},
    }, kCompiler);
}

TEST(CrossCompilerLiterals, EachFileStartsInDecimal) {
    Build build;
    build.add("HEX", "a.fth");
    // If HEX lasted beyond the file that set it, this 10 would be read as 16.
    build.add("10 CONSTANT TEN", "b.fth");
    EXPECT_EQ(build.cell(static_cast<std::uint16_t>(build.address("TEN") + 2)), 10);
}

TEST(CrossCompilerInterpreter, ArithmeticAndStack) {
    struct Case {
        const char* expression;
        std::uint16_t value;
    };
    // Cells are 16 bits and wrap: 300 * 300 is 15F90h and keeps 5F90h. Division rounds toward
    // zero, so -7 / 2 is -3, FFFDh, and not -4. Cells are stored low byte first, which is why C@
    // on 1234h gives 34h. ! and C! at HERE write without moving it; CONSTANT then lays X over that
    // spot, but by then the value has already been fetched to the stack.
    const std::vector<Case> cases = {
        {"7 2 -", 5},           {"-7 2 /", 0xFFFD},     {"7 -2 /", 0xFFFD},   {"7 2 /", 3},
        {"3 4 *", 12},          {"300 300 *", 0x5F90},  {"$F0 $3C AND", 0x30}, {"$F0 $0F OR", 0xFF},
        {"$FF $0F XOR", 0xF0},  {"5 NEGATE", 0xFFFB},   {"5 1+", 6},          {"5 1-", 4},
        {"$C000 2*", 0x8000},   {"1 2 SWAP -", 1},      {"1 2 OVER - +", 2},  {"4 DUP *", 16},
        {"1 2 DROP", 1},        {"65535 1+", 0},        {"HERE 5 , @", 5},    {"HERE 7 C, C@", 7},
        {"$1234 HERE ! HERE @", 0x1234},                {"$1234 HERE ! HERE C@", 0x34},
        {"$AB HERE C! HERE @", 0xAB},                   {"HERE 3 ALLOT HERE SWAP -", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Build build;
        build.add(std::string(c.expression) + " CONSTANT X");
        // The value of a constant is the cell 2 bytes into its code field, after 53 and BB.
        EXPECT_EQ(build.cell(static_cast<std::uint16_t>(build.address("X") + 2)), c.value);
    }
    Build build;
    // ' leaves the address of the code field and does not run the word, so it also accepts LIT,
    // which could not be run at build time.
    build.add("' DUP CONSTANT X  ' LIT CONSTANT Y");
    EXPECT_EQ(build.cell(static_cast<std::uint16_t>(build.address("X") + 2)), build.address("DUP"));
    EXPECT_EQ(build.cell(static_cast<std::uint16_t>(build.address("Y") + 2)), build.address("LIT"));
}

TEST(CrossCompilerInterpreter, LayingWordsAndHereCheck) {
    Build build;
    const std::uint16_t at = build.compiler.image().here();
    // 2 bytes for the cell, low byte first, 1 for C,, 3 zero bytes for ALLOT and 2 for -1, which
    // makes 8.
    build.add("$1234 , 5 C, 3 ALLOT -1 ,");
    EXPECT_EQ(hex_bytes(build.bytes(at, 8)), "34 12 05 00 00 00 FF FF");
    // The old HERE plus 2 must equal the new HERE after 2 ALLOT; HERE= takes that number and
    // refuses the build if it differs. It lays nothing itself, so HERE ends 8 + 2 = 10 bytes past
    // the start.
    build.add("HERE 2 ALLOT 2 + HERE=");
    EXPECT_EQ(build.compiler.image().here(), at + 10);
}

// Outside definitions a constant, a variable, a CREATE word and a label do
// at build time what running them would: leave the value their code field
// loads or the address they stand for, read from the image as it is then.
TEST(CrossCompilerInterpreter, ImageWordsThatOnlyLeaveANumber) {
    struct Case {
        const char* source;  // leaves one cell, which X becomes
        const char* expected_name;  // X is this name's address plus `offset`, or `value` when null
        std::uint16_t offset_or_value;
    };
    // The third row stores 6 in K's value cell after K was defined and must get 6, which shows
    // that the value is read from the image each time. A variable and a CREATE word leave the
    // address of their body, 3 bytes past the jump, and a label leaves its own address. The two J
    // rows show that an equate can be used in arithmetic and to make another equate.
    const std::vector<Case> cases = {
        {"5 CONSTANT K  K", nullptr, 5},
        {"HEADLESS 9 CONSTANT K  K", nullptr, 9},
        {"5 CONSTANT K  6 ' K 2 + !  K", nullptr, 6},
        {"VARIABLE V  V", "V", 3},
        {"CREATE C 7 C,  C C@", nullptr, 7},
        {"HEADLESS CREATE C  C", "C", 3},
        {"LABEL L NXT, END-CODE  L", "L", 0},
        {"$E9 EQU J  J 1+", nullptr, 0xEA},
        {"$E9 EQU J  J EQU J2  J2", nullptr, 0xE9},
        {"BASE", "BASE", 0},  // the kernel's own: checked below against its code field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Build build;
        build.add(std::string(c.source) + " CONSTANT X");
        const std::uint16_t x = build.constant("X");
        // BASE takes its value from the kernel's source, so it is compared with the cell in its
        // own code field and not with a number written here. This must be tested first, since the
        // row also has an expected_name and would otherwise be checked as an address.
        if (std::string_view(c.source) == "BASE")
            EXPECT_EQ(x, build.cell(static_cast<std::uint16_t>(build.address("BASE") + 2)));
        else if (c.expected_name)
            EXPECT_EQ(x, build.address(c.expected_name) + c.offset_or_value);
        else
            EXPECT_EQ(x, c.offset_or_value);
    }
    // Inside CODE they give the assembler its operands.
    expect_laid({
        {"5 CONSTANT K  CODE T  K #, BX MOV,  NXT,  END-CODE", "T", {"b:BB", "#5", "b:AD", "b:FF", "b:E0"}},
        {"VARIABLE V  CODE T  V ) BX MOV,  NXT,  END-CODE", "T", {"b:8B", "b:1E", "V+3", "b:AD", "b:FF", "b:E0"}},
    });
    // An EQU name lays nothing and is no name of the image or the map.
    Build build;
    // The three sizes are taken before the EQU, so that the checks need not know how much the
    // kernel's files have already laid or named.
    const std::uint16_t before = build.compiler.image().here();
    const std::size_t names = build.compiler.entries().size();
    const std::size_t equates = build.compiler.equates().size();
    build.add("$20 EQU BIT");
    EXPECT_EQ(build.compiler.image().here(), before);
    EXPECT_EQ(build.compiler.entries().size(), names);
    EXPECT_FALSE(build.compiler.image().find(Vocabulary::Forth, "BIT"));
    // An ASSERT, because back() on the next line must not be called on an empty list.
    ASSERT_EQ(build.compiler.equates().size(), equates + 1);
    EXPECT_EQ(build.compiler.equates().back(), (std::pair<std::string, std::uint16_t>{"BIT", 0x20}));
}

TEST(CrossCompilerOutput, ExecutableHeaderAndImage) {
    Build build;
    build.add(": T 1 ;");
    // The file is taken after finish(), which fills in the cells that depend on the end of the
    // build.
    build.compiler.finish();
    const auto file = build.compiler.executable();
    // A header of 32 bytes and the image from 100h to the end of its 64 KB: 32 + 65536 - 256 =
    // 65312.
    ASSERT_EQ(file.size(), 65312u);
    const std::vector<std::uint8_t> header(file.begin(), file.begin() + 32);
    EXPECT_EQ(hex_bytes(header),
              "4D 5A 20 01 80 00 00 00 02 00 00 30 FF FF F0 1F "
              "FE 7F 00 00 00 01 F0 FF 1C 00 00 00 00 00 00 00");
    const auto& image = build.compiler.image().bytes();
    // The first byte after the header is the image's byte at 100h; nothing below that address goes
    // into the file.
    EXPECT_TRUE(std::equal(file.begin() + 32, file.end(), image.begin() + 0x100));
    // The entry code the fixture lays, read where DOS puts it.
    EXPECT_EQ(hex_bytes({file.begin() + 32, file.begin() + 51}),
              "BD FE FF BC FE 7F B8 00 00 0E 5B 81 C3 00 20 8E D3 FF E0");
}

TEST(CrossCompilerOutput, MapNamesEveryWord) {
    Build build;
    // One word of each kind, so that each has a line in the map. CRASH is there to give DEFER a
    // vector, and FORTH brings the search back from COMPILER.
    build.add(": A ; 5 CONSTANT K VARIABLE V CREATE C : CRASH ; DEFER D COMPILER : CW ; FORTH HEADLESS : HL ;");
    const std::string map = build.compiler.map();
    char null_line[32];
    // The null word's name is empty, so its line ends with the blank that follows FORTH.
    std::snprintf(null_line, sizeof null_line, "%04X code FORTH \n", build.address(""));
    EXPECT_NE(map.find(null_line), std::string::npos) << null_line;
    struct Expected {
        const char* kind;
        const char* vocabulary;
        const char* name;
    };
    // A name without a header belongs to no vocabulary and shows "-" there, as HL and the label
    // ENTRY do. ENTRY and DUP come from the kernel's files, not from the source above.
    for (const Expected& e : std::vector<Expected>{{"colon", "FORTH", "A"}, {"constant", "FORTH", "K"},
                                                   {"variable", "FORTH", "V"}, {"create", "FORTH", "C"},
                                                   {"defer", "FORTH", "D"}, {"colon", "COMPILER", "CW"},
                                                   {"colon", "-", "HL"}, {"label", "-", "ENTRY"},
                                                   {"code", "FORTH", "DUP"}}) {
        char line[64];
        std::snprintf(line, sizeof line, "%04X %s %s %s\n", build.address(e.name), e.kind, e.vocabulary, e.name);
        EXPECT_NE(map.find(line), std::string::npos) << line;
    }
    // Every name with a header has it right before its address, where the
    // image's own search finds it.
    for (const MapEntry& entry : build.compiler.entries()) {
        // Names without a header cannot be found in the image, and the null word has its own test.
        if (!entry.vocabulary || entry.name.empty()) continue;
        SCOPED_TRACE(entry.name);
        // find() gives the newest word of a name, so this holds only while no name with a header
        // is defined twice in one vocabulary among the files compiled here.
        EXPECT_EQ(build.compiler.image().find(*entry.vocabulary, entry.name), entry.address);
        // The count byte lies before the code field by the length of the name and one more.
        // Equality with the bare length also shows that no word was left smudged.
        EXPECT_EQ(build.bytes(static_cast<std::uint16_t>(entry.address - entry.name.size() - 1), 1)[0],
                  entry.name.size());
    }
}

struct Refused {
    std::vector<const char*> files;  // t1.fth, t2.fth, ...
    // True for mistakes that come to light only when the build is ended, such as cells left on the
    // stack or a vector still 0.
    bool finish;
    std::string message;             // must appear in the error
};

TEST(CrossCompilerErrors, RefusedSources) {
    const std::string long_name(32, 'L');
    // Must outlive the table, which keeps only the pointer from c_str().
    const std::string long_definition = ": " + long_name + " ;";
    // Messages are fragments, with the location given where it matters. A second file, even an
    // empty one, shows that an open definition is blamed on the file that began it. In the U row
    // the 1 lies on the stack before ':' and DROP takes it, so the definition ends one cell short.
    // 200 bytes are too far for a jump whose limit is 127, and -32768 / -1 would be 32768, one
    // more than a signed cell holds. The ALLOT row brings HERE back to 100h and then goes one
    // below it.
    const std::vector<Refused> cases = {
        {{"1 2\nDUUP"}, false, "t1.fth:2: unknown word 'DUUP'"},
        {{long_definition.c_str()}, false, "t1.fth:1: the name '" + long_name + "' is longer than 31 characters"},
        {{"$200 HERE="}, false, ", not 0200"},
        {{": T 1\n2"}, false, "t1.fth:1: the definition of 'T' is not ended with ';'"},
        {{": T [ 1", "2"}, false, "t1.fth:1: the definition of 'T' is not ended with ';' (it was left with '[')"},
        {{": T IF ;"}, false, "t1.fth:1: ';' finds an unresolved IF, ELSE, WHILE or OF left in the definition of 'T'"},
        {{": T BEGIN ;"}, false, "';' finds an open BEGIN left"},
        {{": T THEN ;"}, false, "'THEN' expects an unresolved IF, ELSE, WHILE or OF but the definition of 'T' has none"},
        {{": T BEGIN THEN ;"}, false, "'THEN' expects an unresolved IF, ELSE, WHILE or OF but finds an open BEGIN"},
        {{": T IF NEXT ;"}, false, "'NEXT' expects an open FOR but finds an unresolved IF"},
        {{": T IF UNTIL ;"}, false, "'UNTIL' expects an open BEGIN"},
        {{": T [ 3 ] THENS ;"}, false, "'THENS' expects an unresolved IF, ELSE, WHILE or OF but the definition of 'T' has none"},
        {{"", "1 : U [ DROP ] ;"}, false, "t2.fth:1: the definition of 'U' took 1 cell(s)"},
        {{"DEFER D"}, true, "t1.fth:1: the deferred word 'D' still has vector 0 at the end of the build"},
        {{"CODE X AX END-CODE"}, false, "t1.fth:1: 'X' leaves a number on the stack at END-CODE"},
        {{"CODE X W-PTR END-CODE"}, false, "'X' ends with operands that no instruction word used"},
        {{"CODE X 0=, IF, END-CODE"}, false, "'X' leaves an unresolved IF, ELSE, or WHILE, on the stack"},
        {{"CODE X 0=, IF,\n200 ALLOT THEN, END-CODE"}, false, "t1.fth:2: THEN, jump out of range: the jump spans 200 bytes"},
        {{"CODE X BEGIN, THEN, END-CODE"}, false, "THEN, expects an unresolved IF, ELSE, or WHILE, but found an open BEGIN,"},
        {{"CODE X NXT,", ""}, false, "t1.fth:1: 'X' is not ended with END-CODE"},
        {{"CODE X NXT,\n: Y ;"}, false, "t1.fth:2: ':' inside 'X' begun at t1.fth:1, which is not ended with END-CODE"},
        {{"1 2"}, true, "at the end of the build 2 cell(s) are left on the stack: 0001 0002"},
        {{"W-PTR"}, true, "the assembler holds operands that no instruction word used"},
        {{"HEADLESS"}, true, "t1.fth:1: HEADLESS is not followed by a defining word"},
        {{"HEADLESS LABEL L"}, false, "HEADLESS before LABEL"},
        {{"EXIT"}, false, "t1.fth:1: 'EXIT' is a word of the image, which the cross-compiler cannot run"},
        {{"COMPILER : CW ; FORTH : T CW ;"}, false, "'CW' is a COMPILER word of the image"},
        {{"' DUP IS DROP"}, false, "'DROP' is not a deferred word"},
        {{"' DUP IS NOWHERE"}, false, "unknown word 'NOWHERE'"},
        {{"]"}, false, "']' without a definition left with '['"},
        {{": T (\n abc ) ;"}, false, "t1.fth:1: the text ending in ')' must begin on the line of the word that reads it"},
        {{": T LATER ;\n: LATER ;"}, false, "t1.fth:1: unknown word 'LATER'"},
        {{": T [ : U ;"}, false, "':' inside the definition of 'T' begun at t1.fth:1"},
        {{"DROP"}, false, "t1.fth:1: 'DROP': stack underflow"},
        {{"1 0 /"}, false, "'/' divides by zero"},
        {{"-32768 -1 /"}, false, "does not fit 16 bits"},
        {{"END-CODE"}, false, "END-CODE without CODE or LABEL"},
        {{"NULL-HEADER"}, false, "NULL-HEADER must come before every other header"},
        {{":"}, false, "':' needs a name, but the file ends"},
        {{": T ['] IF ;"}, false, "'[']' needs a FORTH word of the image, and 'IF' is none"},
        {{": T \\ DUP ;"}, false, "'\\' needs a COMPILER word of the image, and 'DUP' is none"},
        {{"1 ALLOT -2 ALLOT HERE $100 - NEGATE ALLOT -1 ALLOT"}, false, "below the start of the image"},
        {{"IF"}, false, "unknown word 'IF'"},
        {{"\\"}, false, "unknown word '\\'"},
        {{"$1G"}, false, "unknown word '$1G'"},
        {{": W ;  W"}, false, "'W' is a word of the image, which the cross-compiler cannot run; ' W gives its address"},
        {{"DEFER W  W"}, false, "'W' is a word of the image, which the cross-compiler cannot run"},
        {{"5 CONSTANT K  $E9 ' K C!  K"}, false, "'K' no longer has a constant's code field"},
        {{"VARIABLE V  $53 ' V C!  V"}, false, "'V' no longer jumps to DOVAR"},
        {{"EQU"}, false, "'EQU': stack underflow"},
        {{"5 EQU"}, false, "'EQU' needs a name, but the file ends"},
        {{"5 EQU DUP"}, false, "'DUP' is already a name"},
        {{"5 EQU Q  6 EQU Q"}, false, "'Q' is already a name"},
        {{"5 EQU Q  : Q ;"}, false, "'Q' is already a name made with EQU"},
        {{"5 EQU Q  LABEL Q END-CODE"}, false, "'Q' is already a name made with EQU"},
        {{"HEADLESS 5 EQU Q"}, false, "HEADLESS before EQU"},
        {{": T [ 5 EQU Q ] ;"}, false, "'EQU' inside the definition of 'T'"},
        {{"CODE T 5 EQU Q END-CODE"}, false, "'EQU' inside 'T'"},
        {{"$40 EQU SMUDGE-BIT"}, false, "'SMUDGE-BIT' is 0040h here, but the cross-compiler lays 0020h"},
        {{"$E0 EQU JMP-AX"}, false, "'JMP-AX' is 00E0h here, but the cross-compiler lays E0FFh"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.files.front());
        Build build;
        try {
            // The files are numbered from 1, so the messages can say t1.fth and t2.fth. The first
            // mistake throws, and the files after it are not compiled.
            for (std::size_t i = 0; i < c.files.size(); ++i)
                build.add(c.files[i], std::string("t").append(std::to_string(i + 1)).append(".fth"));
            if (c.finish) build.compiler.finish();
            // Reached only if nothing was thrown. The try block is written out, and not left to
            // EXPECT_THROW, because the text of the error is checked too.
            ADD_FAILURE() << "the build was not refused";
        } catch (const BuildError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// The build stores HERE and the thread heads in the cells that the source's
// constants H and CONTEXT name; without them it cannot end.
TEST(CrossCompilerErrors, TheEndNeedsTheNamedCells) {
    // The second row supplies H, so the search goes on to CONTEXT. In the third H exists but is a
    // variable, which does not count as the constant that is needed.
    for (const auto& [source, missing] : std::vector<std::pair<const char*, const char*>>{
             {"", "H"}, {"NULL-HEADER $14E CONSTANT H", "CONTEXT"}, {"NULL-HEADER VARIABLE H", "H"}}) {
        SCOPED_TRACE(source);
        CrossCompiler compiler;
        try {
            // DOVAR is made as an empty label because VARIABLE needs that runtime and no kernel
            // file is loaded here. Without it the third row would fail at VARIABLE and never reach
            // finish().
            compiler.compile_source("t.fth", std::string("LABEL DOVAR END-CODE ") + source);
            compiler.finish();
            ADD_FAILURE() << "the build was not refused";
        } catch (const BuildError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("there is no constant '") + missing + "'"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(CrossCompilerErrors, RuntimesMustBeDefinedBeforeUse) {
    for (const auto& [source, runtime] : std::vector<std::pair<const char*, const char*>>{
             {": T ;", "DOCOL"}, {"VARIABLE V", "DOVAR"}, {"CREATE C", "DOVAR"}}) {
        SCOPED_TRACE(source);
        // A bare compiler, because Build would load the kernel's files and with them the runtimes.
        // The error must come from the defining word itself, since finish() is not called.
        CrossCompiler compiler;
        try {
            compiler.compile_source("t.fth", source);
            ADD_FAILURE() << "the build was not refused";
        } catch (const BuildError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("the runtime '") + runtime + "' is not defined yet"),
                      std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace vorne::meta::testing
