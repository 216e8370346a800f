// The written form of keys and values: text that TOML 1.0.0 reads back as the
// same key or value. Used by the document's edits; included by anyone who needs
// a value's TOML text (tools, tests).
#pragma once

#include <string>
#include <string_view>

#include "toml/value.hpp"

namespace zt::toml {

// A bare key when the name allows one, else a quoted basic string. Bytes that
// are not UTF-8 become U+FFFD, since TOML text cannot hold them.
std::string write_key(std::string_view key);

// One line's worth of value text:
// - strings as basic strings with escapes, except that a string holding a
//   backslash but no quote or control character is written as a literal string,
//   so that a Windows path reads as itself ('C:\Users\me');
// - floats in their shortest form that reads back exactly, with ".0" when
//   integral, and inf / -inf / nan;
// - date-times in RFC 3339 form, fractions without trailing zeros;
// - arrays as [a, b] and tables inline as { k = v, k2 = v2 } (or {}).
// Date and time fields must be within TOML's ranges (years 0-9999 and so on);
// the caller builds them.
std::string write_value(const Value& value);

}  // namespace zt::toml
