/*
 * Keeps all of a document's text in one string, m_store, and turns the layout pieces that name it
 * by offset spans back into text. The constructor creates the root table's block and puts it first
 * in m_order, the list of blocks in text order; the parser and the edits take m_order.front() as
 * that root block. render() joins, for each block, its header, then each entry's leading, key,
 * value and trailing pieces, then the block's trailing trivia, so spans that no edit touched give
 * back the parsed bytes.
 */
#include "toml/document.hpp"

namespace zt::toml {

namespace layout {

// Reads the trivia one line at a time. Each blank line moves attached past itself and sets cut to
// the end of the last comment line before it. After the loop, attached is where the comments after
// the last blank line begin. Example: "#a\n\n#b\n" gives cut 3 and attached 4; with no blank line
// both stay 0, and every comment belongs to the next header.
TriviaSplit split_trivia(std::string_view trivia) {
    TriviaSplit split;
    std::size_t last_comment_end = 0;
    std::size_t pos = 0;
    while (pos < trivia.size()) {
        std::size_t end = trivia.find('\n', pos);
        end = end == std::string_view::npos ? trivia.size() : end + 1;
        const std::string_view line = trivia.substr(pos, end - pos);
        if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            split.attached = end;
            split.cut = last_comment_end;
        } else {
            last_comment_end = end;
        }
        pos = end;
    }
    return split;
}

std::size_t whole_lines_end(std::string_view leading) {
    const std::size_t last = leading.rfind('\n');
    return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace layout

Document::Document() {
    layout::Section* root = new_section();
    m_order.push_back(root);
    m_root.m_section = root;
}

Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::string_view Document::text(layout::Span span) const {
    return std::string_view(m_store).substr(span.begin, span.size());
}

// begin is read before appending, so the returned span covers exactly the added bytes. A view into
// m_store itself could be invalidated when append reallocates, which is why that case is copied
// first.
layout::Span Document::store(std::string_view added) {
    const auto begin = static_cast<std::uint32_t>(m_store.size());
    if (added.data() >= m_store.data() && added.data() < m_store.data() + m_store.size())
        m_store.append(std::string(added));  // appending a piece of itself: copy it first
    else
        m_store.append(added);
    return layout::Span{begin, static_cast<std::uint32_t>(m_store.size())};
}

layout::Entry* Document::new_entry() { return &m_entries.emplace_back(); }
layout::Section* Document::new_section() { return &m_sections.emplace_back(); }

std::string Document::render() const {
    std::string out;
    out.reserve(m_store.size());
    for (const layout::Section* section : m_order) {
        out += text(section->header);
        for (const layout::Entry* entry : section->entries) {
            out += text(entry->leading);
            out += text(entry->key);
            out += text(entry->value);
            out += text(entry->trailing);
        }
        out += text(section->trailing);
    }
    // Internally every line ends with a break; a text that had none at its end
    // still has none, also when an edit left blank lines last.
    if (m_missing_final_newline) {
        while (out.ends_with('\n'))
            out.resize(out.size() - (out.ends_with("\r\n") ? 2 : 1));
    }
    return out;
}

}  // namespace zt::toml
