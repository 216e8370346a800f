// zt-toml run as a child process: what each command writes and how it exits.
#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "support/run_program.hpp"

namespace zt {
namespace {

using testing::run_program;

// Runs the executable named by ZT_TOML_TOOL with a single command argument, feeding input to its
// standard input.
testing::ProgramRun tool(const std::string& command, const std::string& input) {
    return run_program({ZT_TOML_TOOL, command}, {.input = input});
}

// decode writes a tagged form: every leaf becomes an object holding a type name and the value as a
// string, so 0x10 appears as "16". Tables become plain objects, and [[p]] becomes an array of
// objects. Both sides are parsed before comparing, so key order and whitespace do not matter.
TEST(ZtTomlCli, DecodeWritesTaggedJson) {
    const auto run = tool("decode", "a = 0x10\n[t]\nd = 1979-05-27\n[[p]]\ns = 'x'\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(parse_strict_json(run.out).value(), Json::parse(R"({
        "a": {"type": "integer", "value": "16"},
        "t": {"d": {"type": "date-local", "value": "1979-05-27"}},
        "p": [{"s": {"type": "string", "value": "x"}}]
    })"));
    EXPECT_EQ(run.err, "");
}

// For an invalid document, both commands exit with 1, write nothing to standard output, and put
// describe() followed by a line break on standard error.
TEST(ZtTomlCli, InvalidDocumentsExitOneWithTheReason) {
    for (const char* command : {"decode", "roundtrip"}) {
        SCOPED_TRACE(command);
        const auto run = tool(command, "a = 1\na = 2\n");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "line 2, column 1: key a is already defined\n");
    }
}

// roundtrip must return the exact input bytes, including the byte-order mark, the CRLF line ends,
// the odd spacing and the missing last line break.
TEST(ZtTomlCli, RoundtripGivesTheBytesBack) {
    const std::string text = "\xEF\xBB\xBF# c\r\na = [ 1,2 ]  # x\r\n[t] \r\n'k' = \"\\u00e9\"";
    const auto run = tool("roundtrip", text);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, text);
}

// Builds the JSON request that codex-edit reads. previous is JSON text, not a plain string: the
// default "null" becomes a JSON null, while a quoted name becomes a JSON string.
std::string request(const std::string& existing, const std::string& previous = "null") {
    Json r = {{"existing", existing},
              {"api_key", "sk-secret-9876"},
              {"base_url", "https://api.zentrel.ai/v1"},
              {"default_model", "gpt-5"},
              {"catalog", Json::parse(R"({"models": [{"slug": "gpt-5"}, {"slug": "gpt-5-mini"}]})")},
              {"catalog_path", "/c/zentrel-models.json"}};
    r["previous_default_model"] = Json::parse(previous);
    return r.dump();
}

// With previous_default_model given, the model line from the existing text stays as it was, and
// the provider keys and tables are appended after it. The bearer token carries the key from the
// request.
TEST(ZtTomlCli, CodexEditWritesTheNewText) {
    const auto run = tool("codex-edit", request("model = \"gpt-5-mini\"\n", "\"gpt-5\""));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out,
              "model = \"gpt-5-mini\"\n"
              "model_provider = \"custom\"\n"
              "model_catalog_json = \"/c/zentrel-models.json\"\n"
              "\n"
              "[model_providers]\n"
              "\n"
              "[model_providers.custom]\n"
              "name = \"Zentrel\"\n"
              "base_url = \"https://api.zentrel.ai/v1\"\n"
              "wire_api = \"responses\"\n"
              "experimental_bearer_token = \"sk-secret-9876\"\n"
              "supports_websockets = false\n");

    // With previous_default_model null, the output starts instead with the request's default
    // model.
    const auto without_state = tool("codex-edit", request("model = \"gpt-5-mini\"\n"));
    ASSERT_EQ(without_state.exit_code, 0) << without_state.err;
    EXPECT_TRUE(without_state.out.starts_with("model = \"gpt-5\"\n"));
}

// Each refused case exits with 3, leaves standard output empty so that no config text holding the
// key is written, and puts the exact message on standard error. The three refusals are text that
// does not parse, a profile key, and model_providers given as an inline table.
TEST(ZtTomlCli, CodexEditRefusalsExitThreeWithTheMessageAndNoKey) {
    const struct {
        const char* existing;
        const char* message;
    } cases[] = {
        {"model = ", "已有 Codex 配置格式错误，请先修复 config.toml。\n"},
        {"profile = \"x\"\n", "Codex 当前启用了自定义 profile，请先取消该 profile 再应用 ZT 配置。\n"},
        {"model_providers = {}\n", "Codex model_providers 格式不正确。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing);
        const auto run = tool("codex-edit", request(c.existing));
        EXPECT_EQ(run.exit_code, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
    }
}

// Each malformed request exits with 2: text that is not JSON, a JSON array, a missing field, a
// field of the wrong type, an unknown field, and previous_default_model that is neither null nor a
// string. Standard error must never echo the API key from the request.
TEST(ZtTomlCli, MalformedRequestsAndUsageExitTwo) {
    Json missing = Json::parse(request(""));
    missing.erase("catalog");
    Json wrong_type = Json::parse(request(""));
    wrong_type["api_key"] = 5;
    Json unknown = Json::parse(request(""));
    unknown["extra"] = true;
    Json bad_previous = Json::parse(request(""));
    bad_previous["previous_default_model"] = 1;
    for (const std::string& input : {std::string("not json"), std::string("[]"), missing.dump(), wrong_type.dump(),
                                     unknown.dump(), bad_previous.dump()}) {
        SCOPED_TRACE(input);
        const auto run = tool("codex-edit", input);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find("sk-secret-9876"), std::string::npos);
    }
    // Usage errors also exit with 2: no command, an unknown command, and an extra argument after a
    // command.
    EXPECT_EQ(run_program({ZT_TOML_TOOL}).exit_code, 2);
    EXPECT_EQ(run_program({ZT_TOML_TOOL, "encode"}).exit_code, 2);
    EXPECT_EQ(run_program({ZT_TOML_TOOL, "decode", "extra"}).exit_code, 2);
}

}  // namespace
}  // namespace zt
