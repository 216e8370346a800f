// Reading TOML 1.0.0 text into a Document: the written form (layout) and the
// decoded tree together, in one pass.
//
//   checks on the whole text .... UTF-8, size, byte-order mark, final line break
//   lines ....................... trivia, [headers], key = value
//   keys and tables ............. where each header and dotted key may go
//   values ...................... strings, numbers, date-times, arrays, inline tables
//
// The parser is recursive only over nested arrays and inline tables, and stops
// at kMaxDepth, so no input can run it out of stack.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf.hpp"
#include "toml/document.hpp"
#include "toml/write.hpp"

namespace zt::toml {
namespace detail {
namespace {

// The character tests take ch()'s int, where -1 means past the end; none of them accepts -1.
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_bare_key_char(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '-';
}
// TOML refuses control characters everywhere except tab (and line breaks where
// lines may break).
bool is_control(int c) { return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7F; }
// The characters a number token may hold, used to find where one ends and to check that `true` and
// `false` do not run on into more of them.
bool is_number_char(int c) { return is_bare_key_char(c) || c == '.' || c == '+'; }

// Expects a hex digit; callers test with is_hex or a base's digit test first, and for binary and
// octal digits the result is their plain value.
int hex_value(int c) {
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12; parse_date_time checks that before calling, so the table index stays in
    // range.
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// The first `count` parts of a key as TOML writes them, after the path of the
// table they are read in (empty inside inline tables).
std::string show_path(const std::vector<std::string>& parts, std::size_t count,
                      const std::vector<std::string>& context = {}) {
    // Gives the context names, each followed by a dot, then the first `count` parts joined by
    // dots, every name passed through write_key, for use in error reasons.
    std::string out;
    for (const std::string& name : context) {
        out += write_key(name);
        out += '.';
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0)
            out += '.';
        out += write_key(parts[k]);
    }
    return out;
}

}  // namespace

// Fills one Document in one forward pass over m_s, with m_i the only cursor. Lines are cut into
// layout spans while the tree is built: m_pending marks where the trivia not yet given to a line
// begins, and it becomes an entry's leading or a block's trailing. m_section and m_table are the
// block and the table that key lines go into, and m_table_path is the header that named them. A
// failing step records the place and reason through fail(), and false goes back up to run() or
// read_one().
class Parser {
public:
    Parser(Document& doc, std::string_view text) : m_doc(doc), m_s(text) {}

    bool run();
    bool read_one(Value& out, int depth);
    ParseError& error() { return m_error; }

private:
    using Parts = std::vector<std::string>;

    // Characters: -1 past the end, else the byte as 0..255.
    int ch(std::size_t ahead = 0) const {
        // Widening to unsigned char keeps bytes of 0x80 and above positive, so -1 only ever means
        // the end.
        return m_i + ahead < m_s.size() ? static_cast<unsigned char>(m_s[m_i + ahead]) : -1;
    }
    bool fail(std::size_t at, std::string reason);
    layout::Span span(std::size_t begin, std::size_t end) const {
        return layout::Span{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
    }

    void skip_blanks();
    bool skip_comment();
    bool skip_line_break();
    bool end_of_line();
    bool skip_array_trivia();

    bool parse_header(std::size_t line_start);
    bool parse_key_value();
    bool parse_key(Parts& parts);
    bool parse_simple_key(std::string& out);

    bool define_table(const Parts& parts, std::size_t at, bool array);
    Table* dotted_parent(Table& base, const Parts& parts, std::size_t at, const Parts& context);

    bool parse_value(Value& out, int depth);
    bool parse_basic_string(std::string& out);
    bool parse_multiline_string(std::string& out, char quote);
    bool parse_literal_string(std::string& out);
    bool parse_escape(std::string& out, bool multiline);
    bool parse_number(Value& out);
    bool parse_date_time(Value& out);
    bool read_two_digits(int& out);
    bool read_time(Time& out);
    bool parse_array(Value& out, int depth);
    bool parse_inline_table(Value& out, int depth);

    Document& m_doc;
    std::string_view m_s;
    std::size_t m_i = 0;
    ParseError m_error;
    std::size_t m_pending = 0;  // where the trivia not yet given to a line began
    layout::Section* m_section = nullptr;
    Table* m_table = nullptr;
    Parts m_table_path;  // the header of the block being read
    Parts m_parts;
};

bool Parser::fail(std::size_t at, std::string reason) {
    m_error.offset = at;
    m_error.line = 1;
    m_error.column = 1;
    for (std::size_t k = 0; k < at && k < m_s.size(); ++k) {
        const auto b = static_cast<unsigned char>(m_s[k]);
        if (b == '\n') {
            ++m_error.line;
            m_error.column = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++m_error.column;
        }
    }
    m_error.reason = std::move(reason);
    return false;
}

// ---- lines ------------------------------------------------------------------

void Parser::skip_blanks() {
    while (ch() == ' ' || ch() == '\t')
        ++m_i;
}

// Stops before the line break and leaves it to the caller. A CR without a following LF is a
// control character here and is refused.
bool Parser::skip_comment() {
    ++m_i;  // '#'
    for (int c = ch(); c != -1 && c != '\n'; c = ch()) {
        if (c == '\r' && ch(1) == '\n')
            break;
        if (is_control(c))
            return fail(m_i, "control character in a comment");
        ++m_i;
    }
    return true;
}

// True after consuming LF or CRLF. False without an error when no break stands here, false with an
// error for a lone CR; callers tell the two apart by m_error.reason.
bool Parser::skip_line_break() {
    if (ch() == '\n') {
        ++m_i;
        return true;
    }
    if (ch() == '\r' && ch(1) == '\n') {
        m_i += 2;
        return true;
    }
    if (ch() == '\r')
        return fail(m_i, "carriage return without a line feed");
    return false;
}

// After a header or a value: blanks, an optional comment, then a line break or
// the end of the text.
bool Parser::end_of_line() {
    skip_blanks();
    if (ch() == '#' && !skip_comment())
        return false;
    if (ch() == -1)
        return true;
    if (skip_line_break())
        return true;
    // skip_line_break may already have recorded a lone CR; that more exact reason is kept.
    if (!m_error.reason.empty())
        return false;
    return fail(m_i, "expected the end of the line");
}

// Inside an array, blanks, line breaks and comments may stand anywhere.
bool Parser::skip_array_trivia() {
    // Returns at the first character that is none of these, leaving m_i on it.
    for (;;) {
        skip_blanks();
        if (ch() == '#') {
            if (!skip_comment())
                return false;
        } else if (ch() == '\n' || ch() == '\r') {
            if (!skip_line_break())
                return false;
        } else {
            return true;
        }
    }
}

// Checks the whole text first, then reads it line by line. A header or key line takes the trivia
// before it (from m_pending) into its own layout, and m_pending moves past it. Blank and comment
// lines only move m_i, so they gather until the next header or key line, or the end, where they
// become the block's trailing.
bool Parser::run() {
    // Spans hold 32-bit offsets into the store; refusing texts above half that range leaves the
    // other half for text that edits append.
    if (m_s.size() > std::numeric_limits<std::uint32_t>::max() / 2)
        return fail(0, "document larger than 2 GiB");
    // valid_utf8_prefix gives the length of the valid leading part, so its end is where the first
    // bad byte is reported.
    if (const std::size_t valid = valid_utf8_prefix(m_s); valid != m_s.size())
        return fail(valid, "invalid UTF-8");
    // The byte-order mark becomes the root block's header, so render() gives it back.
    if (m_s.starts_with("\xEF\xBB\xBF"))
        m_i = 3;

    m_section = m_doc.m_order.front();  // the root's block, which every document has
    m_section->header = span(0, m_i);
    m_table = &m_doc.m_root;
    m_pending = m_i;

    while (m_i < m_s.size()) {
        const std::size_t line_start = m_i;
        skip_blanks();
        const int c = ch();
        if (c == -1)
            break;
        // Blank and comment lines: end_of_line still refuses control characters in the comment and
        // a lone CR.
        if (c == '#' || c == '\n' || c == '\r') {
            if (!end_of_line())
                return false;
            continue;
        }
        if (!(c == '[' ? parse_header(line_start) : parse_key_value()))
            return false;
        // The next trivia starts after this line.
        m_pending = m_i;
    }
    // Trivia after the last header or key line stays with the last block.
    m_section->trailing = span(m_pending, m_s.size());
    return true;
}

// For a value's written text alone: the text must be exactly one value, with nothing after it, not
// even blanks or a line break.
bool Parser::read_one(Value& out, int depth) {
    if (!is_valid_utf8(m_s))
        return false;
    return parse_value(out, depth) && m_i == m_s.size();
}

// The scratch document only gives the parser something to attach to; parse_value builds into `out`
// and does not add to the scratch tree.
bool read_value(std::string_view text, int depth, Value& out) {
    Document scratch;
    Parser parser(scratch, text);
    return parser.read_one(out, depth);
}

// The trivia before the header line ends the previous block as its trailing. The header line, from
// its indentation through its line break and any comment, becomes the new block's header span.
bool Parser::parse_header(std::size_t line_start) {
    m_section->trailing = span(m_pending, line_start);
    const std::size_t open = m_i;
    // `[[` opens an array-of-tables header, and it must close with two adjacent brackets; blanks
    // may stand inside the brackets, around the key.
    const bool array = ch(1) == '[';
    m_i += array ? 2 : 1;
    skip_blanks();
    const std::size_t key_at = m_i;
    Parts parts;
    if (!parse_key(parts))
        return false;
    if (ch() != ']' || (array && ch(1) != ']'))
        return fail(m_i, array ? "expected ']]' to close the header" : "expected ']' to close the header");
    m_i += array ? 2 : 1;
    if (!end_of_line())
        return false;
    // Each header part is one level of table nesting, so `[a.b]` stands at 2.
    if (parts.size() > static_cast<std::size_t>(kMaxDepth))
        return fail(open, "tables nested deeper than 256 levels");

    m_section = m_doc.new_section();
    m_section->header = span(line_start, m_i);
    m_doc.m_order.push_back(m_section);
    return define_table(parts, key_at, array);
}

// Walks every part but the last from the root, making implicit tables for absent names and
// stepping into the last element of an array of tables. The last part then defines: for `[[x]]`, a
// new element of the array of tables, made on first use; for `[x]`, a new standard table, or an
// implicit one made earlier by a longer header, which turns standard. Any other existing value is
// a redefinition. Example: `[a.b]` then `[a]` is read; `[a]` twice is refused, as is `[a]` after a
// dotted `a.b = 1`.
bool Parser::define_table(const Parts& parts, std::size_t at, bool array) {
    Table* table = &m_doc.m_root;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
        Value* child = table->find(parts[k]);
        if (child == nullptr) {
            table = table->append(parts[k], Value(Table(TableKind::Implicit))).as_table();
            continue;
        }
        if (child->is_array_of_tables()) {
            table = child->as_array()->back().as_table();
            continue;
        }
        Table* next = child->as_table();
        if (next == nullptr)
            return fail(at, "key " + show_path(parts, k + 1) + " is not a table");
        if (next->kind() == TableKind::Inline)
            return fail(at, "inline table " + show_path(parts, k + 1) + " cannot be extended");
        table = next;
    }
    const std::string& name = parts.back();
    Value* existing = table->find(name);
    const auto shown = [&] { return show_path(parts, parts.size()); };
    if (array) {
        if (existing == nullptr) {
            Value fresh{Array{}};
            fresh.m_array_of_tables = true;
            existing = &table->append(name, std::move(fresh));
        } else if (!existing->is_array_of_tables()) {
            return fail(at, "key " + shown() + " is already defined and is not an array of tables");
        }
        Array& items = *existing->as_array();
        items.emplace_back(Table(TableKind::ArrayElement));
        m_table = items.back().as_table();
    } else {
        Table* defined = existing ? existing->as_table() : nullptr;
        if (existing == nullptr) {
            m_table = table->append(name, Value(Table(TableKind::Standard))).as_table();
        } else if (defined != nullptr && defined->kind() == TableKind::Implicit) {
            defined->m_kind = TableKind::Standard;
            m_table = defined;
        } else {
            return fail(at, "table [" + shown() + "] is already defined");
        }
    }
    // The key lines that follow go into this table and are laid out in the new block.
    m_table->m_section = m_section;
    m_table_path = parts;
    return true;
}

bool Parser::parse_key_value() {
    const std::size_t key_at = m_i;
    Parts& parts = m_parts;  // reused line after line, to spare an allocation each
    parts.clear();
    if (!parse_key(parts))
        return false;
    if (ch() != '=')
        return fail(m_i, "expected '=' after the key");
    ++m_i;
    skip_blanks();
    const std::size_t value_at = m_i;
    // Depth counts the header parts and the key parts. Example: under `[a.b]`, `c.d = [1]` reads
    // the array at depth 4 and its items at 5.
    const int depth = static_cast<int>(m_table_path.size() + parts.size());
    if (depth > kMaxDepth)
        return fail(key_at, "tables nested deeper than 256 levels");
    Value value{false};
    if (!parse_value(value, depth))
        return false;
    const std::size_t value_end = m_i;
    if (!end_of_line())
        return false;

    // Dotted parts are walked only after the whole line is read; the last part must then be new in
    // the table they reach.
    Table* parent = dotted_parent(*m_table, parts, key_at, m_table_path);
    if (parent == nullptr)
        return false;
    if (parent->find(parts.back()) != nullptr)
        return fail(key_at, "key " + show_path(parts, parts.size(), m_table_path) + " is already defined");

    // The four spans cover the line exactly: leading from m_pending to the key, the key through
    // `=` and the blanks after it, the value, and the rest of the line through its break.
    layout::Entry* entry = m_doc.new_entry();
    entry->leading = span(m_pending, key_at);
    entry->key = span(key_at, value_at);
    entry->value = span(value_at, value_end);
    entry->trailing = span(value_end, m_i);
    // The entry joins the current block even when dotted parts put the value in a subtable,
    // because that is where its line stands.
    m_section->entries.push_back(entry);
    value.m_origin = entry;
    parent->append(parts.back(), std::move(value));
    return true;
}

// The table that a dotted key's last part goes into, creating dotted tables on
// the way. A dotted key may only walk through tables that dotted keys made: it
// may neither reopen a table a header defined or implied nor extend an inline one.
Table* Parser::dotted_parent(Table& base, const Parts& parts, std::size_t at, const Parts& context) {
    // Example: after `a.b = 1`, `a.c = 2` walks into the dotted table a; with `[x]` defined by a
    // header, `x.y = 1` at the root is refused because x is standard. On failure fail() has
    // recorded the reason, and callers only pass false on.
    Table* table = &base;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
        Value* child = table->find(parts[k]);
        if (child == nullptr) {
            table = table->append(parts[k], Value(Table(TableKind::Dotted))).as_table();
            continue;
        }
        Table* next = child->as_table();
        if (next == nullptr) {
            fail(at, "key " + show_path(parts, k + 1, context) + " is already defined and is not a table");
            return nullptr;
        }
        if (next->kind() != TableKind::Dotted) {
            fail(at, (next->kind() == TableKind::Inline ? "inline table " : "table ") +
                         show_path(parts, k + 1, context) + " cannot be extended with dotted keys");
            return nullptr;
        }
        table = next;
    }
    return table;
}

// Blanks may stand around each dot, so `a . b` reads as the parts a and b; the blanks before `=`
// are consumed too.
bool Parser::parse_key(Parts& parts) {
    for (;;) {
        std::string part;
        if (!parse_simple_key(part))
            return false;
        parts.push_back(std::move(part));
        skip_blanks();
        if (ch() != '.')
            return true;
        ++m_i;
        skip_blanks();
    }
}

bool Parser::parse_simple_key(std::string& out) {
    const int c = ch();
    if (c == '"' || c == '\'') {
        // Three quotes would otherwise read as an empty quoted key followed by a stray quote; this
        // gives the clearer reason.
        if (ch(1) == c && ch(2) == c)
            return fail(m_i, "a multi-line string cannot be a key");
        return c == '"' ? parse_basic_string(out) : parse_literal_string(out);
    }
    const std::size_t start = m_i;
    while (is_bare_key_char(ch()))
        ++m_i;
    if (m_i == start)
        return fail(m_i, "expected a key");
    // A bare key is taken as written and a quoted key is decoded like a string, so `"a"` and `a`
    // name the same member.
    out.assign(m_s.substr(start, m_i - start));
    return true;
}

// ---- values -----------------------------------------------------------------

bool Parser::parse_value(Value& out, int depth) {
    // Chooses the value's type from its first characters: quotes, `[`, `{`, the keywords true and
    // false, date-times, then numbers. A value opening with two digits is a time when `:` follows
    // them and a date when two more digits and `-` follow; otherwise it is a number. Example:
    // `07:30:00` is a time, `1979-05-27` a date, `1979` a number.
    const int c = ch();
    std::string text;
    switch (c) {
        case '"':
        case '\'': {
            const char quote = static_cast<char>(c);
            const bool parsed = ch(1) == c && ch(2) == c ? parse_multiline_string(text, quote)
                                : quote == '"'           ? parse_basic_string(text)
                                                         : parse_literal_string(text);
            if (!parsed)
                return false;
            out = Value(std::move(text));
            return true;
        }
        case '[':
            return parse_array(out, depth);
        case '{':
            return parse_inline_table(out, depth);
        default:
            break;
    }
    // The keyword must not run on into number characters, so `trueish` falls through and is
    // refused as an invalid value.
    if (m_s.substr(m_i).starts_with("true") && !is_number_char(ch(4))) {
        m_i += 4;
        out = Value(true);
        return true;
    }
    if (m_s.substr(m_i).starts_with("false") && !is_number_char(ch(5))) {
        m_i += 5;
        out = Value(false);
        return true;
    }
    if (is_digit(c) && is_digit(ch(1))) {
        if ((ch(2) == ':') || (is_digit(ch(2)) && is_digit(ch(3)) && ch(4) == '-'))
            return parse_date_time(out);
    }
    // `i` and `n` start inf and nan, and a sign may stand before them; parse_number decides
    // whether the token is one of them.
    if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n')
        return parse_number(out);
    if (c == -1 || c == '\n' || c == '\r' || c == '#')
        return fail(m_i, "expected a value");
    return fail(m_i, "invalid value");
}

// Called at the backslash; adds the decoded character to `out` and leaves m_i after the escape.
// Faults are reported at the backslash.
bool Parser::parse_escape(std::string& out, bool multiline) {
    const std::size_t at = m_i;
    ++m_i;  // '\'
    const int c = ch();
    switch (c) {
        case 'b': out += '\b'; ++m_i; return true;
        case 't': out += '\t'; ++m_i; return true;
        case 'n': out += '\n'; ++m_i; return true;
        case 'f': out += '\f'; ++m_i; return true;
        case 'r': out += '\r'; ++m_i; return true;
        case '"': out += '"'; ++m_i; return true;
        case '\\': out += '\\'; ++m_i; return true;
        case 'u':
        case 'U': {
            const int digits = c == 'u' ? 4 : 8;
            ++m_i;
            std::uint32_t cp = 0;
            for (int k = 0; k < digits; ++k) {
                if (!is_hex(ch()))
                    return fail(at, "invalid Unicode escape");
                cp = cp * 16 + static_cast<std::uint32_t>(hex_value(ch()));
                ++m_i;
            }
            // Surrogates and values past 0x10FFFF are not scalar values and have no valid UTF-8
            // form.
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return fail(at, "Unicode escape that is not a Unicode scalar value");
            append_utf8(out, cp);
            return true;
        }
        default:
            break;
    }
    // Only in multi-line basic strings: a backslash, optional blanks, then a line break.
    if (multiline && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
        // A backslash at the end of a line joins it to the next non-blank text.
        skip_blanks();
        if (ch() != '\n' && ch() != '\r')
            return fail(at, "a line-ending backslash must be followed only by blanks before the line break");
        // Consumes every following blank and line break, so the text goes on at the next non-blank
        // character, and blank-only lines in between disappear as well.
        for (;;) {
            skip_blanks();
            if (ch() == '\n' || ch() == '\r') {
                if (!skip_line_break())
                    return false;
            } else {
                return true;
            }
        }
    }
    return fail(at, "invalid escape sequence");
}

// Decodes into `out`, leaving m_i after the closing quote. An LF or CRLF before the closing quote
// means it was never closed; a lone CR is refused as a control character.
bool Parser::parse_basic_string(std::string& out) {
    const std::size_t open = m_i;
    ++m_i;
    for (;;) {
        const int c = ch();
        if (c == '"') {
            ++m_i;
            return true;
        }
        if (c == -1 || c == '\n' || (c == '\r' && ch(1) == '\n'))
            return fail(open, "unterminated string");
        if (c == '\\') {
            if (!parse_escape(out, false))
                return false;
            continue;
        }
        if (is_control(c))
            return fail(m_i, "control character in a string");
        // Bytes are copied one at a time; the whole text's UTF-8 was checked in run() or
        // read_one().
        out += static_cast<char>(c);
        ++m_i;
    }
}

// Both multi-line forms: """basic""" (with escapes) and '''literal'''. One or two
// quotes may stand right before the closing three, as part of the content.
bool Parser::parse_multiline_string(std::string& out, char quote) {
    const std::size_t open = m_i;
    m_i += 3;
    // Only a break right after the opening quotes is dropped; later ones are content.
    if (ch() == '\n' || (ch() == '\r' && ch(1) == '\n'))
        skip_line_break();  // a line break right after the opening quotes is not content
    for (;;) {
        const int c = ch();
        if (c == -1)
            return fail(open, "unterminated multi-line string");
        // A run of quotes: three to five end the string, with those past three kept as content;
        // one or two are content; six or more are refused. Example: `"""x"""""` ends with five
        // quotes and gives x followed by two quotes.
        if (c == quote) {
            std::size_t run = 0;
            while (ch(run) == quote)
                ++run;
            if (run >= 3) {
                if (run > 5)
                    return fail(m_i, "too many quotes at the end of a multi-line string");
                out.append(run - 3, quote);
                m_i += run;
                return true;
            }
            out.append(run, quote);
            m_i += run;
            continue;
        }
        // Escapes only in the basic form; in `'''literal'''` a backslash is content.
        if (c == '\\' && quote == '"') {
            if (!parse_escape(out, true))
                return false;
            continue;
        }
        // A line break is stored as one LF whether written as LF or CRLF; a lone CR fails in
        // skip_line_break.
        if (c == '\n' || c == '\r') {
            if (!skip_line_break())
                return false;
            out += '\n';
            continue;
        }
        if (is_control(c))
            return fail(m_i, "control character in a string");
        out += static_cast<char>(c);
        ++m_i;
    }
}

// No escapes: the content is the text between the quotes, copied in one piece once the closing
// quote is found.
bool Parser::parse_literal_string(std::string& out) {
    const std::size_t open = m_i;
    ++m_i;
    const std::size_t start = m_i;
    for (;;) {
        const int c = ch();
        if (c == '\'') {
            out.assign(m_s.substr(start, m_i - start));
            ++m_i;
            return true;
        }
        if (c == -1 || c == '\n' || (c == '\r' && ch(1) == '\n'))
            return fail(open, "unterminated string");
        if (is_control(c))
            return fail(m_i, "control character in a string");
        ++m_i;
    }
}

namespace {

// Digits, each `_` standing between two of them. Advances `pos` past them;
// false when no digit stands at `pos`.
bool scan_digits(std::string_view t, std::size_t& pos, bool (*digit)(int)) {
    // Example: `1_000` is scanned whole; in `1__0` and `1_` the scan stops at the first `_`,
    // leaving pos short of the token's end, so callers refuse the token.
    if (pos >= t.size() || !digit(static_cast<unsigned char>(t[pos])))
        return false;
    ++pos;
    while (pos < t.size()) {
        const auto c = static_cast<unsigned char>(t[pos]);
        if (digit(c))
            ++pos;
        else if (c == '_' && pos + 1 < t.size() && digit(static_cast<unsigned char>(t[pos + 1])))
            pos += 2;
        else
            break;
    }
    return true;
}

bool is_octal(int c) { return c >= '0' && c <= '7'; }
bool is_binary(int c) { return c == '0' || c == '1'; }
bool is_decimal(int c) { return is_digit(c); }
bool is_hex_digit(int c) { return is_hex(c); }

}  // namespace

// Takes the whole run of number characters as one token, then reads it as inf or nan with an
// optional sign, a prefixed integer, a decimal integer, or a float with a fraction, an exponent or
// both. Any character left over makes the whole token invalid.
bool Parser::parse_number(Value& out) {
    const std::size_t start = m_i;
    while (is_number_char(ch()))
        ++m_i;
    const std::string_view t = m_s.substr(start, m_i - start);
    const auto bad = [&] { return fail(start, "invalid number"); };

    std::string_view unsigned_part = t;
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        unsigned_part = t.substr(1);
    }
    // `+inf`, `-inf` and a signed nan are allowed; copysign carries the minus onto the nan's sign
    // bit.
    if (unsigned_part == "inf") {
        out = Value(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
        return true;
    }
    if (unsigned_part == "nan") {
        out = Value(std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0));
        return true;
    }

    // The prefix test looks at t, not at the unsigned part, so a sign before `0x` fails it, and
    // the token then fails as a decimal at the `x`. Example: `-0x1` is an invalid number.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
        const int base = t[1] == 'x' ? 16 : t[1] == 'o' ? 8 : 2;
        bool (*digit)(int) = base == 16 ? is_hex_digit : base == 8 ? is_octal : is_binary;
        std::size_t pos = 2;
        if (!scan_digits(t, pos, digit) || pos != t.size())
            return bad();
        std::uint64_t magnitude = 0;
        for (std::size_t k = 2; k < t.size(); ++k) {
            if (t[k] == '_')
                continue;
            const auto d = static_cast<std::uint64_t>(hex_value(static_cast<unsigned char>(t[k])));
            // Refuses before multiplying when magnitude * base + d would pass INT64_MAX; prefixed
            // integers have no sign, so the signed maximum is the limit. Example:
            // 0x7FFFFFFFFFFFFFFF is read, 0x8000000000000000 is refused.
            if (magnitude > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - d) / base)
                return fail(start, "integer does not fit in 64 bits");
            magnitude = magnitude * static_cast<std::uint64_t>(base) + d;
        }
        out = Value(static_cast<std::int64_t>(magnitude));
        return true;
    }

    std::size_t pos = t.size() - unsigned_part.size();
    const std::size_t int_start = pos;
    if (!scan_digits(t, pos, is_decimal))
        return bad();
    // Only the integer part is checked: `0.5` and `0e1` pass, `012` and `00.5` do not.
    if (t[int_start] == '0' && pos - int_start > 1)
        return fail(start, "leading zeros are not allowed");
    bool is_float = false;
    if (pos < t.size() && t[pos] == '.') {
        ++pos;
        if (!scan_digits(t, pos, is_decimal))
            return bad();
        is_float = true;
    }
    // The exponent may carry its own sign; `1e` and `1e+` have no exponent digits and are refused.
    if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
        ++pos;
        if (pos < t.size() && (t[pos] == '+' || t[pos] == '-'))
            ++pos;
        if (!scan_digits(t, pos, is_decimal))
            return bad();
        is_float = true;
    }
    if (pos != t.size())
        return bad();

    if (!is_float) {
        std::uint64_t magnitude = 0;
        // The negative range reaches one further: -9223372036854775808 is read,
        // 9223372036854775808 is refused.
        const std::uint64_t limit =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
        for (char c : unsigned_part) {
            if (c == '_')
                continue;
            const auto d = static_cast<std::uint64_t>(c - '0');
            if (magnitude > (limit - d) / 10)
                return fail(start, "integer does not fit in 64 bits");
            magnitude = magnitude * 10 + d;
        }
        // Computing 0 - magnitude unsigned and then converting gives INT64_MIN for a magnitude of
        // 2^63, where negating a signed value would overflow.
        const auto value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
        out = Value(value);
        return true;
    }

    // from_chars reads a leading minus but neither underscores nor a leading plus, so those two
    // are removed.
    std::string digits;
    digits.reserve(t.size());
    for (char c : t)
        if (c != '_' && c != '+')
            digits += c;
    double number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec == std::errc::result_out_of_range) {
        // Out of range is either too large (refused: TOML floats are binary64)
        // or too small, which reads as a zero of the same sign.
        const std::size_t e = digits.find_first_of("eE");
        const std::string_view mantissa = std::string_view(digits).substr(0, e);
        const long exponent = e == std::string::npos ? 0 : std::strtol(digits.c_str() + e + 1, nullptr, 10);
        const std::size_t integer_digits = mantissa.find('.') == std::string_view::npos
                                               ? mantissa.size()
                                               : mantissa.find('.');
        // The value counts as too large when the exponent is positive, or when the part before the
        // point has more than one character and one of them is neither 0 nor a minus sign.
        // Example, when this branch is taken: `1e400` is refused and `1e-400` reads as 0.0.
        const bool huge = exponent > 0 || (integer_digits > 1 && mantissa.find_first_not_of("-0") < integer_digits);
        if (huge)
            return fail(start, "float does not fit in 64 bits");
        number = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != digits.data() + digits.size()) {
        return bad();
    }
    out = Value(number);
    return true;
}

bool Parser::read_two_digits(int& out) {
    if (!is_digit(ch()) || !is_digit(ch(1)))
        return false;
    out = (ch() - '0') * 10 + (ch(1) - '0');
    m_i += 2;
    return true;
}

// Reads HH:MM:SS with an optional fraction; a time without seconds is refused. Fraction digits
// past nine are read and dropped, and fewer are scaled up so the field holds nanoseconds. Example:
// `.5` gives 500000000, `.1234567891` gives 123456789. Faults are reported at the time's first
// digit.
bool Parser::read_time(Time& out) {
    const std::size_t at = m_i;
    if (!read_two_digits(out.hour) || ch() != ':')
        return fail(at, "invalid time");
    ++m_i;
    if (!read_two_digits(out.minute) || ch() != ':')
        return fail(at, "invalid time (TOML 1.0 requires seconds)");
    ++m_i;
    if (!read_two_digits(out.second))
        return fail(at, "invalid time");
    if (ch() == '.') {
        ++m_i;
        if (!is_digit(ch()))
            return fail(at, "invalid time: no digits after the decimal point");
        int count = 0;
        while (is_digit(ch())) {
            if (count < 9) {
                out.nanosecond = out.nanosecond * 10 + static_cast<std::uint32_t>(ch() - '0');
                ++count;
            }
            ++m_i;
        }
        for (; count < 9; ++count)
            out.nanosecond *= 10;
    }
    // Second 60 is a leap second, which RFC 3339 allows.
    if (out.hour > 23 || out.minute > 59 || out.second > 60)
        return fail(at, "time out of range");
    return true;
}

// Entered with two digits seen. `HH:` makes a local time; otherwise a date YYYY-MM-DD, checked
// against the month's length, is read, then optionally a time after T, t or a space, then Z or a
// ±HH:MM offset. The result is a local date, local time, local date-time or offset date-time
// accordingly.
bool Parser::parse_date_time(Value& out) {
    const std::size_t at = m_i;
    if (ch(2) == ':') {
        Time time;
        if (!read_time(time))
            return false;
        out = Value(time);
        return true;
    }
    Date date;
    int century = 0;
    int year = 0;
    if (!read_two_digits(century) || !read_two_digits(year) || ch() != '-')
        return fail(at, "invalid date");
    date.year = century * 100 + year;
    ++m_i;
    if (!read_two_digits(date.month) || ch() != '-')
        return fail(at, "invalid date");
    ++m_i;
    if (!read_two_digits(date.day))
        return fail(at, "invalid date");
    // A longer day, as in `2024-01-011`, is refused here instead of being cut at two digits.
    if (is_digit(ch()))
        return fail(at, "invalid date");
    // Example: 2023-02-29 is out of range, while 2024-02-29 is read.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > days_in_month(date.year, date.month))
        return fail(at, "date out of range");

    const int c = ch();
    // A space starts the time only when a digit follows it, so `d = 2024-01-01 # note` stays a
    // date.
    if (!(c == 'T' || c == 't' || (c == ' ' && is_digit(ch(1))))) {
        out = Value(date);
        return true;
    }
    ++m_i;
    Time time;
    if (!read_time(time))
        return false;
    const int z = ch();
    if (z == 'Z' || z == 'z') {
        ++m_i;
        out = Value(OffsetDateTime{date, time, 0});
        return true;
    }
    if (z == '+' || z == '-') {
        const std::size_t offset_at = m_i;
        ++m_i;
        int hours = 0;
        int minutes = 0;
        if (!read_two_digits(hours) || ch() != ':')
            return fail(offset_at, "invalid time offset");
        ++m_i;
        if (!read_two_digits(minutes))
            return fail(offset_at, "invalid time offset");
        if (hours > 23 || minutes > 59)
            return fail(offset_at, "time offset out of range");
        // The offset is kept in minutes with the sign of the text: `-05:30` gives -330, and `Z`
        // gives 0.
        const int offset = hours * 60 + minutes;
        out = Value(OffsetDateTime{date, time, z == '-' ? -offset : offset});
        return true;
    }
    out = Value(LocalDateTime{date, time});
    return true;
}

// Items of mixed types are accepted, and so is a trailing comma before `]`, but not a leading or
// doubled one. Example: `[1, 2,]` parses, while `[,1]` fails as an invalid value.
bool Parser::parse_array(Value& out, int depth) {
    // depth counts the levels above the array: with kMaxDepth at 256, an array at depth 255 is the
    // deepest accepted, and an array or inline table among its items, at 256, is refused.
    if (depth >= kMaxDepth)
        return fail(m_i, "values nested deeper than 256 levels");
    const std::size_t open = m_i;
    ++m_i;
    Array items;
    for (;;) {
        if (!skip_array_trivia())
            return false;
        if (ch() == ']')
            break;
        if (ch() == -1)
            return fail(open, "unterminated array");
        Value item{false};
        if (!parse_value(item, depth + 1))
            return false;
        items.push_back(std::move(item));
        if (!skip_array_trivia())
            return false;
        if (ch() == ',') {
            ++m_i;
            continue;
        }
        if (ch() == ']')
            break;
        if (ch() == -1)
            return fail(open, "unterminated array");
        return fail(m_i, "expected ',' or ']' in an array");
    }
    ++m_i;
    out = Value(std::move(items));
    return true;
}

// Must stay on one line. Dotted keys build dotted tables inside this table, with no header context
// in their error paths. Unlike in arrays, a trailing comma is refused, since a key must follow
// every comma: `{a = 1,}` fails.
bool Parser::parse_inline_table(Value& out, int depth) {
    if (depth >= kMaxDepth)
        return fail(m_i, "values nested deeper than 256 levels");
    const std::size_t open = m_i;
    ++m_i;
    Table table(TableKind::Inline);
    skip_blanks();
    // `{}` and `{ }` are the empty inline table.
    if (ch() == '}') {
        ++m_i;
        out = Value(std::move(table));
        return true;
    }
    for (;;) {
        skip_blanks();
        const std::size_t key_at = m_i;
        if (ch() == '\n' || ch() == '\r')
            return fail(m_i, "a line break inside an inline table (it must stay on one line)");
        if (ch() == '}' || ch() == ',')
            return fail(m_i, "expected a key in an inline table");
        Parts parts;
        if (!parse_key(parts))
            return false;
        if (ch() != '=')
            return fail(m_i, "expected '=' after the key");
        ++m_i;
        skip_blanks();
        // Dotted parts nest the value deeper: in `{a.b = [1]}` the array is read at depth + 2.
        const int inner = depth + static_cast<int>(parts.size());
        if (inner > kMaxDepth)
            return fail(key_at, "values nested deeper than 256 levels");
        Value value{false};
        if (!parse_value(value, inner))
            return false;
        // A nested inline table is not a dotted table, so dotted keys cannot reach into it: `{a =
        // {}, a.b = 1}` is refused.
        Table* parent = dotted_parent(table, parts, key_at, {});
        if (parent == nullptr)
            return false;
        if (parent->find(parts.back()) != nullptr)
            return fail(key_at, "key " + show_path(parts, parts.size()) + " is already defined");
        parent->append(parts.back(), std::move(value));
        skip_blanks();
        if (ch() == ',') {
            ++m_i;
            continue;
        }
        if (ch() == '}') {
            ++m_i;
            break;
        }
        if (ch() == -1)
            return fail(open, "unterminated inline table");
        if (ch() == '\n' || ch() == '\r')
            return fail(m_i, "a line break inside an inline table (it must stay on one line)");
        return fail(m_i, "expected ',' or '}' in an inline table");
    }
    out = Value(std::move(table));
    return true;
}

}  // namespace detail

std::string ParseError::describe() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason;
}

// The text is copied into the store first, so span offsets of the parsed document equal offsets in
// the caller's text; the two extra reserved bytes cover a CRLF that may be added.
Result<Document, ParseError> Document::parse(std::string_view text) {
    Document doc;
    doc.m_store.reserve(text.size() + 2);
    doc.m_store.assign(text);
    const std::size_t first_break = text.find('\n');
    // The first line's ending decides the break for lines that edits write later; a text without
    // any line feed keeps LF.
    if (first_break != std::string_view::npos && first_break > 0 && text[first_break - 1] == '\r')
        doc.m_newline = "\r\n";
    // Internally every line ends with a line break, so edits never have to
    // wonder whether they append to an unfinished line; render() takes the
    // added break away again. A final bare CR is left for the parser to refuse.
    const std::size_t body = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // Example: `a = 1` is stored as `a = 1\n` with the flag set; an empty text, or one holding
    // only a byte-order mark, gets nothing added.
    if (text.size() > body && text.back() != '\n' && text.back() != '\r') {
        doc.m_missing_final_newline = true;
        doc.m_store += doc.m_newline;
    }
    // The parser reads the store, not the caller's text, so the added break is laid out like any
    // other line ending.
    detail::Parser parser(doc, doc.m_store);
    if (!parser.run()) {
        ParseError error = std::move(parser.error());
        return unexpected(std::move(error));
    }
    return doc;
}

}  // namespace zt::toml
