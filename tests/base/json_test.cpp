/*
 * Checks the strict JSON reader and the three writers. The reader must refuse each listed text
 * with the matching JsonFailure kind. It must accept one value followed by whitespace and nesting
 * up to depth 127. It must keep unsigned, signed and floating numbers as distinct kinds. The
 * pretty, compact and ordered outputs lay out object members sorted by key, and parsed values are
 * fed straight into the writers.
 */
#include "base/json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zt {
namespace {

// Builds n opening brackets followed by n closing ones, so nested(2) is "[[]]", an array nested n
// deep; 128 is refused as TooDeep and 127 still parses.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(StrictJson, RefusesWhatTheProgramMustNotRead) {
    struct Case {
        std::string text;
        JsonFailure failure;
    };
    const Case cases[] = {
        {"", JsonFailure::Syntax},
        {"   \n", JsonFailure::Syntax},
        {"\xEF\xBB\xBF{}", JsonFailure::ByteOrderMark},
        {"{} {}", JsonFailure::Syntax},
        {"{}x", JsonFailure::Syntax},
        {"{}\f", JsonFailure::Syntax},
        {"{\"a\":1,\"a\":2}", JsonFailure::DuplicateMember},
        {"{\"o\":{\"b\":1,\"b\":1}}", JsonFailure::DuplicateMember},
        {"\"\xC3\x28\"", JsonFailure::Syntax},
        {"\"\xED\xA0\x80\"", JsonFailure::Syntax},
        {"{\"a\":1,}", JsonFailure::Syntax},
        {"// c\n{}", JsonFailure::Syntax},
        {nested(128), JsonFailure::TooDeep},
    };
    // ASSERT stops the test at the first text that parses, and each failure message shows at most
    // the first 40 characters of the offending text.
    for (const auto& c : cases) {
        auto parsed = parse_strict_json(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text.substr(0, 40);
        EXPECT_EQ(parsed.error().kind, c.failure) << c.text.substr(0, 40);
    }
}

TEST(StrictJson, AcceptsOneValueWithTrailingWhitespaceAndDepthAtTheLimit) {
    EXPECT_TRUE(parse_strict_json("{\"a\":[1,2]} \t\r\n").has_value());
    EXPECT_TRUE(parse_strict_json(nested(127)).has_value());
    EXPECT_TRUE(parse_strict_json("\"\xE4\xB8\xAD\"").has_value());
    // Two members that differ only in case are two members.
    EXPECT_TRUE(parse_strict_json("{\"a\":1,\"A\":2}").has_value());
}

TEST(StrictJson, KeepsIntegersApartFromFloats) {
    // 18446744073709551615 is the largest 64-bit unsigned value and stays an unsigned integer; one
    // more overflows and is read as a float, and 1.0 and 1e0 are floats despite their whole
    // values.
    auto parsed = parse_strict_json("[1, -1, 1.0, 1e0, 18446744073709551615, 18446744073709551616]");
    ASSERT_TRUE(parsed.has_value());
    const Json& v = *parsed;
    EXPECT_TRUE(v[0].is_number_unsigned());
    EXPECT_TRUE(v[1].is_number_integer() && !v[1].is_number_unsigned());
    EXPECT_TRUE(v[2].is_number_float());
    EXPECT_TRUE(v[3].is_number_float());
    EXPECT_TRUE(v[4].is_number_unsigned());
    EXPECT_TRUE(v[5].is_number_float());
}

TEST(JsonWrite, PrettyFormIsSortedIndentedUnescapedAndHasNoTrailingNewline) {
    auto parsed = parse_strict_json(R"({"b":1,"a":{"z":[],"y":{}},"c":"中文\u0001","d":0.1,"e":1e300})");
    ASSERT_TRUE(parsed.has_value());
    // Members come out sorted by key at every depth with a two-space indent, empty containers stay
    // {} and [], non-ASCII text is written as is while a control character is escaped, and 1e300
    // comes back as 1e+300.
    auto text = write_pretty_json(*parsed);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              "{\n"
              "  \"a\": {\n"
              "    \"y\": {},\n"
              "    \"z\": []\n"
              "  },\n"
              "  \"b\": 1,\n"
              "  \"c\": \"中文\\u0001\",\n"
              "  \"d\": 0.1,\n"
              "  \"e\": 1e+300\n"
              "}");
}

TEST(JsonWrite, CompactFormHasNoWhitespaceAndRefusesInvalidUtf8) {
    Json value = {{"b", "x\ny"}, {"a", {1, 2}}};
    // "b" was given first yet comes out after "a"; the newline inside the string is written as the
    // two characters backslash and n.
    EXPECT_EQ(write_compact_json(value).value(), R"({"a":[1,2],"b":"x\ny"})");
    // A lone 0xFF byte is not valid UTF-8, so the writer answers an error instead of text.
    Json broken = std::string("\xFF");
    EXPECT_FALSE(write_compact_json(broken).has_value());
}

TEST(JsonWrite, OrderedCopyKeepsSortedOrderAtEveryDepth) {
    auto parsed = parse_strict_json(R"({"b":{"d":1,"c":2},"a":[{"f":1,"e":2}]})");
    ASSERT_TRUE(parsed.has_value());
    OrderedJson record = OrderedJson::object();
    record["z"] = 1;
    record["catalog"] = to_ordered(*parsed);
    // OrderedJson keeps insertion order, so "z" stays before "catalog", while to_ordered lays the
    // copied members out sorted, down to the objects inside arrays.
    EXPECT_EQ(record.dump(), R"({"z":1,"catalog":{"a":[{"e":2,"f":1}],"b":{"c":2,"d":1}}})");
}

}  // namespace
}  // namespace zt
