// The toml-test suite for TOML 1.0.0, read from the shared folder at test time:
// every valid document parses, decodes to the expected values and renders back
// byte for byte; every invalid one is refused with a place and a reason.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tagged_json.hpp"
#include "toml/document.hpp"

namespace zt::toml {
namespace {

const std::filesystem::path kSuite = ZT_TOML_TEST_SUITE;

// Opens in binary mode so CRLF line endings and a byte-order mark reach the parser unchanged,
// which the byte-for-byte render check depends on. If the file cannot be opened, nothing is read
// and the result is an empty string.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The braced `{}` is a default-constructed end-of-stream iterator, so the whole file is read
    // into the string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The cases the suite lists for TOML 1.0.0, as paths relative to tests/.
std::vector<std::string> listed(std::string_view prefix) {
    std::vector<std::string> out;
    // The list file names one path per line. Only lines under the given prefix that end in ".toml"
    // are kept, so the companion ".json" expectations are dropped here and found later by swapping
    // the extension. A missing list file yields an empty vector, which each test refuses with
    // ASSERT_FALSE.
    std::ifstream list(kSuite / "files-toml-1.0.0");
    for (std::string line; std::getline(list, line);)
        if (line.starts_with(prefix) && line.ends_with(".toml"))
            out.push_back(line);
    return out;
}

// ---- comparison by the suite's rules ------------------------------------------

std::optional<double> float_of(const std::string& s) {
    // The suite spells infinities and NaNs as words with an optional sign. Every NaN spelling maps
    // to one NaN, because the comparison treats any two NaNs as equal whatever their sign.
    if (s == "inf" || s == "+inf")
        return HUGE_VAL;
    if (s == "-inf")
        return -HUGE_VAL;
    if (s == "nan" || s == "+nan" || s == "-nan")
        return std::nan("");
    double value = 0;
    // The whole string must be consumed, so text such as "1.5x" or an empty string gives nullopt.
    // The caller then counts it as a difference. std::from_chars does not accept a leading '+', so
    // such spellings also fail here.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// A date-time as comparable numbers, at millisecond precision: days and
// milliseconds of the day (moved to UTC when an offset is given).
std::optional<std::pair<long, long>> instant_of(std::string s) {
    // A lowercase 't' and a space are the other separators TOML allows between date and time.
    // Turning both into 'T' lets the single separator check below cover all three.
    for (char& c : s)
        if (c == 't' || c == ' ')
            c = 'T';
    long days = 0;
    std::size_t pos = 0;
    // Reads exactly `width` characters at pos as a number and advances pos even when it fails. It
    // fails if the field runs past the end of the text or is not wholly numeric.
    auto number = [&](std::size_t width, long& out) {
        if (pos + width > s.size())
            return false;
        const auto [end, ec] = std::from_chars(s.data() + pos, s.data() + pos + width, out);
        pos += width;
        return ec == std::errc() && end == s.data() + pos;
    };
    // A date part is recognised by a '-' at index 4. Otherwise the text is read as a bare local
    // time and days stays 0.
    if (s.size() >= 10 && s[4] == '-') {
        long y = 0, m = 0, d = 0;
        if (!number(4, y) || s[pos++] != '-' || !number(2, m) || s[pos++] != '-' || !number(2, d))
            return std::nullopt;
        // days from civil (proleptic Gregorian)
        y -= m <= 2;
        // Division truncates toward zero in C++, so negative years are shifted first to get floor
        // division by 400.
        const long era = (y >= 0 ? y : y - 399) / 400;
        const long yoe = y - era * 400;
        const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // A date with nothing after it compares as midnight of that day.
        if (pos == s.size())
            return std::pair{days, 0L};
        if (s[pos++] != 'T')
            return std::nullopt;
    }
    long h = 0, mi = 0, sec = 0, ms = 0;
    if (!number(2, h) || s[pos++] != ':' || !number(2, mi) || s[pos++] != ':' || !number(2, sec))
        return std::nullopt;
    // Only the first three fraction digits count, so extra digits are cut off, not rounded.
    // Shorter fractions are padded: ".5" gives 500 ms and ".123456" gives 123 ms.
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        int digits = 0;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
            if (digits++ < 3)
                ms = ms * 10 + (s[pos] - '0');
            ++pos;
        }
        for (; digits < 3; ++digits)
            ms *= 10;
    }
    // Worked example: 07:32:00.5 gives ((7*60+32)*60+0)*1000+500 = 27120500 ms.
    long millis = ((h * 60 + mi) * 60 + sec) * 1000 + ms;
    // 'Z' or 'z' means UTC already. Otherwise the signed hh:mm offset is subtracted to reach UTC:
    // "-07:00" adds 25200000 ms. Text with no offset keeps its written fields, so local values
    // compare as written.
    if (pos < s.size()) {
        if (s[pos] == 'Z' || s[pos] == 'z') {
            ++pos;
        } else {
            const long sign = s[pos++] == '-' ? -1 : 1;
            long oh = 0, om = 0;
            if (!number(2, oh) || s[pos++] != ':' || !number(2, om))
                return std::nullopt;
            millis -= sign * (oh * 60 + om) * 60000;
        }
    }
    // Any character left over, such as a second offset, makes the text unreadable as a date-time.
    if (pos != s.size())
        return std::nullopt;
    // Applying the offset can push millis below zero or past one day, and this floor division
    // carries whole days. For millis=-3600000, days drops by 1 and millis becomes 82800000. For
    // 24:30 it rises by 1 and millis becomes 1800000.
    days += millis / 86400000 - (millis % 86400000 < 0);
    millis = ((millis % 86400000) + 86400000) % 86400000;
    return std::pair{days, millis};
}

// The suite's tagged form of a leaf is an object with exactly the keys "type" and "value", where
// "value" is a string.
bool is_scalar(const Json& j) {
    return j.is_object() && j.size() == 2 && j.contains("type") && j.contains("value") && j["value"].is_string();
}

// Empty when equal, else where and how they differ.
std::string difference(const Json& expected, const Json& actual, const std::string& where) {
    if (is_scalar(expected)) {
        if (!is_scalar(actual))
            return where + ": expected a scalar, got " + actual.dump();
        const std::string type = expected["type"];
        const std::string want = expected["value"];
        const std::string got = actual["value"];
        // The tag must match exactly before the values are compared, so an integer never matches a
        // float of equal value.
        if (actual["type"] != type)
            return where + ": type " + actual["type"].dump() + " instead of " + type;
        // Strings and booleans compare by their exact text.
        bool same = want == got;
        // Integers compare by parsed value, and text that does not parse as a long long counts as
        // different.
        if (type == "integer") {
            long long a = 0, b = 0;
            same = std::from_chars(want.data(), want.data() + want.size(), a).ec == std::errc() &&
                   std::from_chars(got.data(), got.data() + got.size(), b).ec == std::errc() && a == b;
        } else if (type == "float") {
            const auto a = float_of(want);
            const auto b = float_of(got);
            // NaN never equals itself, so two NaNs are accepted explicitly. Any other pair needs
            // exact double equality, so "1e2" matches "100.0".
            same = a && b && ((std::isnan(*a) && std::isnan(*b)) || *a == *b);
        } else if (type == "datetime" || type == "datetime-local" || type == "date-local" || type == "time-local") {
            const auto a = instant_of(want);
            const auto b = instant_of(got);
            // All four date-time tags compare by the pair from instant_of. "1979-05-27T07:32:00Z"
            // equals "1979-05-27T00:32:00-07:00", and digits past milliseconds are ignored.
            same = a && b && *a == *b;
        }
        return same ? std::string() : where + ": " + got + " instead of " + want;
    }
    if (expected.is_object()) {
        // The key counts must be equal and every expected key must be present. Together these rule
        // out extra keys in the actual table.
        if (!actual.is_object() || is_scalar(actual) || actual.size() != expected.size())
            return where + ": expected a table of " + std::to_string(expected.size()) + " keys, got " + actual.dump();
        for (const auto& [key, value] : expected.items()) {
            if (!actual.contains(key))
                return where + ": missing key " + key;
            if (auto d = difference(value, actual[key], where + "." + key); !d.empty())
                return d;
        }
        return {};
    }
    if (expected.is_array()) {
        if (!actual.is_array() || actual.size() != expected.size())
            return where + ": expected an array of " + std::to_string(expected.size()) + ", got " + actual.dump();
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (auto d = difference(expected[i], actual[i], where + "[" + std::to_string(i) + "]"); !d.empty())
                return d;
        return {};
    }
    // Anything else in the expected file, such as a bare number or null, counts as a difference
    // rather than a match.
    return where + ": unexpected expected value " + expected.dump();
}

// The three counters are tallied independently. A document that fails to parse counts in none of
// them. A failed render still lets the decoded values be checked.
TEST(TomlConformance, EveryValidDocumentParsesDecodesAndRendersBack) {
    const auto cases = listed("valid/");
    ASSERT_FALSE(cases.empty()) << "no cases listed under " << kSuite;
    int parsed = 0;
    int decoded = 0;
    int rendered = 0;
    for (const std::string& name : cases) {
        const std::string text = read_bytes(kSuite / name);
        auto doc = Document::parse(text);
        if (!doc) {
            ADD_FAILURE() << name << " refused: " << doc.error().describe();
            continue;
        }
        ++parsed;
        if (doc->render() == text)
            ++rendered;
        else
            ADD_FAILURE() << name << " does not render back byte for byte";

        // Dropping 5 characters removes ".toml", which listed guarantees is present. For example,
        // "valid/x.toml" becomes "valid/x.json".
        std::string expected_text = read_bytes(kSuite / (name.substr(0, name.size() - 5) + ".json"));
        // ASSERT_TRUE here ends the whole test, not just this case, when an expected file is not
        // valid JSON.
        auto expected = parse_strict_json(expected_text);
        ASSERT_TRUE(expected.has_value()) << name;
        // The parsed tree is converted to the same tagged form as the expected file, and the two
        // are walked together.
        const std::string diff = difference(*expected, to_tagged_json(doc->root()), name);
        if (diff.empty())
            ++decoded;
        else
            ADD_FAILURE() << diff;
    }
    // The summary is printed even when cases failed, so partial conformance is visible.
    std::cout << "valid documents: " << cases.size() << " listed, " << parsed << " parsed, " << decoded
              << " decoded as expected, " << rendered << " rendered byte for byte\n";
}

TEST(TomlConformance, EveryInvalidDocumentIsRefusedWithAPlaceAndAReason) {
    const auto cases = listed("invalid/");
    ASSERT_FALSE(cases.empty()) << "no cases listed under " << kSuite;
    int refused = 0;
    for (const std::string& name : cases) {
        const std::string text = read_bytes(kSuite / name);
        auto doc = Document::parse(text);
        if (doc) {
            ADD_FAILURE() << name << " accepted";
            continue;
        }
        ++refused;
        const ParseError& error = doc.error();
        EXPECT_FALSE(error.reason.empty()) << name;
        // The offset may be at most two bytes past the end of the text, and line and column are
        // counted from 1.
        EXPECT_LE(error.offset, text.size() + 2) << name;
        EXPECT_GE(error.line, 1u) << name;
        EXPECT_GE(error.column, 1u) << name;
    }
    std::cout << "invalid documents: " << cases.size() << " listed, " << refused << " refused\n";
}

}  // namespace
}  // namespace zt::toml
