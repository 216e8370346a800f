// The document's edits. Each one changes the decoded tree and the written form
// together: untouched pieces of text are never rewritten, new text is appended
// to the store and spliced in by span.
#include <unordered_set>

#include "toml/document.hpp"
#include "toml/write.hpp"

namespace zt::toml {
namespace {

// Builds `[p1.p2.key]` from the path and the key, each name passed through write_key and joined by
// dots; place_section adds the line break and any blank line above.
std::string header_text(const KeyPath& path, std::string_view key) {
    std::string out = "[";
    for (const std::string& name : path) {
        out += write_key(name);
        out += '.';
    }
    out += write_key(key);
    out += ']';
    return out;
}

// What the document will hold once `value` is written at `depth`: a value
// decoded from its own written text, so the tree never differs from a fresh
// parse of the rendered document.
Result<Value, EditError> written_form(const Value& value, int depth, std::string& text) {
    text = write_value(value);
    Value decoded{false};
    // Depth past kMaxDepth, and text that read_value refuses at that depth (for instance nesting
    // that would go past the limit there), both end in Unwritable before anything in the document
    // changes.
    if (depth > kMaxDepth || !detail::read_value(text, depth, decoded))
        return unexpected(EditError::Unwritable);
    return decoded;
}

}  // namespace

// A span names one contiguous stretch of the store, so text that must be moved next to other text
// is copied into a fresh span that holds both.
layout::Span Document::concat(std::string_view a, std::string_view b) {
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined += a;
    joined += b;
    return store(joined);
}

// Gives the break that the old trailing piece ended with (CRLF, LF, or empty when it ended with
// neither), so a replaced value keeps its line's own ending.
std::string_view Document::line_break_of(layout::Span trailing) const {
    const std::string_view t = text(trailing);
    if (t.ends_with("\r\n"))
        return "\r\n";
    return t.ends_with('\n') ? "\n" : "";
}

// Walks the names from the root; an empty path gives the root table. A name holding an array of
// tables steps into its last element, as a header would. Implicit and dotted tables are returned,
// and set refuses new keys in them later.
Result<Table*, EditError> Document::resolve(const KeyPath& path) {
    Table* table = &m_root;
    for (const std::string& name : path) {
        Value* child = table->find(name);
        if (child == nullptr)
            return unexpected(EditError::NoSuchTable);
        if (child->is_array_of_tables()) {
            table = child->as_array()->back().as_table();
            continue;
        }
        table = child->as_table();
        if (table == nullptr)
            return unexpected(EditError::NotATable);
        if (table->kind() == TableKind::Inline)
            return unexpected(EditError::InlineTable);
    }
    return table;
}

// Appends the entry's line to the table's block. If the block already has keys, the line follows
// the last one, ahead of the block's trailing comments. In a block without keys the trailing
// trivia is split at cut. Example: trailing "#x\n\n#y\n" gives the entry leading "#x\n" and leaves
// "\n#y\n" as trailing, so the key lands under #x and the blank line still separates #y.
void Document::add_entry(Table& table, layout::Entry* entry) {
    layout::Section& section = *table.m_section;
    if (section.entries.empty()) {
        // A block without keys: the new line goes after its last comment line,
        // ahead of the blank lines that separate it from what follows.
        const layout::TriviaSplit split = layout::split_trivia(text(section.trailing));
        entry->leading = layout::Span{section.trailing.begin, section.trailing.begin + static_cast<std::uint32_t>(split.cut)};
        section.trailing.begin = entry->leading.end;
    }
    section.entries.push_back(entry);
}

Result<void, EditError> Document::set(const KeyPath& path, std::string_view key, Value value) {
    ASSIGN_OR_RETURN(Table * table, resolve(path));
    std::string written;
    // The depth is the path length plus one for the key, the same count the parser uses for a key
    // line under a header (header parts plus key parts).
    ASSIGN_OR_RETURN(Value decoded, written_form(value, static_cast<int>(path.size()) + 1, written));

    if (Value* existing = table->find(key)) {
        const Table* held = existing->as_table();
        // Any table other than an inline one, and any array of tables, has its own blocks or lines
        // rather than one value span, so it cannot be replaced here.
        if ((held != nullptr && held->kind() != TableKind::Inline) || existing->is_array_of_tables())
            return unexpected(EditError::NotAValue);
        // m_origin is null for a value without a `key = value` line of its own, so there is no
        // value span to replace.
        layout::Entry* entry = existing->m_origin;
        if (entry == nullptr)
            return unexpected(EditError::InlineTable);
        // Only the value and trailing spans change; the leading comment lines and the key text
        // keep their place. The trailing is cut down to its line break, so a comment after the old
        // value goes with it.
        entry->value = store(written);
        entry->trailing = store(std::string(line_break_of(entry->trailing)));
        decoded.m_origin = entry;
        *existing = std::move(decoded);
        return {};
    }
    // A table without a block of its own, such as one made implicitly by a longer header or by
    // dotted keys, has no lines a new key could follow.
    if (table->m_section == nullptr)
        return unexpected(EditError::NoPlaceForKey);
    layout::Entry* entry = new_entry();
    entry->key = store(write_key(key) + " = ");
    entry->value = store(written);
    entry->trailing = store(m_newline);
    add_entry(*table, entry);
    decoded.m_origin = entry;
    table->append(std::string(key), std::move(decoded));
    return {};
}

Result<void, EditError> Document::remove(const KeyPath& path, std::string_view key) {
    ASSIGN_OR_RETURN(Table * table, resolve(path));
    // index_of gives size() for an absent key.
    const std::size_t index = table->index_of(key);
    if (index == table->size())
        return unexpected(EditError::NoSuchKey);
    // The layout is dropped first, while the value and its m_origin and m_section pointers still
    // exist; erase destroys them.
    forget_layout(table->m_members[index].value);
    table->erase(key);
    return {};
}

// Drops the text of everything under `value`: its own line, the lines of its
// dotted keys, the blocks of its tables. Comment lines above a dropped line and
// comments attached to the next header stay, so no user comment is lost with a
// key it merely stood near.
void Document::forget_layout(const Value& value) {
    // Collects every entry and block reachable from the value. Inline tables count as one value:
    // their members have no lines of their own, so the walk does not enter them.
    std::unordered_set<const layout::Entry*> entries;
    std::unordered_set<const layout::Section*> sections;
    struct Walk {
        std::unordered_set<const layout::Entry*>& entries;
        std::unordered_set<const layout::Section*>& sections;
        void operator()(const Value& v) const {
            if (v.m_origin != nullptr)
                entries.insert(v.m_origin);
            if (const Table* table = v.as_table()) {
                if (table->m_section != nullptr)
                    sections.insert(table->m_section);
                if (table->kind() != TableKind::Inline)
                    for (const auto& member : table->members())
                        (*this)(member.value);
            } else if (v.is_array_of_tables()) {
                for (const Value& element : *v.as_array())
                    (*this)(element);
            }
        }
    };
    Walk{entries, sections}(value);

    // Dropped blocks leave m_order. The comments after the last blank line of a dropped block's
    // trailing stood above the next header, so they are appended to the block kept before it and
    // stay above that header. kept.back() exists for every dropped block because the root's block
    // comes first and never belongs to a member value.
    if (!sections.empty()) {
        std::vector<layout::Section*> kept;
        kept.reserve(m_order.size());
        for (layout::Section* section : m_order) {
            if (!sections.contains(section)) {
                kept.push_back(section);
                continue;
            }
            const std::string_view trivia = text(section->trailing);
            const std::string_view attached = trivia.substr(layout::split_trivia(trivia).attached);
            if (!attached.empty())
                kept.back()->trailing = concat(text(kept.back()->trailing), attached);
        }
        m_order = std::move(kept);
    }
    if (entries.empty())
        return;
    // Every remaining block then loses its dropped entries. The whole comment and blank lines
    // above a dropped entry are carried to the next kept entry's leading, or, when none follows in
    // the block, to the front of the block's trailing; only the dropped line's indentation goes
    // with it.
    for (layout::Section* section : m_order) {
        std::vector<layout::Entry*> kept;
        std::string carried;  // comment lines of dropped entries, for the next line
        for (layout::Entry* entry : section->entries) {
            if (entries.contains(entry)) {
                const std::string_view leading = text(entry->leading);
                carried += leading.substr(0, layout::whole_lines_end(leading));
                continue;
            }
            if (!carried.empty()) {
                entry->leading = concat(carried, text(entry->leading));
                carried.clear();
            }
            kept.push_back(entry);
        }
        // Blocks without dropped entries are left as they are, with no new spans stored.
        if (kept.size() == section->entries.size())
            continue;
        if (!carried.empty())
            section->trailing = concat(carried, text(section->trailing));
        section->entries = std::move(kept);
    }
}

layout::Section* Document::section_before(const Table& parent, std::size_t index) const {
    // Walks the tree depth first, members in order, remembering the last block met, and stops on
    // reaching member `index` of `parent`. Example: root holding [a] and [a.x], with b added at
    // index 1 of the root, gives [a.x]'s block. With no table block before that member, the root's
    // block is returned.
    layout::Section* last = m_order.front();
    struct Walk {
        const Table& parent;
        std::size_t index;
        layout::Section*& last;
        bool operator()(const Table& table) const {
            if (table.m_section != nullptr)
                last = table.m_section;
            for (std::size_t i = 0; i < table.members().size(); ++i) {
                // The walk stops before the member itself, so a table just put at `index` is not
                // visited and cannot be returned as its own predecessor.
                if (&table == &parent && i == index)
                    return true;
                const Value& v = table.members()[i].value;
                if (v.is_array_of_tables()) {
                    for (const Value& element : *v.as_array())
                        if ((*this)(*element.as_table()))
                            return true;
                } else if (const Table* sub = v.as_table(); sub != nullptr && sub->kind() != TableKind::Inline) {
                    if ((*this)(*sub))
                        return true;
                }
            }
            return false;
        }
    };
    Walk{parent, index, last}(m_root);
    return last;
}

// Puts the new block after `after` and splits that block's trailing trivia: its comments up to cut
// stay with it, its blank lines move above the new header, and the comments attached to the next
// header move behind the new block, so they still stand above that header.
void Document::place_section(layout::Section* after, layout::Section* section, std::string_view header) {
    const layout::Span trivia_span = after->trailing;
    const std::string_view trivia = text(trivia_span);
    const layout::TriviaSplit split = layout::split_trivia(trivia);
    const std::string_view blank_lines = trivia.substr(split.cut, split.attached - split.cut);
    const std::string_view attached = trivia.substr(split.attached);

    std::size_t position = 0;
    while (m_order[position] != after)
        ++position;
    // False only when the new block would open the text: it follows the root's block, which has no
    // keys and no comments before cut. Then no blank line goes above the header.
    const bool text_before = !(position == 0 && after->entries.empty() && split.cut == 0);
    // Something follows when comments were attached to the next header or any block comes later;
    // one blank line then separates the new block from it.
    const bool text_after = !attached.empty() || position + 1 < m_order.size();

    // Existing blank lines are reused above the header, else one line break makes a blank line.
    // Example: trailing "#a\n\n\n#b\n" (cut 3, attached 5) gives header "\n\n[key]\n" and trailing
    // "\n#b\n".
    std::string head(blank_lines.empty() ? (text_before ? std::string_view(m_newline) : std::string_view())
                                         : blank_lines);
    head += header;
    head += m_newline;
    std::string tail(text_after ? std::string_view(m_newline) : std::string_view());
    tail += attached;

    section->header = store(head);
    section->trailing = store(tail);
    // `after` keeps only its text up to cut; the rest lives on in the new header and trailing,
    // stored afresh.
    after->trailing = layout::Span{trivia_span.begin, trivia_span.begin + static_cast<std::uint32_t>(split.cut)};
    m_order.insert(m_order.begin() + static_cast<std::ptrdiff_t>(position) + 1, section);
}

Result<void, EditError> Document::set_table(const KeyPath& path, std::string_view key, const Table& table) {
    ASSIGN_OR_RETURN(Table * parent, resolve(path));
    // The depth of the new table itself; its members are read at depth + 1, the depth a key line
    // in its block has when the rendered text is parsed.
    const int depth = static_cast<int>(path.size()) + 1;
    if (depth > kMaxDepth)
        return unexpected(EditError::Unwritable);

    // Everything that can fail comes before the first change.
    Table fresh(TableKind::Standard);
    // written keeps each member's text by index, and the entries below take it in the same order.
    std::vector<std::string> written(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Table::Member& member = table.members()[i];
        ASSIGN_OR_RETURN(Value decoded, written_form(member.value, depth + 1, written[i]));
        fresh.set(member.key, std::move(decoded));
    }

    layout::Section* section = new_section();
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        layout::Entry* entry = new_entry();
        entry->key = store(write_key(fresh.m_members[i].key) + " = ");
        entry->value = store(written[i]);
        entry->trailing = store(m_newline);
        section->entries.push_back(entry);
        // Each member points at its own line, so a later set or remove on this table finds its
        // text.
        fresh.m_members[i].value.m_origin = entry;
    }
    fresh.m_section = section;

    // A replaced key keeps its position among the parent's members and a new key goes last;
    // section_before then finds the block that precedes that position in either case.
    std::size_t index = parent->index_of(key);
    if (index < parent->size()) {
        // The old value's lines and blocks are dropped while its layout pointers can still be
        // walked, before the assignment destroys it.
        forget_layout(parent->m_members[index].value);
        parent->m_members[index].value = Value(std::move(fresh));
    } else {
        parent->append(std::string(key), Value(std::move(fresh)));
        index = parent->size() - 1;
    }
    // The header is built from `path` as given, so a name in it that holds an array of tables is
    // written as in a TOML header, standing for its last element.
    place_section(section_before(*parent, index), section, header_text(path, key));
    return {};
}

}  // namespace zt::toml
