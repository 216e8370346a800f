// The written form of keys and values: the exact text, and that TOML reads it
// back as the same key or value.
#include "toml/write.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "toml/document.hpp"

namespace zt::toml {
namespace {

TEST(TomlWrite, WritesValuesThatReadBackAsThemselves) {
    Table inner;
    inner.set("a b", std::int64_t{1});
    inner.set("n", Table{});
    const struct {
        Value value;
        const char* text;
    } cases[] = {
        {Value("plain"), "\"plain\""},
        {Value("say \"hi\"\n\ttab \x01 \x7F"), "\"say \\\"hi\\\"\\n\\ttab \\u0001 \\u007F\""},
        {Value("C:\\Users\\me\\.codex"), "'C:\\Users\\me\\.codex'"},
        {Value("C:\\it's"), "\"C:\\\\it's\""},
        {Value("C:\\tab\there"), "\"C:\\\\tab\\there\""},
        {Value("bad \xFF byte"), "\"bad \xEF\xBF\xBD byte\""},
        {Value("中文"), "\"中文\""},
        {Value(std::int64_t{-42}), "-42"},
        {Value(1.0), "1.0"},
        {Value(0.1), "0.1"},
        {Value(-0.0), "-0.0"},
        {Value(1e300), "1e+300"},
        {Value(std::numeric_limits<double>::infinity()), "inf"},
        {Value(-std::numeric_limits<double>::infinity()), "-inf"},
        {Value(std::nan("")), "nan"},
        {Value(false), "false"},
        {Value(OffsetDateTime{{1979, 5, 27}, {7, 32, 0, 0}, 0}), "1979-05-27T07:32:00Z"},
        {Value(OffsetDateTime{{1979, 5, 27}, {7, 32, 0, 120000000}, -450}), "1979-05-27T07:32:00.12-07:30"},
        {Value(LocalDateTime{{2000, 1, 2}, {3, 4, 5, 6}}), "2000-01-02T03:04:05.000000006"},
        {Value(Date{999, 12, 31}), "0999-12-31"},
        {Value(Time{23, 59, 60, 0}), "23:59:60"},
        {Value(Array{Value(std::int64_t{1}), Value("x"), Value(Array{})}), "[1, \"x\", []]"},
        {Value(inner), "{ \"a b\" = 1, n = {} }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(write_value(c.value), c.text);
        // No line break is appended; the parser accepts a last line without one.
        const auto doc = Document::parse("v = " + write_value(c.value));
        ASSERT_TRUE(doc.has_value()) << doc.error().describe();
        // The \xFF case is written with U+FFFD in its place, so it reads back as different text;
        // the loop skips only its equality check.
        if (c.value.as_string() != nullptr && c.value.as_string()->find('\xFF') != std::string::npos)
            continue;  // not UTF-8: cannot read back as itself
        EXPECT_TRUE(doc->root().members().front().value == c.value);
    }
}

// A key is written bare only when it is a non-empty run of ASCII letters, digits, "-" and "_".
// Every other key is quoted, including the empty key, one with a dot, one with a space, one with
// non-ASCII letters, and one with a quote, which is escaped inside the quotes.
TEST(TomlWrite, WritesKeysBareWhenTheyMayBe) {
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"model_providers", "model_providers"},
        {"A-9_z", "A-9_z"},
        {"", "\"\""},
        {"a.b", "\"a.b\""},
        {"with space", "\"with space\""},
        {"ключ", "\"ключ\""},
        {"q\"uote", "\"q\\\"uote\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(write_key(c.key), c.text);
        // Reading the written key back must give the same single key; for example, the quoted
        // "a.b" must not split into a dotted pair.
        const auto doc = Document::parse(write_key(c.key) + " = 1");
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(doc->root().members().front().key, c.key);
    }
}

}  // namespace
}  // namespace zt::toml
