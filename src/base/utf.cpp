/*
 * Validates, repairs and converts text between UTF-8 and UTF-16 little-endian. One decoder,
 * decode_one, judges each multibyte sequence by its lead byte, its length, its continuation bytes,
 * overlong forms, surrogates and the U+10FFFF ceiling. Validation, repair and the UTF-16 encoder
 * all walk their input through it and differ only in what they do when it returns 0. The reverse
 * conversion reads 16-bit units itself and writes through append_utf8.
 */
#include "base/utf.hpp"

#include <cstdint>

namespace zt {
namespace {

// Decodes one code point at `i`; returns its length, or 0 when the sequence is
// not well-formed.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& out) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    // The lead byte picks the length and its payload bits; `min` is the smallest code point that
    // needs that length, so overlong forms fail below. Continuation bytes (10xxxxxx) and F8–FF as
    // a lead fall to the final else.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return 0;
    // A sequence cut off by the end of the input is refused instead of read past the end.
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation adds six bits: E4 B8 AD gives 0x4, then 0x138, then 0x4E2D.
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 80 decodes to 0, below min 0x80, so it fails; F4 90 80 80 gives 0x110000, above the
    // ceiling.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out = cp;
    return len;
}

// Low byte first: unit 0x4E2D is written as 2D then 4E.
void append_unit(std::string& out, std::uint16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

std::size_t valid_utf8_prefix(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {  // most text is ASCII: skip it cheaply
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t len = decode_one(bytes, i, cp);
        // `i` then holds the offset of the first byte that starts a bad sequence.
        if (len == 0)
            break;
        i += len;
    }
    return i;
}

// For example, 0x4E2D is written as E4 B8 AD by the three-byte branch.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}


std::string utf8_to_utf16le(std::string_view text) {
    std::string out;
    // No input byte yields more than two output bytes: a 4-byte sequence gives 4 and a bad byte
    // gives one 2-byte unit. So this reserve is an upper bound.
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        std::size_t len = decode_one(text, i, cp);
        // Only one byte is skipped, so decoding resumes at the very next byte.
        if (len == 0) {
            cp = 0xFFFD;
            len = 1;
        }
        if (cp >= 0x10000) {
            // U+1F600: v = 0xF600, high unit 0xD800 + 0x3D = 0xD83D, low unit 0xDC00 + 0x200 =
            // 0xDE00.
            char32_t v = cp - 0x10000;
            append_unit(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            append_unit(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            append_unit(out, static_cast<std::uint16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::optional<std::string> utf16le_to_utf8(std::string_view bytes) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    auto unit = [&](std::size_t k) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                          (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
    };
    std::string out;
    std::size_t n = bytes.size() / 2;
    for (std::size_t k = 0; k < n; ++k) {
        std::uint16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate in the last unit has no partner.
            if (k + 1 >= n)
                return std::nullopt;
            std::uint16_t low = unit(k + 1);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
            ++k;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            // A low surrogate with no high one before it is refused.
            return std::nullopt;
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        std::size_t len = decode_one(bytes, i, cp);
        // Each bad byte gets its own U+FFFD: a truncated E4 B8 at the end becomes two
        // replacements.
        if (len == 0) {
            append_utf8(out, 0xFFFD);
            i += 1;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace zt
