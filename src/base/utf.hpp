// Text encoding helpers: UTF-8 validation and the UTF-16 little-endian form in
// which credentials keep their secret. Pure functions; included anywhere.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zt {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Length of the longest well-formed prefix: bytes.size() for valid text, else
// the offset of the first byte that breaks it.
std::size_t valid_utf8_prefix(std::string_view bytes);

// Appends one Unicode scalar value in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// UTF-8 text as UTF-16 little-endian code units, without a terminating zero.
// Invalid input bytes become U+FFFD.
std::string utf8_to_utf16le(std::string_view text);

// UTF-16 little-endian code units back to UTF-8. No value for an odd number of
// bytes or a broken surrogate pair.
std::optional<std::string> utf16le_to_utf8(std::string_view bytes);

// Invalid sequences replaced by U+FFFD, valid text unchanged.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace zt
