// JSON reading and writing in the program's one form. Objects are held as maps
// sorted by member name (nlohmann::json's default), which is exactly the
// canonical written form; fixed-order records use OrderedJson when written.
// Included by every feature that reads or writes JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace zt {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

inline constexpr int kDefaultJsonDepth = 127;

enum class JsonFailure {
    ByteOrderMark,    // the text starts with a UTF-8 byte-order mark
    Syntax,           // not exactly one JSON value followed by whitespace, or not UTF-8
    DuplicateMember,  // an object names the same member twice
    TooDeep,          // more nested objects and arrays than allowed
};

struct JsonError {
    JsonFailure kind;
    std::size_t offset;  // byte offset where reading stopped, for diagnostics
};

// Reads exactly one JSON value: UTF-8 without a byte-order mark, no member given
// twice in any object, at most `max_depth` nested objects and arrays (the
// outermost counts as 1), and only spaces, tabs, carriage returns and line feeds
// after the value. Integers written without fraction or exponent stay integers.
Result<Json, JsonError> parse_strict_json(std::string_view text, int max_depth = kDefaultJsonDepth);

// Pretty form: two spaces per level, one member or element per line, ": "
// between name and value, non-ASCII text as plain UTF-8, no trailing newline.
// No value when a string in the document is not valid UTF-8.
std::optional<std::string> write_pretty_json(const Json& value);
std::optional<std::string> write_pretty_json(const OrderedJson& value);

// Compact form, without any whitespace between tokens, for JSON stored inside
// another value.
std::optional<std::string> write_compact_json(const Json& value);

// A general value as an ordered one, keeping the sorted member order at every depth.
OrderedJson to_ordered(const Json& value);

}  // namespace zt
