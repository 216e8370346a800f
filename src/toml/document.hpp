// A TOML 1.0.0 document that keeps every byte of its text: parse it, read its
// decoded values, edit it, render it. Rendering an unedited document gives back
// the parsed text byte for byte; an edit changes the text only where it must.
// Included by anyone who reads or edits TOML.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "toml/layout.hpp"
#include "toml/value.hpp"

namespace zt::toml {

// Nesting deeper than this (tables, arrays and inline tables together) is
// refused, so that no input can exhaust the stack of whoever walks the values.
inline constexpr int kMaxDepth = 256;

struct ParseError {
    std::size_t line = 1;    // 1-based
    std::size_t column = 1;  // 1-based, in characters
    std::size_t offset = 0;  // in bytes from the start of the text
    std::string reason;      // English, for developers and tools

    // "line 3, column 7: <reason>"
    std::string describe() const;
};

enum class EditError {
    NoSuchTable,    // a name on the table's path is absent
    NotATable,      // a name on the table's path holds something other than a table
    InlineTable,    // the table is written inline; only its whole value can be replaced
    NotAValue,      // set: the key holds a table or an array of tables
    NoPlaceForKey,  // set: a new key for an implicit or dotted table, which has no lines of its own
    NoSuchKey,      // remove: the key is absent
    Unwritable,     // the value or table has no TOML form there: a date or time out of
                    // range, or nesting deeper than kMaxDepth
};

// Names from the root to a table. A name that holds an array of tables stands
// for its last element, as it does in a TOML header.
using KeyPath = std::vector<std::string>;

class Document {
public:
    // An empty document.
    Document();

    // The text must be a whole TOML 1.0.0 document in UTF-8 (a byte-order mark
    // is allowed and kept). Anything TOML 1.0.0 does not allow is refused with
    // the place and reason of the first fault.
    static Result<Document, ParseError> parse(std::string_view text);

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    const Table& root() const { return m_root; }

    std::string render() const;

    // Edits. References into root() do not survive them. Lines that an edit
    // writes use the document's line break (CRLF when its first line ends so),
    // and a document that did not end with a line break still does not.

    // Gives `key` of the table at `table` a new value (an inline table's whole
    // value included). An existing key keeps its place and the comment lines
    // above it; a comment after the old value on the same line goes with it. A
    // new key is written as `key = value` after the table's last key (for the
    // root: before the first header). In a table without keys it goes after the
    // comment lines that a blank line parts from what follows, else first:
    // comments directly above the next header stay with that header.
    Result<void, EditError> set(const KeyPath& table, std::string_view key, Value value);

    // Removes `key` with everything under it (its line, or its tables' blocks).
    // Comment lines above a removed line stay.
    Result<void, EditError> remove(const KeyPath& table, std::string_view key);

    // Makes `key` of the table at `parent` a standard table with the members of
    // `table`, one `key = value` line each in their order (nested tables written
    // inline), replacing whatever the key held whole. The new block goes
    // directly after the block of the table that precedes it in the tree
    // (walked depth first, members in order), so a replaced table stays among
    // its siblings and a new one follows its last sibling; a blank line
    // separates it from what stands around it.
    Result<void, EditError> set_table(const KeyPath& parent, std::string_view key, const Table& table);

private:
    friend class detail::Parser;

    std::string_view text(layout::Span span) const;
    layout::Span store(std::string_view text);
    layout::Entry* new_entry();
    layout::Section* new_section();
    std::string_view line_break_of(layout::Span trailing) const;

    layout::Span concat(std::string_view a, std::string_view b);
    Result<Table*, EditError> resolve(const KeyPath& path);
    void add_entry(Table& table, layout::Entry* entry);
    void forget_layout(const Value& value);
    layout::Section* section_before(const Table& parent, std::size_t index) const;
    void place_section(layout::Section* after, layout::Section* section, std::string_view header);

    std::string m_store;
    std::string m_newline = "\n";
    bool m_missing_final_newline = false;
    std::deque<layout::Entry> m_entries;    // stable addresses; values point at their lines
    std::deque<layout::Section> m_sections;
    std::vector<layout::Section*> m_order;  // blocks in text order; the root's first
    Table m_root{TableKind::Root};
};

}  // namespace zt::toml
