// The zt-relay program as a developer starts it: demo mode with the demo
// build of the CLI, and an answers file with the loopback build.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/json.hpp"

#include "support/background_program.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace zt {
namespace {

using testing::run_program;
using std::chrono::seconds;

TEST(RelayProgram, TheDemoTakesAnyWellFormedKeyAndShowsItsUsage) {
    testing::BackgroundProgram relay({ZT_RELAY_PROGRAM, "--demo"});
    ASSERT_TRUE(relay.wait_for_output("listening on https://127.0.0.1:" ZT_DEMO_PORT_TEXT, seconds(20)))
        << relay.output();

    auto saved = run_program({ZT_AGENT_CLI_DEMO, "save-key"}, {.input = "my-first-key-0001\n"});
    EXPECT_EQ(saved.exit_code, 0) << saved.err;
    EXPECT_EQ(saved.out, "API Key 已保存。 my-••••0001\n");

    auto usage = run_program({ZT_AGENT_CLI_DEMO, "usage"});
    EXPECT_EQ(usage.exit_code, 0) << usage.err;
    EXPECT_EQ(usage.out, "剩余额度：73.8%（剩余 $14.75 美元 · 5 小时限额）\n今日用量：$8.62\n");

    ASSERT_TRUE(relay.wait_for_output("GET /v1/usage", seconds(5)));
    EXPECT_EQ(relay.output().find("my-first-key"), std::string::npos) << "the relay never prints a key";
}

TEST(RelayProgram, AnAnswersFileIsReadForEveryRequestAndRequestsAreRecorded) {
    testing::TempDir dir;
    auto answers = dir / "answers.json";
    auto record = dir / "requests.jsonl";
    auto answer_with = [&](const Json& wanted) { testing::write_text(answers, wanted.dump()); };
    answer_with({{"/zentrel/client-config", {{"status", 503}, {"body", "busy"}}}});
    testing::BackgroundProgram relay({ZT_RELAY_PROGRAM, "--answers", answers.string(), "--record", record.string(),
                                      "--port", ZT_LOOPBACK_PORT_TEXT});
    ASSERT_TRUE(relay.wait_for_output("listening on", seconds(20))) << relay.output();
    const std::string saving = "正在验证并保存 API Key…\n";

    auto busy = run_program({ZT_AGENT_CLI_LOOPBACK, "save-key"}, {.input = "test-key-000000000\n"});
    EXPECT_EQ(busy.err, saving + "中转站模型同步暂不可用，请稍后重试；现有设置保留。\n");

    const std::string origin = std::string("https://127.0.0.1:") + ZT_LOOPBACK_PORT_TEXT;
    Json configuration = {{"schema", 1},
                          {"service_url", origin},
                          {"codex_base_url", origin + "/v1"},
                          {"default_model", "gpt-5.1-codex"},
                          {"catalog", {{"models", Json::array({Json{{"slug", "gpt-5.1-codex"}}})}}},
                          {"revision", std::string(64, 'e')}};
    answer_with({{"/zentrel/client-config", {{"status", 200}, {"body", configuration.dump()}}},
                 {"/v1/usage?days=1&timezone=Asia%2FShanghai", {{"status", 200}, {"body", R"({"isValid": false})"}}}});
    auto saved = run_program({ZT_AGENT_CLI_LOOPBACK, "save-key"}, {.input = "test-key-000000000\n"});
    EXPECT_EQ(saved.exit_code, 0) << saved.err;
    auto usage = run_program({ZT_AGENT_CLI_LOOPBACK, "usage"});
    EXPECT_EQ(usage.err, "无法读取此 API Key 的用量。\n");

    std::ifstream lines(record);
    std::vector<Json> requests;
    for (std::string line; std::getline(lines, line);)
        requests.push_back(Json::parse(line));
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["target"], "/zentrel/client-config");
    EXPECT_EQ(requests[2]["target"], "/v1/usage?days=1&timezone=Asia%2FShanghai");
    EXPECT_NE(std::find(requests[2]["headers"].begin(), requests[2]["headers"].end(),
                        Json::array({"Authorization", "Bearer test-key-000000000"})),
              requests[2]["headers"].end());
}

}  // namespace
}  // namespace zt
