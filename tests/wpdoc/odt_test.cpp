// The OpenDocument reader on small packages built here: what the styles
// resolve to, how text, white space and characters come through, what is
// dropped and named, and the refusals of what is no OpenDocument text.
// The documents are compared in the notation, which shows every code.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>
#include <zip.h>

#include "helpers.hpp"
#include "odt.hpp"
#include "run_tool.hpp"

namespace vorne::wp {
namespace {

using testing::read_bytes;
using testing::temp_folder;

constexpr const char* namespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\"";

// The common styles of the tests' documents: a body font, a chain of
// paragraph styles, and character styles as Writer names them.
const std::string styles_xml = std::string("<?xml version=\"1.0\"?>\n<office:document-styles") + namespaces +
                               R"(>
<office:font-face-decls>
 <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'"/>
 <style:font-face style:name="Courier" svg:font-family="Courier"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt"/>
 </style:default-style>
 <style:style style:name="Standard" style:family="paragraph"/>
 <style:style style:name="Quote" style:family="paragraph" style:parent-style-name="Standard">
  <style:text-properties fo:font-style="italic"/>
 </style:style>
 <style:style style:name="Loud_20_Quote" style:family="paragraph" style:parent-style-name="Quote">
  <style:text-properties fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Code" style:family="paragraph" style:parent-style-name="Standard">
  <style:text-properties style:font-name="Courier" fo:font-size="10pt"/>
 </style:style>
 <style:style style:name="Strong_20_Emphasis" style:family="text">
  <style:text-properties fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Remark" style:family="text">
  <style:text-properties fo:font-size="200%"/>
 </style:style>
</office:styles>
</office:document-styles>
)";

std::string content_xml(const std::string& automatic_styles, const std::string& body) {
    return std::string("<?xml version=\"1.0\"?>\n<office:document-content") + namespaces +
           ">\n<office:automatic-styles>" + automatic_styles +
           "</office:automatic-styles>\n<office:body><office:text>" + body +
           "</office:text></office:body></office:document-content>\n";
}

// A package of these parts, written by libzip.
std::string package(const std::vector<std::pair<std::string, std::string>>& parts) {
    static int count = 0;
    const auto path = temp_folder() / ("package" + std::to_string(++count) + ".odt");
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot make " + path.string());
    for (const auto& [name, bytes] : parts) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            throw std::runtime_error("cannot add " + name);
        }
    }
    if (zip_close(archive) < 0) throw std::runtime_error("cannot write " + path.string());
    return read_bytes(path);
}

const std::string text_mimetype = "application/vnd.oasis.opendocument.text";

std::string odt(const std::string& automatic_styles, const std::string& body) {
    return package({{"mimetype", text_mimetype}, {"styles.xml", styles_xml},
                    {"content.xml", content_xml(automatic_styles, body)}});
}

std::string notation_of(const OdtDocument& document) { return show_document(write_document(document.document)); }

// The body font of the common styles, font 0 of every document made here.
const std::string body_font = "`{define-font \"Liberation Serif\" 12}\n";

struct Case {
    const char* what;
    std::string automatic_styles, body, notation;
};

TEST(Odt, FormattingResolvedThroughTheStyles) {
    const Case cases[] = {
        {"a named character style", "",
         R"(<text:p text:style-name="Standard">1 <text:span text:style-name="Strong_20_Emphasis">2</text:span> 3</text:p>)",
         "1 `{bold}2`{/bold} 3\n"},
        {"paragraph styles and their parents; an automatic style unsets one",
         R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="normal"/></style:style>)",
         R"(<text:p text:style-name="Loud_20_Quote">4 <text:span text:style-name="T1">5</text:span></text:p><text:p>6</text:p>)",
         "`{italics}`{bold}4 `{/bold}5`{/italics}\n6\n"},
        {"an automatic style over a named one, nested spans",
         R"(<style:style style:name="T1" style:family="text" style:parent-style-name="Strong_20_Emphasis"><style:text-properties style:text-underline-style="solid"/></style:style>
            <style:style style:name="T2" style:family="text"><style:text-properties style:text-position="super 58%"/></style:style>)",
         R"(<text:p><text:span text:style-name="T1">A<text:span text:style-name="T2">B</text:span></text:span>C</text:p>)",
         "`{bold}`{underline}A`{superscript}B`{/superscript}`{/bold}`{/underline}C\n"},
        {"every attribute Writer shows",
         R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:font-style="oblique"/></style:style>
            <style:style style:name="T2" style:family="text"><style:text-properties style:text-underline-style="solid" style:text-underline-type="double"/></style:style>
            <style:style style:name="T3" style:family="text"><style:text-properties style:text-line-through-style="solid"/></style:style>
            <style:style style:name="T4" style:family="text"><style:text-properties style:text-outline="true"/></style:style>
            <style:style style:name="T5" style:family="text"><style:text-properties fo:text-shadow="1pt 1pt"/></style:style>
            <style:style style:name="T6" style:family="text"><style:text-properties fo:font-variant="small-caps"/></style:style>
            <style:style style:name="T7" style:family="text"><style:text-properties fo:color="#ff3333"/></style:style>
            <style:style style:name="T8" style:family="text"><style:text-properties style:text-position="-33% 58%"/></style:style>
            <style:style style:name="T9" style:family="text"><style:text-properties style:text-position="0% 100%" style:text-underline-style="none"/></style:style>)",
         R"(<text:p><text:span text:style-name="T1">i</text:span><text:span text:style-name="T2">d</text:span><text:span text:style-name="T3">s</text:span><text:span text:style-name="T4">o</text:span><text:span text:style-name="T5">h</text:span><text:span text:style-name="T6">c</text:span><text:span text:style-name="T7">r</text:span><text:span text:style-name="T8">b</text:span><text:span text:style-name="T9">n</text:span></text:p>)",
         "`{italics}i`{/italics}`{double-underline}d`{/double-underline}`{strikeout}s`{/strikeout}"
         "`{outline}o`{/outline}`{shadow}h`{/shadow}`{small-caps}c`{/small-caps}`{redline}r`{/redline}"
         "`{subscript}b`{/subscript}n\n"},
        {"twice the size is comment text, also across paragraphs; percentages of the size in force", "",
         R"(<text:p>1 <text:span text:style-name="Remark">( a</text:span></text:p><text:p><text:span text:style-name="Remark">b )</text:span> 2</text:p>)",
         "1 `(( a\nb )`) 2\n"},
    };
    for (const Case& c : cases) {
        const OdtDocument document = read_odt(odt(c.automatic_styles, c.body));
        EXPECT_EQ(notation_of(document), body_font + c.notation) << c.what;
        EXPECT_TRUE(document.dropped.empty()) << c.what;
    }
}

// The body font is font 0 and in force at the start; a change only where
// the font in force changes; sizes at the ratios Writer gives the size
// attributes are those attributes, in the same family only.
TEST(Odt, FontsAndSizes) {
    const std::string sizes =
        R"(<style:style style:name="L" style:family="text"><style:text-properties fo:font-size="14.3999996185303pt"/></style:style>
           <style:style style:name="V" style:family="text"><style:text-properties fo:font-size="18pt"/></style:style>
           <style:style style:name="S" style:family="text"><style:text-properties fo:font-size="9.5pt"/></style:style>
           <style:style style:name="F" style:family="text"><style:text-properties fo:font-size="7.2pt"/></style:style>
           <style:style style:name="C" style:family="text"><style:text-properties style:font-name="Courier"/></style:style>
           <style:style style:name="M" style:family="text"><style:text-properties fo:font-family="'DejaVu Sans Mono', monospace" fo:font-size="14.4pt"/></style:style>
           <style:style style:name="MX" style:family="text"><style:text-properties fo:font-family="'DejaVu Sans Mono', monospace" fo:font-size="28.8pt"/></style:style>
           <style:style style:name="CL" style:family="text"><style:text-properties style:font-name="Courier" fo:font-size="14.5pt"/></style:style>)";
    const OdtDocument document = read_odt(odt(sizes,
        R"(<text:p>a <text:span text:style-name="L">l</text:span><text:span text:style-name="V">v</text:span><text:span text:style-name="S">s</text:span><text:span text:style-name="F">f</text:span></text:p>)"
        R"(<text:p><text:span text:style-name="C">c</text:span> b <text:span text:style-name="M">m</text:span><text:span text:style-name="M">m</text:span></text:p>)"
        R"(<text:p text:style-name="Code">x <text:span text:style-name="L">L</text:span></text:p>)"
        // a font of the table with a size attribute on it, after a change
        // of family; a size within the slack of one in the table is that one
        R"(<text:p><text:span text:style-name="MX">m</text:span> <text:span text:style-name="CL">c</text:span></text:p>)"));
    EXPECT_EQ(notation_of(document),
              "`{define-font \"Liberation Serif\" 12}\n"
              "`{define-font \"Courier\" 12}\n"
              "`{define-font \"DejaVu Sans Mono\" 14.4}\n"
              "`{define-font \"Courier\" 10}\n"
              "`{define-font \"Courier\" 14.4}\n"
              "a `{large}l`{/large}`{very-large}v`{/very-large}`{small}s`{/small}`{fine}f`{/fine}\n"
              "`{font \"Courier\" 12}c`{font \"Liberation Serif\" 12} b `{font \"DejaVu Sans Mono\" 14.4}mm\n"
              "`{font \"Courier\" 10}x `{font \"Courier\" 14.4}L\n"
              "`{font \"DejaVu Sans Mono\" 14.4}`(m`)`{font \"Liberation Serif\" 12} `{font \"Courier\" 14.4}c\n");
    EXPECT_EQ(document.document.fonts.front(), (Font{false, "Liberation Serif", 120}));
}

// Text set wholly in another font than the default style's (as Writer's
// import of a document with its own fonts does) takes that font as the
// body font, leaving out text at twice the smallest size or more.
TEST(Odt, BodyFontOfTextInItsOwnFont) {
    const std::string styles =
        R"(<style:style style:name="P1" style:family="paragraph"><style:text-properties style:font-name="Courier" fo:font-size="24pt"/></style:style>
           <style:style style:name="P2" style:family="paragraph"><style:text-properties style:font-name="Courier" fo:font-size="12pt"/></style:style>)";
    const OdtDocument document = read_odt(odt(styles, R"(<text:p text:style-name="P1">note</text:p><text:p text:style-name="P2">1 .</text:p>)"));
    EXPECT_EQ(notation_of(document), "`{define-font \"Courier\" 12}\n`(note`)\n1 .\n");
}

TEST(Odt, WhiteSpaceBreaksAndCharacters) {
    const Case cases[] = {
        {"white space collapses; spaces, tabs and line breaks are written out", "",
         "<text:p>\n   a \n\t b<text:s text:c=\"3\"/>c<text:tab/>d<text:line-break/>e  </text:p>\n<text:p/>",
         "a b   c\td\ne \n\n"},
        {"a heading, a section, list items are paragraphs", "",
         "<text:h>H</text:h><text:section><text:p>S</text:p></text:section>",
         "H\nS\n"},
        {"typographic quotes, dashes and spaces in their plain forms; soft hyphen", "",
         "<text:p>.\xE2\x80\x9C hi\xE2\x80\x9D \xE2\x80\x98x\xE2\x80\x99 \xE2\x80\x93 \xE2\x80\xA6\xC2\xA0y \xC2\xAD</text:p>",
         ".\" hi\" 'x' - ... y `{soft-hyphen}\n"},
        {"markup in a span's text", "", "<text:p>1 &lt; 2 &amp; `{bold}</text:p>", "1 < 2 & ``{bold}\n"},
    };
    for (const Case& c : cases) {
        const OdtDocument document = read_odt(odt(c.automatic_styles, c.body));
        EXPECT_EQ(notation_of(document), body_font + c.notation) << c.what;
        EXPECT_TRUE(document.dropped.empty()) << c.what;
    }
}

// What the system cannot see goes, each kind named once, and the text
// around it stays.
TEST(Odt, WhatTheSystemCannotSeeIsDroppedAndNamed) {
    const std::string styles =
        R"(<style:style style:name="Blue" style:family="text"><style:text-properties fo:color="#0000ff"/></style:style>
           <style:style style:name="Marked" style:family="text"><style:text-properties fo:background-color="#ffff00"/></style:style>)";
    const std::string body =
        R"(<text:p>1 <text:span text:style-name="Blue">2</text:span> <text:span text:style-name="Marked">3</text:span></text:p>)"
        R"(<table:table><table:table-row><table:table-cell><text:p>cell</text:p></table:table-cell></table:table-row></table:table>)"
        R"(<text:p>4<text:note><text:note-body><text:p>note</text:p></text:note-body></text:note> <draw:frame><draw:image xlink:href="a.png"/></draw:frame>5</text:p>)"
        R"(<text:list><text:list-item><text:p>6 <text:a xlink:href="http://x">link</text:a> caf&#xE9; &#x3B1;&#xE9;</text:p></text:list-item></text:list>)";
    std::string styles_with_footer = styles_xml;
    styles_with_footer.insert(styles_with_footer.find("</office:document-styles>"),
                              "<office:master-styles><style:master-page style:name=\"Standard\">"
                              "<style:footer><text:p>page</text:p></style:footer></style:master-page>"
                              "</office:master-styles>\n");
    const OdtDocument document = read_odt(package({{"mimetype", text_mimetype}, {"styles.xml", styles_with_footer},
                                                   {"content.xml", content_xml(styles, body)}}));
    EXPECT_EQ(notation_of(document), body_font + "1 2 3\n4 5\n6 link caf \n");
    EXPECT_EQ(document.dropped,
              (std::vector<std::string>{"colours", "tables", "footnotes and endnotes", "pictures and drawings",
                                        "list bullets and numbers", "link targets (their text is kept)",
                                        "headers and footers", "characters outside ASCII (\xC3\xA9 \xCE\xB1)"}));
}

// A colour behind the text stays when a span inside sets the text's own
// colour to black; red text is redline and no colour that is lost.
TEST(Odt, ColoursOfTextAndBehindItAreApart) {
    const std::string styles =
        R"(<style:style style:name="Marked" style:family="text"><style:text-properties fo:background-color="#ffff00"/></style:style>
           <style:style style:name="Black" style:family="text"><style:text-properties fo:color="#000000"/></style:style>
           <style:style style:name="Red" style:family="text"><style:text-properties fo:color="#ff0000"/></style:style>)";
    EXPECT_EQ(read_odt(odt(styles, R"(<text:p><text:span text:style-name="Marked"><text:span text:style-name="Black">x</text:span></text:span></text:p>)")).dropped,
              std::vector<std::string>{"colours"});
    const OdtDocument red = read_odt(odt(styles, R"(<text:p><text:span text:style-name="Red">x</text:span></text:p>)"));
    EXPECT_TRUE(red.dropped.empty());
    EXPECT_EQ(notation_of(red), body_font + "`{redline}x`{/redline}\n");
}

// Whatever is wrong with the file, the message says what, and nothing else
// is thrown.
TEST(Odt, MalformedInputIsRefusedWithAMessage) {
    const std::string content = content_xml("", "<text:p>1</text:p>");
    std::string bomb_content = content_xml("", "<text:p>" + std::string(odt_part_limit, ' ') + "</text:p>");
    std::string spaces;
    for (int i = 0; i < 20000; ++i) spaces += "<text:s text:c=\"1000\"/>";
    std::string nested;
    for (int i = 0; i < 5000; ++i) nested += "<text:span>";
    for (int i = 0; i < 5000; ++i) nested += "</text:span>";
    const std::pair<std::string, std::string> cases[] = {
        {std::string("PK\x03\x04", 4) + "not really a zip", "not a readable zip file"},
        {package({{"content.xml", content}}), "without a mimetype"},
        {package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}}),
         "an OpenDocument spreadsheet, not a text document"},
        {package({{"mimetype", "application/epub+zip"}}), "not an OpenDocument text"},
        {package({{"mimetype", text_mimetype}, {"styles.xml", styles_xml}}), "without its content (no content.xml)"},
        {package({{"mimetype", text_mimetype}, {"content.xml", content.substr(0, content.size() - 30)}}),
         "content.xml:4: broken XML"},
        {package({{"mimetype", text_mimetype}, {"content.xml", content}, {"styles.xml", "<a><b></a>"}}),
         "styles.xml:1: broken XML"},
        {package({{"mimetype", text_mimetype}, {"content.xml", "<x/>"}}), "no text body"},
        {package({{"mimetype", text_mimetype}, {"content.xml", bomb_content}}), "unpacks to more than 64 MB"},
        {package({{"mimetype", text_mimetype}, {"content.xml", content_xml("", "<text:p>" + spaces + "</text:p>")}}),
         "makes a text of more than 16 MB"},
        {package({{"mimetype", text_mimetype}, {"content.xml", content_xml("", "<text:p>" + nested + "</text:p>")}}),
         "content.xml:4: broken XML: Excessive depth"},
        {std::string("PK\x03\x04", 4) + std::string(odt_file_limit, '\0'), "is larger than 64 MB"},
    };
    for (const auto& [bytes, message] : cases) {
        ASSERT_TRUE(looks_like_zip(bytes));
        try {
            read_odt(bytes);
            ADD_FAILURE() << "accepted; expected: " << message;
        } catch (const OdtError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

// Packages and XML damaged at random: each is read or refused with a
// message, never anything worse (the sanitizer build runs this too).
TEST(Odt, DamagedPackagesAreReadOrRefused) {
    const std::string content = content_xml(
        R"(<style:style style:name="T1" style:family="text" style:parent-style-name="T1"><style:text-properties fo:font-size="200%" fo:font-weight="bold"/></style:style>)",
        R"(<text:p text:style-name="Loud_20_Quote">1 <text:span text:style-name="T1">2<text:s text:c="3"/>3</text:span><text:tab/>4</text:p>)"
        R"(<text:list><text:list-item><text:p>5<text:line-break/>6 <text:span text:style-name="Remark">7</text:span></text:p></text:list-item></text:list>)");
    const std::string whole = package({{"mimetype", text_mimetype}, {"styles.xml", styles_xml}, {"content.xml", content}});
    std::mt19937 random(27);
    int read = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = whole, xml = content;
        const bool damage_xml = round % 2 == 0;
        std::string& target = damage_xml ? xml : bytes;
        for (int k = 0; k < 1 + round % 4; ++k) {
            target[random() % target.size()] = char(random() % 256);
        }
        if (damage_xml) bytes = package({{"mimetype", text_mimetype}, {"styles.xml", styles_xml}, {"content.xml", xml}});
        try {
            read_odt(bytes);
            ++read;
        } catch (const OdtError&) {
            ++refused;
        }
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

struct CommandRun {
    int status;
    std::string out, err;
};

CommandRun vorne_wp(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VORNE_WP);
    const vorne::test::ToolRun ran = vorne::test::run_tool(arguments);
    return {ran.status, ran.output, ran.errors};
}

// make and show take an OpenDocument text by its content, whatever its
// name, and say once what they dropped; textconv shows it for git diff
// without a word on stderr; a broken one is refused with status 1.
TEST(Odt, TheCommand) {
    const auto in = testing::write_temp("program.txt", odt("", "<text:p>1 <text:span text:style-name=\"Strong_20_Emphasis\">2</text:span> .</text:p>"
                                                          "<table:table/>"));
    const auto out = in.parent_path() / "PROGRAM.WP";
    const CommandRun made = vorne_wp({"make", in.string(), out.string()});
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.err, "vorne-wp: " + in.string() + ": dropped what the system cannot see: tables\n");
    const std::string notation = body_font + "1 `{bold}2`{/bold} .\n";
    EXPECT_EQ(vorne_wp({"show", out.string()}).out, notation);
    const CommandRun shown = vorne_wp({"show", in.string()});
    EXPECT_EQ(shown.out, notation);
    EXPECT_EQ(shown.err, made.err);
    const CommandRun diffed = vorne_wp({"textconv", in.string()});
    EXPECT_EQ(diffed.status, 0);
    EXPECT_EQ(diffed.out, notation);
    EXPECT_EQ(diffed.err, "");

    // A zip far too large to be a program is refused before it is read.
    const auto huge = testing::write_temp("huge.odt", std::string("PK\x03\x04", 4));
    std::filesystem::resize_file(huge, std::uintmax_t(4) << 30);
    const CommandRun too_large = vorne_wp({"make", huge.string(), out.string()});
    EXPECT_EQ(too_large.status, 1);
    EXPECT_EQ(too_large.err, "vorne-wp: " + huge.string() + ": is larger than 64 MB, more than a program can be\n");
    std::filesystem::remove(huge);

    const auto broken = testing::write_temp("broken.odt", package({{"mimetype", text_mimetype}, {"content.xml", "<a>"}}));
    for (const char* verb : {"make", "show"}) {
        std::vector<std::string> arguments = {verb, broken.string()};
        if (verb[0] == 'm') arguments.push_back(out.string());
        const CommandRun refused = vorne_wp(arguments);
        EXPECT_EQ(refused.status, 1) << verb;
        EXPECT_EQ(refused.err.rfind("vorne-wp: " + broken.string() + ": content.xml:1: broken XML: ", 0), 0u) << refused.err;
    }
}

}  // namespace
}  // namespace vorne::wp
