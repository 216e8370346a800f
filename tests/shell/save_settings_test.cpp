/*
 * Tests the save-settings command against a fake credential store, a fake HTTP client and a test
 * host, and checks the order of its steps. The operation gate comes first, then the confirmation,
 * then one progress event, then the key's format. After that comes one relay request that proves
 * the key and fetches a configuration, then validation of that configuration, and last the
 * credential write. Each failure case measures how far the run got by counting progress events and
 * relay requests, and checks that the old key stays stored and the gate is free again. The last
 * test goes through the registered command on a worker pool.
 */
#include "shell/save_settings.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/utf.hpp"
#include "support/fake_credentials.hpp"
#include "support/fake_http.hpp"
#include "support/test_host.hpp"

namespace zt {
namespace {

constexpr const char* kService = "https://relay.example.test";
constexpr const char* kOldKey = "sk-old-key-0000000000";
constexpr const char* kNewKey = "sk-new-key-1234567890";

// Builds a configuration body that validates only while default_model is in the catalog, which
// lists gpt-5.1-codex alone. Passing gpt-4o gives the validation failure case below. The revision
// is 64 '0' characters.
std::string valid_configuration(std::string_view default_model = "gpt-5.1-codex") {
    return R"({"schema": 1, "service_url": "https://relay.example.test",
               "codex_base_url": "https://relay.example.test/v1", "default_model": ")" +
           std::string(default_model) + R"(", "catalog": {"models": [{"slug": "gpt-5.1-codex"}]},
               "revision": ")" + std::string(64, '0') + "\"}";
}

struct SaveFixture {
    testing::TestHost events;
    testing::FakeCredentialStore store;
    testing::FakeHttpClient http;
    OperationGate gate;
    Relay relay{http, RelayEndpoint{kService, "roots", "ZT-Agent/0.5.4"}};

    // Every test starts with kOldKey stored, in UTF-16LE as the store keeps it, and with a relay
    // answering 200 and a valid configuration, so a case changes only what its arrange step sets.
    SaveFixture() {
        store.secret = utf8_to_utf16le(kOldKey);
        http.answer = platform::HttpResponse{200, valid_configuration()};
    }
    Result<CommandOutcome> save(std::string_view key, bool confirmed = true) {
        return save_settings({gate, events, store, relay}, key, confirmed);
    }
    // Dereferences the secret without a check; each test here keeps one stored, since a failed
    // save must leave the old key in place.
    std::string stored_key() const { return *utf16le_to_utf8(*store.secret); }
    std::size_t progress_events() const { return events.events().size(); }
};

TEST(SaveSettings, ProvesTheKeyWithTheRelayThenStoresIt) {
    SaveFixture f;
    auto outcome = f.save(kNewKey);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().text;
    // The masked key keeps the sk- prefix and the last four characters: kNewKey ends in 7890, so
    // it shows as sk-••••7890.
    EXPECT_EQ(outcome->to_json().dump(), R"({"message":"API Key 已保存。","masked_key":"sk-••••7890"})");
    EXPECT_EQ(f.stored_key(), kNewKey);
    ASSERT_EQ(f.http.requests.size(), 1u);
    EXPECT_EQ(f.http.requests[0].url, "https://relay.example.test/zentrel/client-config");
    // The first header carries the key being saved as a bearer token, so the relay proves the new
    // key and not the stored one.
    EXPECT_EQ(f.http.requests[0].headers[0].value, std::string("Bearer ") + kNewKey);
    ASSERT_EQ(f.progress_events(), 1u);
    EXPECT_EQ(f.events.events()[0].name, "setup-progress");
    EXPECT_EQ(f.events.events()[0].payload.dump(), R"({"message":"正在验证并保存 API Key…"})");
    // try_take succeeding shows the save left no token held.
    EXPECT_TRUE(f.gate.try_take().has_value()) << "the gate is released after a success";
}

TEST(SaveSettings, EachFailureStopsAtItsStepAndKeepsTheOldKey) {
    struct Case {
        const char* name;
        std::string key;
        bool confirmed;
        std::function<void(SaveFixture&)> arrange;
        std::string message;
        std::size_t events;    // progress events sent before the failure
        std::size_t requests;  // requests that reached the relay
    };
    // The counts place each stop. Without confirmation nothing is sent. A bad format stops after
    // the progress event but before the relay. The last five cases each reach the relay once. The
    // fake store never fails on its own, so the 1281-character key is refused by the save path
    // after the relay accepts it.
    const Case cases[] = {
        {"not confirmed", kNewKey, false, nullptr, "请先确认使用此 API Key。", 0, 0},
        {"a key of 11 characters", "sk-01234567", true, nullptr, "API Key 格式不正确，请检查后重试。", 1, 0},
        {"a key with a space", "sk-0123 456789", true, nullptr, "API Key 格式不正确，请检查后重试。", 1, 0},
        {"the relay rejects the key", kNewKey, true,
         [](SaveFixture& f) { f.http.answer = platform::HttpResponse{401, ""}; },
         "API Key 无效、已过期或没有访问权限，请检查后重试。", 1, 1},
        {"the relay cannot be reached", kNewKey, true,
         [](SaveFixture& f) { f.http.answer = testing::FakeHttpClient::failing(platform::HttpFailure::NoResponse); },
         "无法同步中转站模型，请检查网络后重试；现有设置保留。", 1, 1},
        {"a configuration that fails validation", kNewKey, true,
         [](SaveFixture& f) { f.http.answer = platform::HttpResponse{200, valid_configuration("gpt-4o")}; },
         "中转站的默认模型不在可用模型列表中。", 1, 1},
        {"the store cannot write", kNewKey, true,
         [](SaveFixture& f) { f.store.fail_write = platform::ErrorKind::Locked; },
         "API Key 无法保存到 Windows 凭据管理器。", 1, 1},
        {"a key the relay accepts but the store cannot hold", "sk-" + std::string(1278, 'k'), true, nullptr,
         "API Key 无法保存到 Windows 凭据管理器。", 1, 1},
    };
    // A fresh fixture per case makes the event and request counts start at zero.
    for (const Case& c : cases) {
        SaveFixture f;
        if (c.arrange)
            c.arrange(f);
        auto outcome = f.save(c.key, c.confirmed);
        ASSERT_FALSE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome.error().text, c.message) << c.name;
        EXPECT_EQ(f.progress_events(), c.events) << c.name;
        EXPECT_EQ(f.http.requests.size(), c.requests) << c.name;
        // No case changes the stored secret, including the one where the write is attempted and
        // refused.
        EXPECT_EQ(f.stored_key(), kOldKey) << c.name;
        EXPECT_TRUE(f.gate.try_take().has_value()) << c.name << ": the gate is released";
    }
}

TEST(SaveSettings, AHeldGateAnswersAtOnceBeforeAnythingElse) {
    SaveFixture f;
    auto held = f.gate.try_take();
    // confirmed is false here, yet the answer is the wait message, so the gate is checked before
    // the confirmation.
    auto outcome = f.save(kNewKey, false);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().text, "请等待当前操作完成。");
    EXPECT_EQ(f.progress_events(), 0u);
    EXPECT_TRUE(f.http.requests.empty());
    EXPECT_EQ(f.stored_key(), kOldKey);
}

// An HTTP client whose request ends by an exception, as an unexpected fault would.
class ExplodingHttpClient final : public platform::HttpClient {
public:
    // Throws instead of returning an HttpError, so only the command's own exception handling can
    // produce an answer.
    Result<platform::HttpResponse, platform::HttpError> get(const platform::HttpRequest&) override {
        throw std::runtime_error("unexpected fault");
    }
};

TEST(SaveSettingsCommand, RunsOnAWorkerAndAnAbnormalEndGivesItsMessageAndFreesTheGate) {
    auto host = std::make_shared<testing::TestHost>();
    WorkerPool pool;
    CommandTable table(*host, pool);
    OperationGate gate;
    testing::FakeCredentialStore store;
    ExplodingHttpClient exploding;
    register_save_settings(table, gate, host, store,
                           Relay{exploding, RelayEndpoint{kService, "roots", "ZT-Agent/0.5.4"}});

    testing::AnswerBox box;
    table.dispatch("save_settings", Json{{"key", kNewKey}, {"confirmed", true}}, box.reply());
    // The command runs on the pool, so the host must be pumped until the reply arrives; the
    // assertion fails if run_until gives up first.
    ASSERT_TRUE(host->run_until([&] { return box.ready(); }));
    EXPECT_EQ(box.answer->kind, CommandAnswer::Kind::Message);
    EXPECT_EQ(box.answer->message, "设置过程意外结束，请重试。");
    // The store began empty and is still empty, so the exception ended the run before any write.
    EXPECT_FALSE(store.secret.has_value());
    EXPECT_TRUE(gate.try_take().has_value());

    testing::AnswerBox refused;
    // With the gate held from outside, a second dispatch of the registered command must be refused
    // with the wait message.
    auto held = gate.try_take();
    table.dispatch("save_settings", Json{{"key", kNewKey}, {"confirmed", true}}, refused.reply());
    ASSERT_TRUE(host->run_until([&] { return refused.ready(); }));
    EXPECT_EQ(refused.answer->message, "请等待当前操作完成。");
}

}  // namespace
}  // namespace zt
