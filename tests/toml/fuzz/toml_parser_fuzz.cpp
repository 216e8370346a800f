// libFuzzer target for the TOML document. For every input the parser accepts:
// rendering gives the input back byte for byte, the rendering parses again to
// the same values, and edits leave a text that parses to exactly what the
// edited document holds, with its byte-order mark and final line break (or
// lack of one) kept.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toml/document.hpp"

namespace {

using zt::toml::Document;
using zt::toml::Table;
using zt::toml::TableKind;
using zt::toml::Value;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "toml fuzz: %s\n", what);
    std::abort();
}

void check_consistent(const Document& doc, std::string_view original) {
    const std::string rendered = doc.render();
    auto again = Document::parse(rendered);
    if (!again)
        fault(("edited text does not parse: " + again.error().describe()).c_str());
    if (!(again->root() == doc.root()))
        fault("edited text parses to other values than the document holds");
    const bool bom = original.starts_with("\xEF\xBB\xBF");
    if (rendered.starts_with("\xEF\xBB\xBF") != bom)
        fault("byte-order mark not kept");
    const std::size_t body = bom ? 3 : 0;
    const bool missing_break = original.size() > body && !original.ends_with('\n');
    if (missing_break && rendered.ends_with('\n'))
        fault("a final line break appeared");
}

Table sample_table() {
    Table t;
    t.set("name", "Zentrel");
    t.set("base_url", "C:\\Users\\me\\\"quoted\"\n");
    t.set("flag", false);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = Document::parse(text);
    if (!parsed)
        return 0;
    Document& doc = *parsed;
    if (doc.render() != text)
        fault("render differs from the parsed text");
    check_consistent(doc, text);

    // Edits of the kinds the Codex writer makes, on whatever the input holds.
    (void)doc.set({}, "model", "gpt-fuzz");
    (void)doc.set({}, "zt_new_key", std::int64_t{42});
    check_consistent(doc, text);
    if (!doc.root().empty()) {
        const std::string first = doc.root().members().front().key;
        const Value& value = doc.root().members().front().value;
        const Table* table = value.as_table();
        if (table != nullptr && (table->kind() == TableKind::Standard || table->kind() == TableKind::Implicit)) {
            (void)doc.set_table({first}, "custom", sample_table());
            check_consistent(doc, text);
        }
        const std::string last = doc.root().members().back().key;
        (void)doc.remove({}, last);
        check_consistent(doc, text);
    }
    if (doc.root().size() > 1) {
        // Whatever the second key holds (a value, dotted keys, an array of
        // tables, a table with sub-tables) is replaced by a table whole.
        const std::string second = doc.root().members()[1].key;
        (void)doc.set_table({}, second, sample_table());
        check_consistent(doc, text);
    }
    (void)doc.set_table({}, "model_providers", sample_table());
    check_consistent(doc, text);
    return 0;
}
