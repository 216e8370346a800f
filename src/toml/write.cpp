/*
 * Turns decoded values and keys into TOML text by appending to one output string. write_value
 * starts append_value, which dispatches on the value's type and recurses through arrays and inline
 * tables. Strings, floats, dates and times each have their own formatter. Keys inside inline
 * tables go through write_key, so keys are quoted the same way at every depth.
 */
#include "toml/write.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/utf.hpp"

namespace zt::toml {
namespace {

// Bare only when every byte is A-Z, a-z, 0-9, '_' or '-'. The empty key has to be quoted, so it is
// never bare, and any non-ASCII byte forces quotes.
bool is_bare(std::string_view key) {
    if (key.empty())
        return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

void append_basic(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (is_control(c)) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
                    out += buffer;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// A literal string can hold neither an apostrophe nor control characters (tab included), so it is
// chosen only for text that has a backslash and neither of those. C:\dir becomes 'C:\dir', while a
// backslash next to an apostrophe falls back to a basic string.
void append_string(std::string& out, std::string_view raw) {
    const std::string text = to_valid_utf8(raw);
    bool literal = text.find('\\') != std::string::npos && text.find('\'') == std::string::npos;
    for (char c : text)
        if (is_control(static_cast<unsigned char>(c)))
            literal = false;
    if (literal) {
        out += '\'';
        out += text;
        out += '\'';
    } else {
        append_basic(out, text);
    }
}

// Zero-pads to at least `width` digits and never truncates: year 7 gives 0007, minute 5 gives 05.
void append_number(std::string& out, long value, int width) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%0*ld", width, value);
    out += buffer;
}

void append_date(std::string& out, const Date& date) {
    append_number(out, date.year, 4);
    out += '-';
    append_number(out, date.month, 2);
    out += '-';
    append_number(out, date.day, 2);
}

void append_time(std::string& out, const Time& time) {
    append_number(out, time.hour, 2);
    out += ':';
    append_number(out, time.minute, 2);
    out += ':';
    append_number(out, time.second, 2);
    // Whole seconds get no fraction. Otherwise all nine digits are printed and trailing zeros
    // trimmed, so 500000000 ns gives .5 and 1500 ns gives .0000015. The loop ends because a
    // nonzero nanosecond leaves at least one nonzero digit.
    if (time.nanosecond != 0) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%09u", static_cast<unsigned>(time.nanosecond));
        std::string fraction = buffer;
        while (fraction.back() == '0')
            fraction.pop_back();
        out += '.';
        out += fraction;
    }
}

// to_chars with no format gives the shortest text that reads back as the same double. Integral
// results such as 3 or -0 carry no point, so .0 is added (3.0, -0.0), while 1e+300 already reads
// as a float and is left alone.
void append_float(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    if (text.find_first_of(".eE") == std::string_view::npos)
        out += ".0";
}

void append_value(std::string& out, const Value& value);

void append_table(std::string& out, const Table& table) {
    if (table.empty()) {
        out += "{}";
        return;
    }
    out += "{ ";
    bool first = true;
    for (const auto& member : table.members()) {
        if (!first)
            out += ", ";
        first = false;
        out += write_key(member.key);
        out += " = ";
        append_value(out, member.value);
    }
    out += " }";
}

void append_value(std::string& out, const Value& value) {
    switch (value.type()) {
        case Type::String: append_string(out, *value.as_string()); return;
        case Type::Integer: out += std::to_string(*value.as_integer()); return;
        case Type::Float: append_float(out, *value.as_float()); return;
        case Type::Boolean: out += *value.as_boolean() ? "true" : "false"; return;
        case Type::OffsetDateTime: {
            const OffsetDateTime& when = *value.as_offset_datetime();
            append_date(out, when.date);
            out += 'T';
            append_time(out, when.time);
            // A zero offset is written as Z, so -00:00 read in comes back as Z. An offset of -330
            // minutes becomes -05:30.
            if (when.offset_minutes == 0) {
                out += 'Z';
            } else {
                const int minutes = std::abs(when.offset_minutes);
                out += when.offset_minutes < 0 ? '-' : '+';
                append_number(out, minutes / 60, 2);
                out += ':';
                append_number(out, minutes % 60, 2);
            }
            return;
        }
        case Type::LocalDateTime:
            append_date(out, value.as_local_datetime()->date);
            out += 'T';
            append_time(out, value.as_local_datetime()->time);
            return;
        case Type::LocalDate: append_date(out, *value.as_local_date()); return;
        case Type::LocalTime: append_time(out, *value.as_local_time()); return;
        case Type::Array: {
            out += '[';
            bool first = true;
            for (const Value& item : *value.as_array()) {
                if (!first)
                    out += ", ";
                first = false;
                append_value(out, item);
            }
            out += ']';
            return;
        }
        case Type::Table: append_table(out, *value.as_table()); return;
    }
}

}  // namespace

std::string write_key(std::string_view key) {
    if (is_bare(key))
        return std::string(key);
    std::string out;
    append_basic(out, to_valid_utf8(key));
    return out;
}

std::string write_value(const Value& value) {
    std::string out;
    append_value(out, value);
    return out;
}

}  // namespace zt::toml
