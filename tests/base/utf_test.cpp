/*
 * Tests the UTF-8 and UTF-16LE converters, the UTF-8 validator, the repair function, the
 * valid-prefix length and append_utf8. Four-byte characters are included because they need
 * surrogate pairs in UTF-16.
 */
#include "base/utf.hpp"

#include <gtest/gtest.h>

namespace zt {
namespace {

TEST(Utf, Utf16RoundTripIncludingAstralCharacters) {
    std::string text = "sk-中文-\xF0\x9F\x98\x80";
    std::string units = utf8_to_utf16le(text);
    // Code units per part: 3 for "sk-", 2 for the two CJK characters, 1 for the hyphen, and 2 for
    // the four-byte character as a surrogate pair; each unit takes 2 bytes.
    EXPECT_EQ(units.size(), 2u * (3 + 2 + 1 + 2));
    EXPECT_EQ(utf16le_to_utf8(units).value(), text);
}

TEST(Utf, Utf16DecodingRefusesOddLengthAndBrokenSurrogates) {
    // Three bytes cannot form whole 16-bit units, so an odd length fails.
    EXPECT_FALSE(utf16le_to_utf8(std::string("a\0b", 3)).has_value());
    EXPECT_FALSE(utf16le_to_utf8(std::string("\x3D\xD8", 2)).has_value());              // lone high
    EXPECT_FALSE(utf16le_to_utf8(std::string("\x00\xDC" "a\0", 4)).has_value());      // lone low
    EXPECT_FALSE(utf16le_to_utf8(std::string("\x3D\xD8" "a\0", 4)).has_value());      // high then letter
    // A high surrogate followed by a low one decodes to a single four-byte UTF-8 character.
    EXPECT_EQ(utf16le_to_utf8(std::string("\x3D\xD8\x00\xDE", 4)).value(), "\xF0\x9F\x98\x80");
}

TEST(Utf, Utf8Validation) {
    EXPECT_TRUE(is_valid_utf8("plain 中"));
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(is_valid_utf8("\xE4\xB8"));          // truncated
    // The bad byte is replaced by a three-byte sequence rather than dropped, and the letters
    // around it are kept.
    EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Utf, ValidPrefixStopsAtTheFirstBadByte) {
    EXPECT_EQ(valid_utf8_prefix("plain 中"), std::string("plain 中").size());
    EXPECT_EQ(valid_utf8_prefix("ab\xE4\xB8"), 2u);       // truncated at the end
    // 中 takes 3 bytes, so the prefix ends at 3 where 0xFF sits, even though valid text follows it.
    EXPECT_EQ(valid_utf8_prefix("中\xFF中"), 3u);
    EXPECT_EQ(valid_utf8_prefix(""), 0u);
}

TEST(Utf, AppendsEachEncodingLength) {
    std::string out;
    for (char32_t cp : {U'A', U'\u00E9', U'\u4E2D', U'\U0001F600'})
        append_utf8(out, cp);
    EXPECT_EQ(out, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace zt
