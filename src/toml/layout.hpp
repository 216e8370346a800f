// The written form of a document: every byte of the text, cut into the pieces
// that edits move, replace or drop. Private to the TOML library's sources.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zt::toml::layout {

// A stretch of the document's text store. The store holds the parsed text and,
// after it, any text that edits wrote; spans never move, so they stay valid as
// the store grows.
struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint32_t size() const { return end - begin; }
    bool empty() const { return begin == end; }
};

// One `key = value` line.
struct Entry {
    Span leading;   // whole comment and blank lines above it, then the indentation of its own line
    Span key;       // the key as written, through the equals sign and the blanks after it
    Span value;     // the value as written (several lines for multi-line strings and arrays)
    Span trailing;  // blanks, an optional comment and the line break after the value
};

// A [header] or [[header]] line with the lines under it, up to the next header.
// The root's block comes first; its "header" is the byte-order mark, if any.
struct Section {
    Span header;                   // indentation, header, blanks, comment, line break
    std::vector<Entry*> entries;   // owned by the document
    Span trailing;                 // comment and blank lines after the last entry
};

// Where trivia (whole comment and blank lines) splits when something is placed
// into it. Comments directly above the next header, without a blank line between,
// belong to that header (`attached`); the rest belongs to what stands above. New
// things go after the last comment line of the part above (`cut`), so that the
// blank lines that separated it from what follows (`cut`..`attached`) can go on
// separating.
struct TriviaSplit {
    std::size_t cut = 0;
    std::size_t attached = 0;
};
TriviaSplit split_trivia(std::string_view trivia);

// Offset just past the last line break of `leading`, i.e. the comment and blank
// lines without the indentation of the entry's own line.
std::size_t whole_lines_end(std::string_view leading);

}  // namespace zt::toml::layout

namespace zt::toml {
class Value;
}

namespace zt::toml::detail {

// Reads one value's text as a document would at `depth` (the number of tables
// above it), so that an edit holds exactly what a later parse of the rendered
// text gives. False when the text is not one valid TOML value there.
bool read_value(std::string_view text, int depth, Value& out);

}  // namespace zt::toml::detail
