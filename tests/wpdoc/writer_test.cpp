// The bytes make lays down, read straight from the file: header, index
// blocks, the font table and name pool where the system's reader takes
// them, and the codes of the text.
#include <gtest/gtest.h>

#include "helpers.hpp"

namespace vorne::wp {
namespace {

using namespace std::string_literals;
using testing::make;
using testing::text_offset;

unsigned u16(const std::string& b, std::size_t at) { return (unsigned char)b[at] | (unsigned char)b[at + 1] << 8; }
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | std::uint32_t(u16(b, at + 2)) << 16; }

struct Entry {
    unsigned type;
    std::uint32_t length, offset;
};

// Every entry of the index chain, as the system walks it.
std::vector<Entry> index_entries(const std::string& doc) {
    std::vector<Entry> entries;
    for (std::size_t block = 16; block != 0; block = u32(doc, block + 6)) {
        EXPECT_EQ(u16(doc, block), 0xFFFBu);
        EXPECT_EQ(u16(doc, block + 2), 5u);
        EXPECT_EQ(u16(doc, block + 4), 50u);
        for (std::size_t i = 1; i < 5; ++i) {
            const std::size_t item = block + 10 * i;
            entries.push_back({u16(doc, item), u32(doc, item + 2), u32(doc, item + 6)});
        }
    }
    return entries;
}

const Entry* find_entry(const std::vector<Entry>& entries, unsigned type) {
    const Entry* found = nullptr;
    for (const Entry& e : entries) {
        if (e.type == type && e.length > 0) found = &e;
    }
    return found;
}

TEST(Writer, HeaderOfEachVersion) {
    for (const auto& [notation, minor] : {std::pair{"", 1}, {"`{wp 5.0}\n", 0}, {"`{wp 5.1}\n", 1}}) {
        const std::string doc = make(notation);
        EXPECT_EQ(doc.substr(0, 4), std::string("\xFFWPC", 4));
        EXPECT_EQ(doc[8], 1);
        EXPECT_EQ(doc[9], 10);
        EXPECT_EQ(doc[10], 0);
        EXPECT_EQ(doc[11], minor);
        EXPECT_EQ(u16(doc, 12), 0u);
        EXPECT_EQ(text_offset(doc), doc.size()) << "an empty text ends the file";
    }
}

// A font table record: name offset at 18; the size in tenths of a point at
// 28 (5.0 layout) or 25 (5.1 layout) and in fiftieths at 22 or 47.
TEST(Writer, FontTableAndNamePool) {
    struct Case {
        std::string head;
        unsigned type;
        std::size_t tenths_at, fiftieths_at;
    };
    for (const Case& c : {Case{"`{wp 5.0}\n", 2, 28, 22}, Case{"", 15, 25, 47}}) {
        const std::string doc = make(c.head + "`{define-font \"Courier\" 12}\n`{empty-font}\n`{define-font \"Helvetica\" 10.5}\n");
        const auto entries = index_entries(doc);
        const Entry* table = find_entry(entries, c.type);
        const Entry* pool = find_entry(entries, 7);
        ASSERT_TRUE(table && pool);
        ASSERT_EQ(table->length, 3u * 86);
        EXPECT_EQ(doc.substr(pool->offset, pool->length), std::string("Courier\0Helvetica\0", 18));
        const std::size_t first = table->offset, empty = first + 86, third = first + 172;
        EXPECT_EQ(u16(doc, first), 0u);
        EXPECT_EQ(u16(doc, first + 18), 0u);
        EXPECT_EQ(u16(doc, first + c.tenths_at), 120u);
        EXPECT_EQ(u16(doc, first + c.fiftieths_at), 600u);
        EXPECT_EQ(u16(doc, empty), 0xFFFFu);
        EXPECT_EQ(u16(doc, third + 18), 8u);
        EXPECT_EQ(u16(doc, third + c.tenths_at), 105u);
    }
}

TEST(Writer, PacketsBeyondFourChainIndexBlocks) {
    std::string notation = "`{initial}`(\n";
    for (int i = 0; i < 6; ++i) notation += "`{packet " + std::to_string(20 + i) + " 0" + std::to_string(i) + "}\n";
    const std::string doc = make(notation + "`{font \"F\" 10}text");
    const auto entries = index_entries(doc);
    ASSERT_EQ(entries.size(), 12u) << "three blocks";
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(entries[std::size_t(i)].type, 20u + unsigned(i));
        EXPECT_EQ(doc[entries[std::size_t(i)].offset], char(i));
    }
    const Entry* initial = find_entry(entries, 3);
    ASSERT_TRUE(initial);
    EXPECT_EQ(doc.substr(initial->offset, initial->length), "\xC3\x00\xC3"s);
    EXPECT_EQ(doc.substr(text_offset(doc)).substr(39), "text");
}

struct CodeCase {
    std::string notation;
    std::string bytes;
};

const CodeCase codes[] = {
    {"a`(b`)c", "a\xC3\x00\xC3" "b\xC4\x00\xC4" "c"s},
    {"`{bold}`{/small-caps}", "\xC3\x0C\xC3\xC4\x0F\xC4"s},
    {"`{attr 16}", "\xC3\x10\xC3"s},
    {"\t", "\xC1" + std::string(7, '\0') + "\xC1"},
    {"x\ny", "x\ny"},
    {"``", "`"},
    {"`{soft-return}\n`{soft-page}`{hard-page}`{hard-return-soft-page}", "\x0D\x0B\x0C\x8C"s},
    {"`{hyphen}`{soft-hyphen}`{hard-space}", "\xA9\xAC\xA0"s},
    {"`{fix C0}", "\xC0\0\0\xC0"s},
    {"`{fix C7}", "\xC7" + std::string(5, '\0') + "\xC7"},
    {"`{var D2 05 2}", "\xD2\x05\x06\x00\x00\x00\x06\x00\x05\xD2"s},
    {"`{x 00 FF}", "\x00\xFF"s},
};

TEST(Writer, CodesOfTheText) {
    for (const CodeCase& c : codes) {
        const std::string doc = make(c.notation);
        EXPECT_EQ(doc.substr(text_offset(doc)), c.bytes) << c.notation;
    }
}

// 5.0 writes a font change in 36 bytes and 5.1 in 39; the number is at 29.
TEST(Writer, FontChangeOfEachVersion) {
    for (const auto& [head, length] : {std::pair{"`{wp 5.0}\n", 36u}, {"", 39u}}) {
        const std::string doc = make(std::string(head) + "`{font \"A\" 10}`{font \"B\" 12}`{font 200}");
        const std::string text = doc.substr(text_offset(doc));
        ASSERT_EQ(text.size(), 3 * length);
        for (unsigned i = 0; i < 3; ++i) {
            const std::string code = text.substr(i * length, length);
            EXPECT_EQ(code.substr(0, 2), "\xD1\x01"s);
            EXPECT_EQ(u16(code, 2), length - 4);
            EXPECT_EQ(u16(code, length - 4), length - 4);
            EXPECT_EQ(code.substr(length - 2), "\x01\xD1"s);
            EXPECT_EQ((unsigned char)code[29], i == 2 ? 200u : i);
            // 5.1 also says the size, in fiftieths of a point, at 32 (0
            // for a number the table does not hold); 5.0 has no room.
            const unsigned fiftieths[] = {500, 600, 0};
            if (length == 39) {
                EXPECT_EQ(u16(code, 32), fiftieths[i]);
            }
        }
    }
}

}  // namespace
}  // namespace vorne::wp
