// Editing golden tests: given this text, running this edit, gives exactly this
// text. After every edit the rendered text must parse again to the very values
// the edited document holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "toml/document.hpp"

namespace zt::toml {
namespace {

using Edit = std::function<void(Document&)>;

// One golden case: a label shown on failure, the input text, the edit, and the exact text the
// rendering must equal.
struct Golden {
    const char* name;
    std::string before;
    Edit edit;
    std::string after;
};

// An ASSERT inside a helper returns only from the helper. When an edit fails, the failure is
// recorded but the rest of the calling lambda still runs. The error enum is printed as its
// integer.
void expect_ok(const Result<void, EditError>& done) {
    ASSERT_TRUE(done.has_value()) << "edit failed with error " << static_cast<int>(done.error());
}

// The two-key table the set_table goldens insert. The expected texts show its keys in the order
// they are set here.
Table provider() {
    Table t;
    t.set("name", "Zentrel");
    t.set("supports_websockets", false);
    return t;
}

// Each case parses, edits, and compares the rendering exactly. It then parses the rendering again
// and compares its values with the edited tree, so the text and the tree must agree. A failed
// ASSERT returns only from run, and the caller's loop continues with the next case.
void run(const Golden& g) {
    SCOPED_TRACE(g.name);
    auto doc = Document::parse(g.before);
    ASSERT_TRUE(doc.has_value()) << doc.error().describe();
    // The edit reports its own failures through expect_ok inside the lambda. run itself receives
    // no result from it.
    g.edit(*doc);
    const std::string rendered = doc->render();
    EXPECT_EQ(rendered, g.after);
    auto again = Document::parse(rendered);
    ASSERT_TRUE(again.has_value()) << again.error().describe() << "\n" << rendered;
    EXPECT_TRUE(again->root() == doc->root());
}

// These goldens replace only the value text. The key's spelling, indentation and spacing, the
// comments above, and the line ending stay as they were. A comment after the old value is dropped,
// and a multi-line array collapses to one line.
TEST(TomlEdit, SetReplacesAValueInPlace) {
    const Golden cases[] = {
        {"keeps the key's place and the comments above it; drops the comment after the old value",
         "# chosen by me\nmodel = \"o3\"  # old choice\nother = 1\n",
         [](Document& d) { expect_ok(d.set({}, "model", "gpt-5")); },
         "# chosen by me\nmodel = \"gpt-5\"\nother = 1\n"},
        {"keeps the key's own spelling and spacing",
         "  'model'   =   \"o3\"\n",
         [](Document& d) { expect_ok(d.set({}, "model", "gpt-5")); },
         "  'model'   =   \"gpt-5\"\n"},
        {"a multi-line value is replaced whole",
         "list = [\n  1, # one\n  2,\n]\nnext = true\n",
         [](Document& d) { expect_ok(d.set({}, "list", Array{Value(std::int64_t{3})})); },
         "list = [3]\nnext = true\n"},
        {"a key written with dotted keys in a table's block",
         "[tool]\nlint.level = 1 # strict\nlint.fix = true\n",
         [](Document& d) { expect_ok(d.set({"tool", "lint"}, "level", std::int64_t{2})); },
         "[tool]\nlint.level = 2\nlint.fix = true\n"},
        {"keeps a CRLF line a CRLF line",
         "a = 1\r\nb = 2 # two\r\n",
         [](Document& d) { expect_ok(d.set({}, "b", "x")); },
         "a = 1\r\nb = \"x\"\r\n"},
        {"the last line of a text without a final line break",
         "a = 1\nb = 2 # two",
         [](Document& d) { expect_ok(d.set({}, "b", std::int64_t{3})); },
         "a = 1\nb = 3"},
        {"an inline table's whole value",
         "t = { a = 1 }\n",
         [](Document& d) {
             // A Table passed to set renders inline, as the golden shows. It replaces the old
             // inline table whole, so key a is gone.
             Table inline_table;
             inline_table.set("b", "two");
             expect_ok(d.set({}, "t", inline_table));
         },
         "t = { b = \"two\" }\n"},
    };
    for (const auto& g : cases)
        run(g);
}

// These goldens pin where a new key lands: after the table's last own key, before trailing
// comments and the blank line ahead of the next header. They also show that CRLF, a missing final
// break, a trailing comment, and a byte-order mark survive. Keys needing quotes get basic quotes.
// Backslash paths become literal strings unless they hold an apostrophe.
TEST(TomlEdit, SetAddsANewKeyAfterTheTablesOwnKeys) {
    const Golden cases[] = {
        {"root: after the last root key, before the first header and its comments",
         "a = 1\n\n# about t\n[t]\nx = 1\n",
         [](Document& d) { expect_ok(d.set({}, "b", std::int64_t{2})); },
         "a = 1\nb = 2\n\n# about t\n[t]\nx = 1\n"},
        {"root without keys: after the file's opening comment, before the blank line",
         "# my settings\n\n[t]\n",
         [](Document& d) { expect_ok(d.set({}, "b", true)); },
         "# my settings\nb = true\n\n[t]\n"},
        {"root without keys: a comment directly above the first header stays with it",
         "# about t\n[t]\n",
         [](Document& d) { expect_ok(d.set({}, "b", true)); },
         "b = true\n# about t\n[t]\n"},
        {"an empty text",
         "",
         [](Document& d) {
             // The second set appends after the key the first one wrote, so a document stays
             // editable after an edit.
             expect_ok(d.set({}, "model", "gpt-5"));
             expect_ok(d.set({}, "model_provider", "custom"));
         },
         "model = \"gpt-5\"\nmodel_provider = \"custom\"\n"},
        {"a standard table with keys",
         "[t]\nx = 1\n# tail comment\n\n[u]\n",
         [](Document& d) { expect_ok(d.set({"t"}, "y", std::int64_t{2})); },
         "[t]\nx = 1\ny = 2\n# tail comment\n\n[u]\n"},
        {"a standard table without keys",
         "[t]\n\n[u]\n",
         [](Document& d) { expect_ok(d.set({"t"}, "y", std::int64_t{2})); },
         "[t]\ny = 2\n\n[u]\n"},
        {"the last element of an array of tables",
         "[[p]]\nn = 1\n[[p]]\nn = 2\n",
         [](Document& d) { expect_ok(d.set({"p"}, "m", std::int64_t{3})); },
         "[[p]]\nn = 1\n[[p]]\nn = 2\nm = 3\n"},
        {"a CRLF document gets CRLF lines",
         "a = 1\r\n[t]\r\n",
         [](Document& d) { expect_ok(d.set({}, "b", std::int64_t{2})); },
         "a = 1\r\nb = 2\r\n[t]\r\n"},
        {"a text without a final line break still has none",
         "a = 1",
         [](Document& d) { expect_ok(d.set({}, "b", std::int64_t{2})); },
         "a = 1\nb = 2"},
        {"a comment at the end without a final line break stays last",
         "[t]\n# end",
         [](Document& d) { expect_ok(d.set({"t"}, "k", std::int64_t{1})); },
         "[t]\nk = 1\n# end"},
        {"the byte-order mark stays first",
         "\xEF\xBB\xBF[t]\n",
         [](Document& d) { expect_ok(d.set({}, "k", std::int64_t{1})); },
         "\xEF\xBB\xBFk = 1\n[t]\n"},
        {"a key that needs quotes",
         "",
         [](Document& d) { expect_ok(d.set({}, "a.b c", std::int64_t{1})); },
         "\"a.b c\" = 1\n"},
        {"a Windows path is written as a literal string",
         "",
         [](Document& d) { expect_ok(d.set({}, "p", "C:\\Users\\me\\.codex\\zentrel-models.json")); },
         "p = 'C:\\Users\\me\\.codex\\zentrel-models.json'\n"},
        {"a Windows path with an apostrophe is escaped in a basic string",
         "",
         [](Document& d) { expect_ok(d.set({}, "p", "C:\\Users\\O'Neil\\x.json")); },
         "p = \"C:\\\\Users\\\\O'Neil\\\\x.json\"\n"},
    };
    for (const auto& g : cases)
        run(g);
}

// Removing a key drops its line, including its trailing comment, but keeps the comments above it.
// Removing a table drops its header, its keys, its sub-tables, its scattered dotted-key lines, and
// every element of an array of tables. In the no-final-break case the blank line that would end
// the text goes as well.
TEST(TomlEdit, RemoveDropsTheLineAndKeepsTheCommentsAboveIt) {
    const Golden cases[] = {
        {"a middle key",
         "a = 1\n# about b\nb = 2 # gone too\nc = 3\n",
         [](Document& d) { expect_ok(d.remove({}, "b")); },
         "a = 1\n# about b\nc = 3\n"},
        {"the last key of a block",
         "[t]\nx = 1\n  # about y\n  y = 2\n\n[u]\n",
         [](Document& d) { expect_ok(d.remove({"t"}, "y")); },
         "[t]\nx = 1\n  # about y\n\n[u]\n"},
        {"the last line of a text without a final line break",
         "a = 1\nb = 2",
         [](Document& d) { expect_ok(d.remove({}, "b")); },
         "a = 1"},
        {"a text without a final line break gets none from the blank line that ends up last",
         "a = 1\n\n[t]\nb = 2",
         [](Document& d) { expect_ok(d.remove({}, "t")); },
         "a = 1"},
        {"a dotted table with all its lines",
         "x.a = 1\ny = 2\nx.b = 3\n",
         [](Document& d) { expect_ok(d.remove({}, "x")); },
         "y = 2\n"},
        {"a table with its sub-tables; the comment above the next header stays",
         "[a]\nk = 1\n[a.b]\nk = 2\n\n# about c\n[c]\n",
         [](Document& d) { expect_ok(d.remove({}, "a")); },
         "# about c\n[c]\n"},
        {"an array of tables, every element",
         "top = 1\n[[p]]\nn = 1\n[q]\n[[p]]\nn = 2\n",
         [](Document& d) { expect_ok(d.remove({}, "p")); },
         "top = 1\n[q]\n"},
    };
    for (const auto& g : cases)
        run(g);
}

// A new table block goes after the preceding table in tree order: its last sibling's block, or the
// block that made its parent. A blank line separates it. In "[a]\n[b]\n[a.x]\n", c follows [b],
// not [a.x]. A replaced table keeps its place, while its old keys and sub-tables go. A plain value
// under that key is removed and the table appended.
TEST(TomlEdit, SetTablePlacesTheBlockAfterThePrecedingTableOfTheTree) {
    const Golden cases[] = {
        {"a new table at the end, after a blank line",
         "a = 1\n\n[t]\nx = 1\n",
         [](Document& d) { expect_ok(d.set_table({}, "u", provider())); },
         "a = 1\n\n[t]\nx = 1\n\n[u]\nname = \"Zentrel\"\nsupports_websockets = false\n"},
        {"an empty document: no blank line first",
         "",
         [](Document& d) { expect_ok(d.set_table({}, "u", Table{})); },
         "[u]\n"},
        {"an empty table still gets its header, then a sub-table",
         "model = \"m\"\n",
         [](Document& d) {
             // An empty table still gets a header line. The sub-table added next goes after it,
             // separated by a blank line, as the golden shows.
             expect_ok(d.set_table({}, "model_providers", Table{}));
             expect_ok(d.set_table({"model_providers"}, "custom", provider()));
         },
         "model = \"m\"\n\n[model_providers]\n\n[model_providers.custom]\nname = \"Zentrel\"\n"
         "supports_websockets = false\n"},
        {"a new sub-table follows its last sibling, before unrelated tables",
         "[model_providers.other]\nname = \"o\"\n\n# servers\n[mcp_servers.x]\ncommand = \"c\"\n",
         [](Document& d) { expect_ok(d.set_table({"model_providers"}, "custom", provider())); },
         "[model_providers.other]\nname = \"o\"\n\n[model_providers.custom]\nname = \"Zentrel\"\n"
         "supports_websockets = false\n\n# servers\n[mcp_servers.x]\ncommand = \"c\"\n"},
        {"a replaced table keeps its place among its siblings and loses its extra keys",
         "[p]\n[p.a]\nk = 1\n\n[p.custom]\nname = \"old\"\nextra = 1\n\n[p.z]\nk = 2\n",
         [](Document& d) { expect_ok(d.set_table({"p"}, "custom", provider())); },
         "[p]\n[p.a]\nk = 1\n\n[p.custom]\nname = \"Zentrel\"\nsupports_websockets = false\n\n[p.z]\nk = 2\n"},
        {"a replaced table's sub-tables go with it",
         "[p.custom]\nname = \"old\"\n[p.custom.headers]\nx = \"y\"\n[q]\n",
         [](Document& d) { expect_ok(d.set_table({"p"}, "custom", provider())); },
         "[p.custom]\nname = \"Zentrel\"\nsupports_websockets = false\n\n[q]\n"},
        {"a key holding a plain value is replaced by a table",
         "[p]\ncustom = \"x\"\nkeep = 1\n",
         [](Document& d) { expect_ok(d.set_table({"p"}, "custom", provider())); },
         "[p]\nkeep = 1\n\n[p.custom]\nname = \"Zentrel\"\nsupports_websockets = false\n"},
        {"the preceding table of the tree, not of the text",
         "[a]\n[b]\n[a.x]\n",
         [](Document& d) { expect_ok(d.set_table({}, "c", Table{})); },
         "[a]\n[b]\n\n[c]\n\n[a.x]\n"},
        {"a sub-table of the last element of an array of tables",
         "[[p]]\nn = 1\n[[p]]\nn = 2\n\n[q]\n",
         [](Document& d) { expect_ok(d.set_table({"p"}, "sub", Table{})); },
         "[[p]]\nn = 1\n[[p]]\nn = 2\n\n[p.sub]\n\n[q]\n"},
        {"a sub-table of a dotted table goes after the block that made it",
         "a.x = 1\n[z]\n",
         [](Document& d) { expect_ok(d.set_table({"a"}, "t", Table{})); },
         "a.x = 1\n\n[a.t]\n\n[z]\n"},
        {"CRLF lines and a missing final line break",
         "[t]\r\nx = 1",
         [](Document& d) { expect_ok(d.set_table({}, "u", provider())); },
         "[t]\r\nx = 1\r\n\r\n[u]\r\nname = \"Zentrel\"\r\nsupports_websockets = false"},
        {"comments at the end of the file stay at the end",
         "[t]\nx = 1\n\n# footer\n",
         [](Document& d) { expect_ok(d.set_table({}, "u", Table{})); },
         "[t]\nx = 1\n\n[u]\n\n# footer\n"},
    };
    for (const auto& g : cases)
        run(g);
}

// A second identical set_table on the already edited text must change nothing. Repeated writes
// therefore neither add blank lines nor move the block. The last text checks this with CRLF lines.
TEST(TomlEdit, ReplacingATableTwiceGivesTheSameText) {
    const std::string texts[] = {
        "[model_providers]\n",
        "[model_providers]\n[model_providers.custom]\nname = \"old\"\n\n[model_providers.other]\nname = \"o\"\n",
        "[model_providers.custom]\nname = \"old\"\n\n# servers\n[mcp_servers.x]\n",
        "a = 1\r\n[model_providers]\r\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        auto first = Document::parse(text);
        ASSERT_TRUE(first.has_value());
        expect_ok(first->set_table({"model_providers"}, "custom", provider()));
        const std::string once = first->render();
        auto second = Document::parse(once);
        ASSERT_TRUE(second.has_value()) << once;
        expect_ok(second->set_table({"model_providers"}, "custom", provider()));
        EXPECT_EQ(second->render(), once);
    }
}

TEST(TomlEdit, RefusesEditsTheTextCannotTake) {
    // Unlike Golden, each edit returns its Result so the exact EditError can be compared.
    struct Case {
        const char* name;
        std::string text;
        std::function<Result<void, EditError>(Document&)> edit;
        EditError error;
    };
    // The cases cover keys and tables under inline tables, values over tables or arrays of tables,
    // and new keys in implicit or dotted tables with no block to hold them. They also cover absent
    // tables and keys, paths through values, and values TOML cannot hold.
    const Case cases[] = {
        {"a key inside an inline table", "t = { a = 1 }\n",
         [](Document& d) { return d.set({"t"}, "a", std::int64_t{2}); }, EditError::InlineTable},
        {"a table under an inline table", "t = { a = {} }\n",
         [](Document& d) { return d.set_table({"t", "a"}, "b", Table{}); }, EditError::InlineTable},
        {"a value over a table", "[t]\n[t.u]\n", [](Document& d) { return d.set({"t"}, "u", std::int64_t{1}); },
         EditError::NotAValue},
        {"a value over an array of tables", "[[t]]\n", [](Document& d) { return d.set({}, "t", std::int64_t{1}); },
         EditError::NotAValue},
        {"a new key in an implicit table", "[a.b]\n", [](Document& d) { return d.set({"a"}, "k", std::int64_t{1}); },
         EditError::NoPlaceForKey},
        {"a new key in a dotted table", "a.b = 1\n", [](Document& d) { return d.set({"a"}, "k", std::int64_t{1}); },
         EditError::NoPlaceForKey},
        {"an absent table", "", [](Document& d) { return d.set({"nope"}, "k", std::int64_t{1}); },
         EditError::NoSuchTable},
        {"a path through a value", "a = 1\n", [](Document& d) { return d.set({"a"}, "k", std::int64_t{1}); },
         EditError::NotATable},
        {"removing an absent key", "a = 1\n", [](Document& d) { return d.remove({}, "b"); }, EditError::NoSuchKey},
        {"a date TOML cannot hold", "",
         [](Document& d) { return d.set({}, "d", Date{2024, 13, 1}); }, EditError::Unwritable},
        {"a table member TOML cannot hold", "",
         [](Document& d) {
             // An unwritable value nested in a table member is refused too, not only one set
             // directly.
             Table t;
             t.set("time", Time{25, 0, 0, 0});
             return d.set_table({}, "t", t);
         },
         EditError::Unwritable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Document::parse(c.text);
        ASSERT_TRUE(doc.has_value());
        auto done = c.edit(*doc);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), c.error);
        // A refused edit must leave the rendering identical to the input, so nothing is applied
        // partly.
        EXPECT_EQ(doc->render(), c.text) << "a refused edit changed the text";
    }
}

}  // namespace
}  // namespace zt::toml
