// Reading TOML: the faults the parser names and where, the decoded values of
// each type, the kinds of tables, the depth limit and byte-exact rendering.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "toml/document.hpp"

namespace zt::toml {
namespace {

// Each case pairs an invalid text with the exact reason and the 1-based line and column the parser
// must report. Columns count characters, not bytes: in "\"ключ\" = ?" the quote is column 1, the
// four Cyrillic letters are columns 2 to 5, and the ? lands on column 10, although it is byte 14.
// In "x = { y = { z = 1 }, y.w = 2 }" the reported column 22 is where y.w begins, not where the
// inline table opened.
TEST(TomlParser, NamesTheFaultAndItsPlace) {
    // line and column point at the character that starts the fault. For "s = \"bad \\q escape\""
    // that is the backslash of \q at column 10, and for "a = { b = 1,\n c = 2 }" it is the line
    // break itself at column 13.
    const struct {
        std::string text;
        std::size_t line;
        std::size_t column;
        const char* reason;
    } cases[] = {
        {"a = 1\na = 2\n", 2, 1, "key a is already defined"},
        {"[t]\nx = 1\n[t]\n", 3, 2, "table [t] is already defined"},
        {"a = { b = 1 }\n[a.c]\n", 2, 2, "inline table a cannot be extended"},
        {"[a.b]\n[a]\nb.c = 1\n", 3, 1, "table a.b cannot be extended with dotted keys"},
        {"a = []\n[[a]]\n", 2, 3, "key a is already defined and is not an array of tables"},
        {"s = \"bad \\q escape\"\n", 1, 10, "invalid escape sequence"},
        {"s = \"\\uD800\"\n", 1, 6, "Unicode escape that is not a Unicode scalar value"},
        {"s = \"open\n", 1, 5, "unterminated string"},
        {"d = 2023-02-29\n", 1, 5, "date out of range"},
        {"t = 24:00:00\n", 1, 5, "time out of range"},
        {"t = 07:32\n", 1, 5, "invalid time (TOML 1.0 requires seconds)"},
        {"n = 012\n", 1, 5, "leading zeros are not allowed"},
        {"n = 9223372036854775808\n", 1, 5, "integer does not fit in 64 bits"},
        {"n = 1e400\n", 1, 5, "float does not fit in 64 bits"},
        {"n = 1__0\n", 1, 5, "invalid number"},
        {"a = 1 b = 2\n", 1, 7, "expected the end of the line"},
        {"a = [1, 2\n", 1, 5, "unterminated array"},
        {"a = { b = 1,\n c = 2 }\n", 1, 13, "a line break inside an inline table (it must stay on one line)"},
        {"a = { b = 1, }\n", 1, 14, "expected a key in an inline table"},
        {"[t]\nx = 1\nx = 2\n", 3, 1, "key t.x is already defined"},
        {"x = { y = { z = 1 }, y.w = 2 }\n", 1, 22, "inline table y cannot be extended with dotted keys"},
        {"a = \n", 1, 5, "expected a value"},
        {"= 1\n", 1, 1, "expected a key"},
        {"a = 1\r", 1, 6, "carriage return without a line feed"},
        {"# \x01\n", 1, 3, "control character in a comment"},
        {"s = \"\xFF\"\n", 1, 6, "invalid UTF-8"},
        {"\"ключ\" = ?\n", 1, 10, "invalid value"},
        {"s = '''\n'''''''\n", 2, 1, "too many quotes at the end of a multi-line string"},
        {"s = \"\"\"a \\  b\"\"\"\n", 1, 10,
         "a line-ending backslash must be followed only by blanks before the line break"},
    };
    // Every case is checked four ways: the reason, the line, the column, and describe(), which
    // joins them as "line L, column C: reason".
    for (const auto& c : cases) {
        // SCOPED_TRACE attaches the input text to any failure, so a failing row of the table can
        // be identified.
        SCOPED_TRACE(c.text);
        const auto doc = Document::parse(c.text);
        // The checks below read error(), so they only make sense once the parse has failed; an
        // ASSERT here ends the whole test at the first text that wrongly parses.
        ASSERT_FALSE(doc.has_value());
        EXPECT_EQ(doc.error().reason, c.reason);
        EXPECT_EQ(doc.error().line, c.line);
        EXPECT_EQ(doc.error().column, c.column);
        EXPECT_EQ(doc.error().describe(), "line " + std::to_string(c.line) + ", column " + std::to_string(c.column) +
                                              ": " + c.reason);
    }
}

// Returns the first member of the root table. It needs at least one member to exist, which holds
// here because every caller parses text that starts with "v = ".
const Value& only(const Document& doc) { return doc.root().members().front().value; }

// Each case text is parsed as the value in "v = <text>\n". Multi-line strings drop the line break
// right after the opening delimiter and turn CRLF into LF. Extra quotes before the closing
// delimiter stay in the content: four closing quotes leave one quote. Fractional seconds keep only
// nanoseconds, so .123456789123 becomes 123456789. An offset of -07:00 is stored as -420 minutes.
// A lowercase z or t is accepted, and so is a 60th second. 1e-400 underflows to 0.0, while 1e400
// is refused in the table above.
TEST(TomlParser, DecodesEachKindOfValue) {
    const struct {
        std::string text;  // after "v = "
        Value expected;
    } cases[] = {
        {"\"tab\\tquote\\\" \\u00E9 \\U0001F600\"", Value("tab\tquote\" \xC3\xA9 \xF0\x9F\x98\x80")},
        {"'C:\\Users\\me'", Value("C:\\Users\\me")},
        {"\"\"\"\nfirst\\\n    second\"\"\"", Value("firstsecond")},
        {"\"\"\"\r\nline\r\nnext\"\"\"\"", Value("line\nnext\"")},
        {"'''\n 'quoted' ''''", Value(" 'quoted' '")},
        {"+17", Value(std::int64_t{17})},
        {"-9_223_372_036_854_775_808", Value(std::numeric_limits<std::int64_t>::min())},
        {"0xDEAD_beef", Value(std::int64_t{0xDEADBEEF})},
        {"0o755", Value(std::int64_t{0755})},
        {"0b1010", Value(std::int64_t{10})},
        {"6.626e-34", Value(6.626e-34)},
        {"-1_000.5E+2", Value(-100050.0)},
        {"-inf", Value(-std::numeric_limits<double>::infinity())},
        {"nan", Value(std::nan(""))},
        {"1e-400", Value(0.0)},
        {"true", Value(true)},
        {"1979-05-27T07:32:00.123456789123-07:00",
         Value(OffsetDateTime{{1979, 5, 27}, {7, 32, 0, 123456789}, -420})},
        {"1979-05-27 07:32:00z", Value(OffsetDateTime{{1979, 5, 27}, {7, 32, 0, 0}, 0})},
        {"2024-02-29t23:59:60.5", Value(LocalDateTime{{2024, 2, 29}, {23, 59, 60, 500000000}})},
        {"0001-01-01", Value(Date{1, 1, 1})},
        {"00:00:00.000001", Value(Time{0, 0, 0, 1000})},
        {"[ 1, 'a', [], { x = 1 }, ]",
         Value(Array{Value(std::int64_t{1}), Value("a"), Value(Array{}), Value([] {
                         // The expected inline table { x = 1 } is built in an immediately invoked
                         // lambda so that it can sit inside the Array initializer.
                         Table t;
                         t.set("x", std::int64_t{1});
                         return t;
                     }())})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A trailing newline is added so that the value ends its line as a key/value pair does.
        const auto doc = Document::parse("v = " + c.text + "\n");
        ASSERT_TRUE(doc.has_value()) << doc.error().describe();
        // The types are compared first, so a mismatch is reported as a type difference rather than
        // only as a false equality. The equality on the next line treats NaN as equal to NaN,
        // which the "nan" case relies on.
        EXPECT_EQ(only(*doc).type(), c.expected.type());
        EXPECT_TRUE(only(*doc) == c.expected);
    }
}

// as_string, as_integer, as_float and as_table each return a pointer that is null when the value
// holds another type, and find returns null for an absent key. That is why the null checks here
// compare against nullptr rather than throwing.
TEST(TomlParser, TypedAccessAnswersOnlyForTheRightType) {
    const auto doc = Document::parse("s = 'x'\ni = 1\n");
    ASSERT_TRUE(doc.has_value());
    const Value& s = *doc->root().find("s");
    EXPECT_EQ(*s.as_string(), "x");
    EXPECT_EQ(s.as_integer(), nullptr);
    EXPECT_EQ(s.as_table(), nullptr);
    EXPECT_EQ(*doc->root().find("i")->as_integer(), 1);
    EXPECT_EQ(doc->root().find("i")->as_float(), nullptr);
    EXPECT_EQ(doc->root().find("missing"), nullptr);
}

// Each table records how it was created. d comes from a dotted key, i is written inline, a exists
// only because the header [a.b] needs it, and each [[p.q]] element is an array element. late is
// first created implicitly by [late.x], then defined by [late], which is allowed and gives it the
// Standard kind.
TEST(TomlParser, TellsHowEachTableCameToBe) {
    const auto doc = Document::parse(
        "d.e = 1\n"
        "i = { j = {} }\n"
        "[a.b]\n"
        "[[p.q]]\n"
        "[[p.q]]\n"
        "[late.x]\n"
        "[late]\n");
    ASSERT_TRUE(doc.has_value()) << doc.error().describe();
    const Table& root = doc->root();
    EXPECT_EQ(root.kind(), TableKind::Root);
    EXPECT_EQ(root.find("d")->as_table()->kind(), TableKind::Dotted);
    EXPECT_EQ(root.find("i")->as_table()->kind(), TableKind::Inline);
    EXPECT_EQ(root.find("a")->as_table()->kind(), TableKind::Implicit);
    EXPECT_EQ(root.find("a")->as_table()->find("b")->as_table()->kind(), TableKind::Standard);
    EXPECT_EQ(root.find("late")->as_table()->kind(), TableKind::Standard);

    const Value& q = *root.find("p")->as_table()->find("q");
    ASSERT_TRUE(q.is_array_of_tables());
    ASSERT_EQ(q.as_array()->size(), 2u);
    EXPECT_EQ((*q.as_array())[1].as_table()->kind(), TableKind::ArrayElement);
    // A plain array value is not an array of tables, even though it lives beside one in the same
    // root.
    EXPECT_FALSE(root.find("i")->is_array_of_tables());

    // Order of definition, not of the alphabet.
    std::string keys;
    for (const auto& member : root.members())
        keys += member.key + " ";
    // late comes last because its member was added when [late.x] first created it; the later
    // [late] header does not move it.
    EXPECT_EQ(keys, "d i a p late ");
}

// Every input nests 100000 levels: arrays, inline tables, and dotted keys both in a key/value line
// and in a table header. The inline-table text is never closed, so the depth fault has to be
// raised before the parser reaches the missing braces. Each failure must name the 256-level limit,
// and the test finishing at all shows that the stack was not used up.
TEST(TomlParser, RefusesNestingDeeperThanTheLimitWithoutExhaustingTheStack) {
    const std::string deep_array = "a = " + std::string(100000, '[') + std::string(100000, ']') + "\n";
    std::string deep_inline = "a = ";
    for (int k = 0; k < 100000; ++k)
        deep_inline += "{b=";
    std::string deep_key;
    for (int k = 0; k < 100000; ++k)
        deep_key += "k.";
    for (const std::string& text : {deep_array, deep_inline, deep_key + "k = 1\n", "[" + deep_key + "k]\n"}) {
        const auto doc = Document::parse(text);
        ASSERT_FALSE(doc.has_value());
        EXPECT_NE(doc.error().reason.find("deeper than 256 levels"), std::string::npos) << doc.error().reason;
    }
    // 255 nested arrays are still inside the limit and parse.
    const std::string at_limit = "a = " + std::string(255, '[') + std::string(255, ']') + "\n";
    EXPECT_TRUE(Document::parse(at_limit).has_value());
}

// render() must give back the input byte for byte. That covers an empty text, a lone byte-order
// mark, blanks only, a comment with no line break, CRLF line ends, spaces inside a dotted table
// header, tabs around "=", blank lines inside an array, and a last line with no line break.
TEST(TomlParser, RendersEveryByteBack) {
    const std::string texts[] = {
        "",
        "\xEF\xBB\xBF",
        "   \t",
        "# only a comment",
        "\xEF\xBB\xBF" "a = 1\r\n\r\n  [ t . 'u' ]   # c\r\n\tk\t=\t\"v\"\t# d\r\n",
        "x = [\n  1,  # one\n\n  2\n]  \n[[arr]]\n[[arr]]\n",
        "s = \"\"\"\n  text \\\n  more\"\"\"\nno_final_break = true",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto doc = Document::parse(text);
        ASSERT_TRUE(doc.has_value()) << doc.error().describe();
        EXPECT_EQ(doc->render(), text);
    }
}

}  // namespace
}  // namespace zt::toml
