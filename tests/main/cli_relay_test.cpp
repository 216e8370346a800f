// zt-agent-cli-loopback (the CLI built to trust the loopback test authority,
// pointed at the fixed loopback port) run as a user runs it, inside
// with_keyring.sh's private keyring, against a loopback relay in this process.
#include <gtest/gtest.h>

#include "loopback_relay.hpp"
#include "platform/linux/credentials_linux.hpp"
#include "shell/key_store.hpp"
#include "support/run_program.hpp"

namespace zt {
namespace {

using loopback::Answer;
using loopback::LoopbackRelay;
using testing::run_program;

constexpr const char* kOldKey = "sk-old-key-0000000000";
constexpr const char* kGoodKey = "sk-live-good-key-4242";
constexpr const char* kSaving = "正在验证并保存 API Key…\n";

std::string configuration_for(const std::string& origin, const std::string& default_model = "gpt-5.1-codex") {
    return R"({"schema": 1, "service_url": ")" + origin + R"(", "codex_base_url": ")" + origin +
           R"(/v1", "default_model": ")" + default_model +
           R"(", "catalog": {"models": [{"slug": "gpt-5.1-codex"}]}, "revision": ")" + std::string(64, 'c') + "\"}";
}

class CliAgainstRelay : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = LoopbackRelay::start({.port = ZT_LOOPBACK_RELAY_PORT});
        ASSERT_TRUE(started.has_value()) << started.error();
        relay = std::move(*started);
        // Like a relay: one key works, every other is refused.
        relay->set_handler([origin = relay->origin()](const loopback::ReceivedRequest& request) {
            if (request.header("Authorization") != std::string("Bearer ") + kGoodKey)
                return Answer{.status = 401, .body = "{\"error\":\"invalid key\"}"};
            if (request.target == loopback::kClientConfigurationTarget)
                return Answer{.body = configuration_for(origin)};
            return Answer{.body = R"({"isValid": true, "quota": {"limit": 100, "remaining": 40},
                                      "rate_limits": [{"window": "5h", "limit": 10, "remaining": 2}],
                                      "usage": {"today": {"actual_cost": 1.27}}})"};
        });
    }

    static void store(const char* key) {
        platform::SecretServiceStore keyring("com.zentrel.ai-assistant.Credential");
        ASSERT_TRUE(store_key(keyring, key).has_value());
    }

    static testing::ProgramRun cli(std::vector<std::string> args, std::string input = "") {
        args.insert(args.begin(), ZT_AGENT_CLI_LOOPBACK);
        return run_program(args, {.input = std::move(input)});
    }

    static void expect_no_key_shown(const testing::ProgramRun& run) {
        for (const char* key : {kOldKey, kGoodKey, "sk-rejected-9999999999"}) {
            EXPECT_EQ(run.out.find(key), std::string::npos);
            EXPECT_EQ(run.err.find(key), std::string::npos);
        }
    }

    std::unique_ptr<LoopbackRelay> relay;
};

// Runs first, while the keyring that with_keyring.sh made is still empty.
TEST_F(CliAgainstRelay, AUsageWithoutAStoredKeyAsksForOneAndSendsNothing) {
    auto run = cli({"usage"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "请先保存 API Key。\n");
    EXPECT_TRUE(relay->requests().empty());
}

TEST_F(CliAgainstRelay, SaveKeyProvesTheKeyStoresItAndNeverShowsIt) {
    store(kOldKey);
    auto saved = cli({"save-key"}, std::string("  ") + kGoodKey + " \n");
    EXPECT_EQ(saved.exit_code, 0) << saved.err;
    EXPECT_EQ(saved.out, "API Key 已保存。 sk-••••4242\n");
    EXPECT_EQ(saved.err, kSaving);
    expect_no_key_shown(saved);

    auto requests = relay->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/zentrel/client-config");
    EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + kGoodKey);

    auto status = cli({"status"});
    EXPECT_EQ(status.out, "API Key 已配置：sk-••••4242\n");
}

TEST_F(CliAgainstRelay, AKeyThatFailsLeavesTheOldKeyStored) {
    struct Case {
        const char* name;
        std::string input;
        std::string message;
        std::size_t requests;
    };
    const Case cases[] = {
        {"a key the relay rejects with 401", "sk-rejected-9999999999\n",
         "API Key 无效、已过期或没有访问权限，请检查后重试。\n", 1},
        {"a key of 11 characters", "sk-01234567\n", "API Key 格式不正确，请检查后重试。\n", 0},
    };
    for (const Case& c : cases) {
        store(kOldKey);
        auto before = relay->requests().size();
        auto run = cli({"save-key"}, c.input);
        EXPECT_EQ(run.exit_code, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, kSaving + c.message) << c.name;
        EXPECT_EQ(relay->requests().size(), before + c.requests) << c.name;
        expect_no_key_shown(run);
        EXPECT_EQ(cli({"status"}).out, "API Key 已配置：sk-••••0000\n") << c.name;
    }
    EXPECT_EQ(relay->requests().back().header("Authorization"), "Bearer sk-rejected-9999999999");
}

TEST_F(CliAgainstRelay, AConfigurationThatFailsValidationIsNoProof) {
    store(kOldKey);
    relay->set_handler([origin = relay->origin()](const loopback::ReceivedRequest&) {
        return Answer{.body = configuration_for(origin, "gpt-retired")};
    });
    auto run = cli({"save-key"}, std::string(kGoodKey) + "\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, std::string(kSaving) + "中转站的默认模型不在可用模型列表中。\n");
    EXPECT_EQ(cli({"status"}).out, "API Key 已配置：sk-••••0000\n");
}

TEST_F(CliAgainstRelay, UsagePrintsTheRecordOfTheStoredKey) {
    store(kGoodKey);
    auto shown = cli({"usage"});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(shown.out, "剩余额度：20%（剩余 $2.00 美元 · 5 小时限额）\n今日用量：$1.27\n");
    EXPECT_EQ(shown.err, "");

    auto json = cli({"--json", "usage"});
    EXPECT_EQ(json.out, R"({"remaining_usd":2.0,"remaining_percent":20.0,"today_usd":1.27,"basis":"5 小时限额"})"
                        "\n");
    auto requests = relay->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/v1/usage?days=1&timezone=Asia%2FShanghai");
    EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + kGoodKey);

    store("sk-rejected-9999999999");
    auto refused = cli({"usage"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "用量暂不可用，请检查 API Key 或网络。\n");
    expect_no_key_shown(refused);

    relay->set_handler([](const loopback::ReceivedRequest&) {
        return Answer{.body = R"({"isValid": true, "balance": 12.5})"};
    });
    EXPECT_EQ(cli({"usage"}).out, "剩余额度：—（剩余 $12.50 美元 · 钱包余额（未设置总额度））\n今日用量：—\n");
}

TEST_F(CliAgainstRelay, AnUnreachableRelayIsNoResponse) {
    store(kGoodKey);
    relay.reset();
    auto usage = cli({"usage"});
    EXPECT_EQ(usage.exit_code, 1);
    EXPECT_EQ(usage.err, "用量暂不可用，请稍后重试。\n");
    auto save = cli({"save-key"}, std::string(kGoodKey) + "\n");
    EXPECT_EQ(save.err, std::string(kSaving) + "无法同步中转站模型，请检查网络后重试；现有设置保留。\n");
}

}  // namespace
}  // namespace zt
