// The Codex config.toml edit: a table of (existing text, inputs, expected text
// or message), plus the fixed point of a second run.
#include "sync/codex_config.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zt {
namespace {

// Each model exercises one effort rule. gpt-5-nodefault lacks a default level. gpt-5-offlist has a
// default outside its levels and mixes elements that are not objects or lack a string effort in
// with usable ones. gpt-5-nolevels has an empty list, gpt-5-unknown has a list that is not an
// array, and gpt-5-bare has no levels member at all.
const char* const kCatalog = R"({"models": [
  {"slug": "gpt-5", "default_reasoning_level": "medium",
   "supported_reasoning_levels": [{"effort": "low"}, {"effort": "medium"}, {"effort": "high"}]},
  {"slug": "gpt-5-mini", "default_reasoning_level": "medium",
   "supported_reasoning_levels": [{"effort": "low"}, {"effort": "medium"}]},
  {"slug": "gpt-5-nodefault", "supported_reasoning_levels": [{"effort": "low"}, {"effort": "medium"}]},
  {"slug": "gpt-5-offlist", "default_reasoning_level": "xhigh",
   "supported_reasoning_levels": ["high", {"effort": 3}, {}, {"effort": "minimal"}, {"effort": "low"}]},
  {"slug": "gpt-5-nolevels", "default_reasoning_level": "low", "supported_reasoning_levels": []},
  {"slug": "gpt-5-unknown", "supported_reasoning_levels": {"effort": "low"}},
  {"slug": "gpt-5-bare"}
]})";

// The defaults describe a sync with no state file, relay default gpt-5 and a POSIX catalog path.
// Rows override single members with designated initialisers.
struct Inputs {
    std::string default_model = "gpt-5";
    std::optional<std::string> previous_default;  // the default model recorded by the last sync
    std::string catalog_path = "/home/u/.codex/zentrel-models.json";
};

// Wraps edit_codex_config with a fixed key, base URL, policy and catalog. When previous_default is
// given, it builds a previous state that copies the policy and changes only its default model,
// then passes that state's address. Otherwise it passes nullptr, as when no state file exists.
Result<std::string> edit(const std::string& existing, const Inputs& in) {
    Policy policy;
    policy.schema = 1;
    policy.service_url = "https://api.zentrel.ai";
    policy.codex_base_url = "https://api.zentrel.ai/v1";
    policy.default_model = in.default_model;
    policy.catalog = Json::parse(kCatalog);
    policy.revision = std::string(64, 'a');
    std::optional<SavedState> previous;
    if (in.previous_default) {
        // The previous state lives in this frame so the pointer handed to edit_codex_config stays
        // valid for the whole call.
        previous.emplace();
        previous->key_fingerprint = std::string(64, '0');
        previous->policy = policy;
        previous->policy.default_model = *in.previous_default;
    }
    return edit_codex_config(CodexConfigInputs{
        .existing_text = existing,
        .api_key = "sk-test-0123",
        .api_base_url = "https://api.zentrel.ai/v1",
        .policy = policy,
        .catalog_path = in.catalog_path,
        .previous = previous ? &*previous : nullptr,
    });
}

// The provider block exactly as the edit writes it.
const std::string kCustom =
    "[model_providers.custom]\n"
    "name = \"Zentrel\"\n"
    "base_url = \"https://api.zentrel.ai/v1\"\n"
    "wire_api = \"responses\"\n"
    "experimental_bearer_token = \"sk-test-0123\"\n"
    "supports_websockets = false\n";

// These are the two root keys the edit writes after model, in this order. In the old-custom-table
// row, an existing model_provider keeps its place, and model and the catalog key are added after
// it.
const std::string kRootKeys =
    "model_provider = \"custom\"\n"
    "model_catalog_json = \"/home/u/.codex/zentrel-models.json\"\n";

struct Case {
    const char* name;
    std::string existing;
    Inputs inputs;
    std::string expected;  // the new text, or the message when `refused`
    // Rows default to expecting success, so only refusal rows need to set this flag.
    bool refused = false;
};

// SCOPED_TRACE tags every failure with the row name. The ASSERTs return from check only, so a
// failing row does not stop the remaining rows of the loop.
void check(const Case& c) {
    SCOPED_TRACE(c.name);
    const auto result = edit(c.existing, c.inputs);
    if (c.refused) {
        // The streamed text is evaluated only when the assertion fails, that is when a value
        // exists, and it shows the unexpected output.
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error().text, c.expected);
    } else {
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ(*result, c.expected);
    }
}

// Rows show the layout. An existing model is rewritten in place and loses its trailing comment; a
// missing model is added after the existing root keys. The root keys follow the model line. The
// custom block goes after any existing provider tables and before later unrelated tables. When no
// provider table exists, a [model_providers] header and a blank line are appended at the end
// before the block.
TEST(CodexConfig, WritesTheProviderAndRootKeys) {
    // Special rows: when the first line ends in CRLF, every added line uses CRLF too. A file
    // without a final line break still ends without one. A path containing backslashes is written
    // as a single-quoted literal so it reads back unchanged. A [model] table is dropped in favour
    // of the root model key.
    const Case cases[] = {
        {"an empty file", "", {},
         "model = \"gpt-5\"\n" + kRootKeys + "\n[model_providers]\n\n" + kCustom},
        {"comments, blank lines and unrelated tables come back byte for byte",
         "# Codex settings\n"
         "\n"
         "approval_policy = \"on-request\"  # ask first\n"
         "model = \"o3\" # old\n"
         "\n"
         "# Tools\n"
         "[mcp_servers.files]\n"
         "command = \"npx\"\n"
         "args = [\"-y\",   \"@scope/server\"]   # spacing kept\n"
         "env = { ROOT = '/srv' }\n"
         "\n"
         "[profiles.work]\n"
         "model = \"o3\"\n",
         {},
         "# Codex settings\n"
         "\n"
         "approval_policy = \"on-request\"  # ask first\n"
         "model = \"gpt-5\"\n" +
             kRootKeys +
             "\n"
             "# Tools\n"
             "[mcp_servers.files]\n"
             "command = \"npx\"\n"
             "args = [\"-y\",   \"@scope/server\"]   # spacing kept\n"
             "env = { ROOT = '/srv' }\n"
             "\n"
             "[profiles.work]\n"
             "model = \"o3\"\n"
             "\n"
             "[model_providers]\n"
             "\n" +
             kCustom},
        {"other providers stay; custom follows them, before unrelated tables",
         "model = \"gpt-5\"\n"
         "\n"
         "[model_providers.azure]\n"
         "name = \"Azure\"\n"
         "base_url = \"https://example.invalid\"\n"
         "\n"
         "[notice]\n"
         "hide = true\n",
         {},
         "model = \"gpt-5\"\n" + kRootKeys +
             "\n"
             "[model_providers.azure]\n"
             "name = \"Azure\"\n"
             "base_url = \"https://example.invalid\"\n"
             "\n" +
             kCustom +
             "\n"
             "[notice]\n"
             "hide = true\n"},
        {"an old custom table loses its extra keys and keeps its place",
         "model_provider = \"custom\"\n"
         "\n"
         "[model_providers]\n"
         "[model_providers.custom]\n"
         "name = \"Mine\"\n"
         "base_url = \"http://old\"\n"
         "request_max_retries = 9\n"
         "\n"
         "[model_providers.other]\n"
         "name = \"Other\"\n",
         {},
         "model_provider = \"custom\"\n"
         "model = \"gpt-5\"\n"
         "model_catalog_json = \"/home/u/.codex/zentrel-models.json\"\n"
         "\n"
         "[model_providers]\n"
         "\n" +
             kCustom +
             "\n"
             "[model_providers.other]\n"
             "name = \"Other\"\n"},
        {"profile tables alone are fine",
         "[profiles.fast]\nmodel = \"gpt-5-mini\"\n", {},
         "model = \"gpt-5\"\n" + kRootKeys + "[profiles.fast]\nmodel = \"gpt-5-mini\"\n\n[model_providers]\n\n" +
             kCustom},
        {"CRLF lines stay CRLF and new lines use CRLF",
         "model = \"o3\"\r\n", {},
         "model = \"gpt-5\"\r\nmodel_provider = \"custom\"\r\n"
         "model_catalog_json = \"/home/u/.codex/zentrel-models.json\"\r\n\r\n[model_providers]\r\n\r\n"
         "[model_providers.custom]\r\nname = \"Zentrel\"\r\nbase_url = \"https://api.zentrel.ai/v1\"\r\n"
         "wire_api = \"responses\"\r\nexperimental_bearer_token = \"sk-test-0123\"\r\n"
         "supports_websockets = false\r\n"},
        {"a file without a final line break still has none",
         "model = \"o3\"", {},
         "model = \"gpt-5\"\n" + kRootKeys + "\n[model_providers]\n\n" + kCustom.substr(0, kCustom.size() - 1)},
        {"a Windows catalog path reads back as itself",
         "", {.catalog_path = "C:\\Users\\me\\.codex\\zentrel-models.json"},
         "model = \"gpt-5\"\nmodel_provider = \"custom\"\n"
         "model_catalog_json = 'C:\\Users\\me\\.codex\\zentrel-models.json'\n\n[model_providers]\n\n" + kCustom},
        {"bytes of the path that are not Unicode become U+FFFD",
         "", {.catalog_path = "/home/\xFFu/m.json"},
         "model = \"gpt-5\"\nmodel_provider = \"custom\"\n"
         "model_catalog_json = \"/home/\xEF\xBF\xBDu/m.json\"\n\n[model_providers]\n\n" + kCustom},
        {"a [model] table, which Codex cannot read, gives way to the key",
         "[model]\nname = \"x\"\n", {},
         "model = \"gpt-5\"\n" + kRootKeys + "\n[model_providers]\n\n" + kCustom},
    };
    for (const Case& c : cases)
        check(c);
}

// From the rows: an existing model stays only when a previous sync is recorded, the model is a
// string naming a catalog entry exactly, and it differs from the recorded default. Otherwise the
// policy default replaces it in place, dropping any comment; for example model = 5 # odd becomes
// model = "gpt-5".
TEST(CodexConfig, ChoosesTheModel) {
    // Every row here ends with the same root keys and provider block, so only the model line
    // differs between rows.
    const std::string tail = kRootKeys + "\n[model_providers]\n\n" + kCustom;
    const Case cases[] = {
        {"a catalog model picked after the last sync stays",
         "model = \"gpt-5-mini\"\n", {.previous_default = "gpt-5"}, "model = \"gpt-5-mini\"\n" + tail},
        {"the default recorded at the last sync gives way to the new default",
         "model = \"gpt-5-mini\"\n", {.default_model = "gpt-5", .previous_default = "gpt-5-mini"},
         "model = \"gpt-5\"\n" + tail},
        {"without a state file the relay's default wins",
         "model = \"gpt-5-mini\"\n", {}, "model = \"gpt-5\"\n" + tail},
        {"a model the relay no longer offers gives way",
         "model = \"o3\"\n", {.previous_default = "gpt-5"}, "model = \"gpt-5\"\n" + tail},
        {"a model that is not a string gives way, in its place",
         "model = 5 # odd\n", {.previous_default = "gpt-5-mini"}, "model = \"gpt-5\"\n" + tail},
        {"comparison is exact",
         "model = \"GPT-5-mini\"\n", {.previous_default = "gpt-5"}, "model = \"gpt-5\"\n" + tail},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(CodexConfig, ReasoningEffortFollowsTheChosenModel) {
    // When the file has no model key, the edit appends model after the existing root keys, which
    // is why the effort line comes first in the expected text.
    const auto expect = [](const std::string& model, const std::string& effort_line) {
        return effort_line + "model = \"" + model + "\"\n" + kRootKeys + "\n[model_providers]\n\n" + kCustom;
    };
    // The effort is checked against the levels of the model finally chosen. It is kept when it is
    // one of the string efforts. Otherwise it becomes the default level if that is listed, else
    // the first usable level, or it is removed if the list is empty. For gpt-5-offlist, "high",
    // {"effort": 3} and {} are skipped, and default xhigh is not listed, so the result is
    // "minimal".
    const Case cases[] = {
        {"unsupported, with a supported default: the default",
         "model_reasoning_effort = \"high\" # mine\n", {.default_model = "gpt-5-mini"},
         expect("gpt-5-mini", "model_reasoning_effort = \"medium\"\n")},
        {"unsupported, without a default: the first level",
         "model_reasoning_effort = \"high\"\n", {.default_model = "gpt-5-nodefault"},
         expect("gpt-5-nodefault", "model_reasoning_effort = \"low\"\n")},
        {"a default outside the levels: the first level; elements without a string effort are skipped",
         "model_reasoning_effort = \"high\"\n", {.default_model = "gpt-5-offlist"},
         expect("gpt-5-offlist", "model_reasoning_effort = \"minimal\"\n")},
        {"an empty list of levels: the key disappears",
         "model_reasoning_effort = \"high\"\n", {.default_model = "gpt-5-nolevels"}, expect("gpt-5-nolevels", "")},
        {"no supported_reasoning_levels member: untouched",
         "model_reasoning_effort = \"high\"\n", {.default_model = "gpt-5-bare"},
         expect("gpt-5-bare", "model_reasoning_effort = \"high\"\n")},
        {"supported_reasoning_levels that is not an array: untouched",
         "model_reasoning_effort = \"high\"\n", {.default_model = "gpt-5-unknown"},
         expect("gpt-5-unknown", "model_reasoning_effort = \"high\"\n")},
        {"a supported effort: untouched, comment and all",
         "model_reasoning_effort = \"low\" # mine\n", {.default_model = "gpt-5-mini"},
         expect("gpt-5-mini", "model_reasoning_effort = \"low\" # mine\n")},
        {"the levels of the chosen model, not of the default: the user's model stays and decides",
         "model_reasoning_effort = \"high\"\nmodel = \"gpt-5\"\n",
         {.default_model = "gpt-5-mini", .previous_default = "gpt-5-nodefault"},
         "model_reasoning_effort = \"high\"\nmodel = \"gpt-5\"\n" + kRootKeys + "\n[model_providers]\n\n" + kCustom},
        {"an effort that is not a string is never changed",
         "model_reasoning_effort = 3\n", {.default_model = "gpt-5-nolevels"},
         expect("gpt-5-nolevels", "model_reasoning_effort = 3\n")},
        {"no effort key: none is added", "", {.default_model = "gpt-5-mini"}, expect("gpt-5-mini", "")},
    };
    for (const Case& c : cases)
        check(c);
}

// A root profile key is refused whatever its type and whether or not a profile table exists.
// model_providers must be a table made of headers, so inline tables, dotted keys, arrays of tables
// and plain values are refused.
TEST(CodexConfig, RefusesWhatItCannotEditFaithfully) {
    // One message covers text that is not valid TOML, duplicate keys and bytes that are not UTF-8.
    const std::string invalid = "已有 Codex 配置格式错误，请先修复 config.toml。";
    const std::string profile = "Codex 当前启用了自定义 profile，请先取消该 profile 再应用 ZT 配置。";
    const std::string providers = "Codex model_providers 格式不正确。";
    // The last row has both a profile key and a bad model_providers and gets the profile message,
    // so the profile check runs first.
    const Case cases[] = {
        {"not TOML", "model = \n", {}, invalid, true},
        {"a duplicate key", "model = \"a\"\nmodel = \"b\"\n", {}, invalid, true},
        {"not UTF-8", "model = \"\xFF\"\n", {}, invalid, true},
        {"a root profile key, even with no profile defined", "profile = \"work\"\n", {}, profile, true},
        {"a root profile key of any type", "profile = 1\n[profiles.work]\n", {}, profile, true},
        {"an inline model_providers", "model_providers = { other = { name = \"x\" } }\n", {}, providers, true},
        {"a model_providers made of dotted keys", "model_providers.x.name = \"y\"\n", {}, providers, true},
        {"a dotted model_providers with a header below it",
         "model_providers.x.name = \"y\"\n[model_providers.z]\n", {}, providers, true},
        {"an array of tables", "[[model_providers]]\nname = \"x\"\n", {}, providers, true},
        {"a plain value", "model_providers = \"x\"\n", {}, providers, true},
        {"the profile check comes before the providers check",
         "profile = \"p\"\nmodel_providers = 1\n", {}, profile, true},
    };
    for (const Case& c : cases)
        check(c);
}

// Starts cover an empty file, user tables with a model and an effort, an old custom table with an
// extra key, and CRLF lines without a final break. Each first output must come back unchanged from
// a second run.
TEST(CodexConfig, ASecondRunOnItsOwnOutputIsAFixedPoint) {
    const std::string starts[] = {
        "",
        "# mine\nmodel = \"gpt-5-mini\"\nmodel_reasoning_effort = \"high\"\n\n[model_providers.other]\nname = \"o\"\n"
        "\n[mcp_servers.x]\ncommand = \"c\"\n",
        "[model_providers]\n[model_providers.custom]\nname = \"old\"\nextra = 1\n[z]\n",
        "model = \"o3\"\r\n[t]\r\nk = 1",
    };
    for (const std::string& start : starts) {
        SCOPED_TRACE(start);
        const auto first = edit(start, {.default_model = "gpt-5"});
        ASSERT_TRUE(first.has_value()) << first.error().text;
        // The second run records gpt-5 as the previous default, as a state file from the first run
        // would. The model gpt-5 then equals that default and is replaced by gpt-5 again, and its
        // levels keep an existing "high" effort, so nothing moves.
        const auto second = edit(*first, {.default_model = "gpt-5", .previous_default = "gpt-5"});
        ASSERT_TRUE(second.has_value()) << second.error().text;
        EXPECT_EQ(*second, *first);
    }
}

}  // namespace
}  // namespace zt
