/*
 * Drives the load_usage command through a CommandTable that has a test host, a worker pool and a
 * fake credential store. It checks that the command answers with a usage record, with the message
 * for a missing key, or with a fixed message when the HTTP client throws. answer_with registers
 * the command, dispatches it, and runs the host until the reply arrives. It then flattens the
 * reply: a value becomes its JSON text, and a message is prefixed with "!".
 */
#include "relay/load_usage.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/utf.hpp"
#include "support/fake_credentials.hpp"
#include "support/fake_http.hpp"
#include "support/test_host.hpp"

namespace zt {
namespace {

// get throws instead of returning, to show that an exception inside the command comes back as an
// ordinary message answer.
class ExplodingHttpClient final : public platform::HttpClient {
public:
    Result<platform::HttpResponse, platform::HttpError> get(const platform::HttpRequest&) override {
        throw std::runtime_error("unexpected fault");
    }
};

struct LoadUsageFixture {
    testing::TestHost host;
    WorkerPool pool;
    CommandTable table{host, pool};
    testing::FakeCredentialStore store;

    std::string answer_with(platform::HttpClient& http) {
        register_load_usage(table, store, Relay{http, RelayEndpoint{"https://relay.example.test", "", "ZT"}});
        testing::AnswerBox box;
        table.dispatch("load_usage", Json::object(), box.reply());
        EXPECT_TRUE(host.run_until([&] { return box.ready(); }));
        return box.answer->kind == CommandAnswer::Kind::Value ? box.answer->value.dump() : "!" + box.answer->message;
    }
};

TEST(LoadUsage, AnswersTheRecordOrTheMessageOrItsAbnormalEnd) {
    {
        LoadUsageFixture f;
        f.store.secret = utf8_to_utf16le("sk-live-0123456789");
        testing::FakeHttpClient http;
        // A reply that holds only a balance becomes a record with remaining_usd set and both
        // remaining_percent and today_usd null.
        http.answer = platform::HttpResponse{200, R"({"isValid": true, "balance": 4.5})"};
        EXPECT_EQ(f.answer_with(http),
                  R"({"remaining_usd":4.5,"remaining_percent":null,"today_usd":null,"basis":"钱包余额（未设置总额度）"})");
    }
    {
        LoadUsageFixture f;
        testing::FakeHttpClient http;
        EXPECT_EQ(f.answer_with(http), "!请先保存 API Key。");
    }
    {
        LoadUsageFixture f;
        f.store.secret = utf8_to_utf16le("sk-live-0123456789");
        ExplodingHttpClient http;
        EXPECT_EQ(f.answer_with(http), "!用量读取意外结束。");
    }
}

}  // namespace
}  // namespace zt
