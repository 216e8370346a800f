#include "relay/usage.hpp"

#include <gtest/gtest.h>

#include "base/utf.hpp"
#include "support/fake_credentials.hpp"
#include "support/fake_http.hpp"

namespace zt {
namespace {

constexpr const char* kWallet = "钱包余额（未设置总额度）";
using Number = std::optional<double>;

struct Case {
    const char* name;
    std::string body;
    Number remaining_usd, remaining_percent, today_usd;
    std::string basis;
};

void expect_number(const Number& actual, const Number& expected, const char* what, const char* name) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << name << ": " << what;
    if (expected) {
        EXPECT_DOUBLE_EQ(*actual, *expected) << name << ": " << what;
    }
}

TEST(UsageDocument, ChoosesTheTightestLimitByMoneyAndClampsEveryFigure) {
    const Case cases[] = {
        {"wallet balance only", R"({"isValid": true, "balance": 12.5})", 12.5, {}, {}, kWallet},
        {"negative balance", R"({"isValid": true, "balance": -3})", 0.0, {}, {}, kWallet},
        {"balance a string, remaining 7", R"({"isValid": true, "balance": "12", "remaining": 7})", 7.0, {}, {}, kWallet},
        {"balance before remaining", R"({"isValid": true, "balance": 1, "remaining": 7})", 1.0, {}, {}, kWallet},
        {"negative remaining", R"({"isValid": true, "remaining": -0.5})", 0.0, {}, {}, kWallet},
        {"no figure at all", R"({"isValid": true})", {}, {}, {}, kWallet},
        {"the 5h window is tighter than the quota",
         R"({"isValid": true, "quota": {"limit": 100, "remaining": 40},
             "rate_limits": [{"window": "5h", "limit": 10, "remaining": 2}]})",
         2.0, 20.0, {}, "5 小时限额"},
        {"a tie goes to the first found",
         R"({"isValid": true, "quota": {"limit": 50, "remaining": 5},
             "subscription": {"daily_limit_usd": 10, "daily_usage_usd": 5}})",
         5.0, 10.0, {}, "总额度"},
        {"by money, not by percent",
         R"({"isValid": true, "quota": {"limit": 1000, "remaining": 50},
             "rate_limits": [{"window": "1d", "limit": 40, "remaining": 30}]})",
         30.0, 75.0, {}, "日限额"},
        {"quota limit 0 is no candidate", R"({"isValid": true, "quota": {"limit": 0, "remaining": 0}, "balance": 4})",
         4.0, {}, {}, kWallet},
        {"negative quota limit is no candidate",
         R"({"isValid": true, "quota": {"limit": -5, "remaining": 1}, "balance": 4})", 4.0, {}, {}, kWallet},
        {"remaining above the limit counts as the limit", R"({"isValid": true, "quota": {"limit": 100, "remaining": 150}})",
         100.0, 100.0, {}, "总额度"},
        {"quota without remaining is no candidate", R"({"isValid": true, "quota": {"limit": 100}, "balance": 3})", 3.0,
         {}, {}, kWallet},
        {"weekly allowance overspent",
         R"({"isValid": true, "subscription": {"weekly_limit_usd": 20, "weekly_usage_usd": 25}})", 0.0, 0.0, {},
         "周限额"},
        {"monthly allowance", R"({"isValid": true, "subscription": {"monthly_limit_usd": 200, "monthly_usage_usd": 50}})",
         150.0, 75.0, {}, "月限额"},
        {"daily, weekly and monthly in that order on a tie",
         R"({"isValid": true, "subscription": {"monthly_limit_usd": 10, "monthly_usage_usd": 5,
             "weekly_limit_usd": 10, "weekly_usage_usd": 5, "daily_limit_usd": 20, "daily_usage_usd": 15}})",
         5.0, 25.0, {}, "日限额"},
        {"a subscription period without usage is no candidate",
         R"({"isValid": true, "subscription": {"daily_limit_usd": 10}, "balance": 9})", 9.0, {}, {}, kWallet},
        {"windows 5H, a number and none are the current limit",
         R"({"isValid": true, "rate_limits": [{"window": "5H", "limit": 10, "remaining": 9},
             {"window": 5, "limit": 10, "remaining": 8}, {"limit": 10, "remaining": 7}]})",
         7.0, 70.0, {}, "当前限额"},
        {"window 5H keeps its own label when it wins",
         R"({"isValid": true, "rate_limits": [{"window": "5H", "limit": 10, "remaining": 1},
             {"window": "7d", "limit": 10, "remaining": 8}]})",
         1.0, 10.0, {}, "当前限额"},
        {"window 7d", R"({"isValid": true, "rate_limits": [{"window": "7d", "limit": 8, "remaining": 2}]})", 2.0, 25.0,
         {}, "周限额"},
        {"a window whose limit is a string is skipped",
         R"({"isValid": true, "rate_limits": [{"window": "5h", "limit": "10", "remaining": 1},
             {"window": "1d", "limit": 10, "remaining": 6}]})",
         6.0, 60.0, {}, "日限额"},
        {"rate_limits not an array is ignored", R"({"isValid": true, "rate_limits": {"window": "5h"}, "balance": 2})",
         2.0, {}, {}, kWallet},
        {"negative window remaining is clamped to 0",
         R"({"isValid": true, "rate_limits": [{"window": "5h", "limit": 10, "remaining": -4}]})", 0.0, 0.0, {},
         "5 小时限额"},
        {"today's spend", R"({"isValid": true, "usage": {"today": {"actual_cost": 1.27}}})", {}, {}, 1.27, kWallet},
        {"negative spend becomes 0", R"({"isValid": true, "usage": {"today": {"actual_cost": -1}}})", {}, {}, 0.0,
         kWallet},
        {"no today", R"({"isValid": true, "usage": {"week": {"actual_cost": 3}}})", {}, {}, {}, kWallet},
        {"usage not an object", R"({"isValid": true, "usage": [1]})", {}, {}, {}, kWallet},
        {"unknown members are ignored", R"({"isValid": true, "plan": "pro", "quota": "lots", "balance": 1})", 1.0, {},
         {}, kWallet},
    };
    for (const Case& c : cases) {
        auto record = interpret_usage(c.body);
        ASSERT_TRUE(record.has_value()) << c.name << ": " << record.error().text;
        expect_number(record->remaining_usd, c.remaining_usd, "remaining_usd", c.name);
        expect_number(record->remaining_percent, c.remaining_percent, "remaining_percent", c.name);
        expect_number(record->today_usd, c.today_usd, "today_usd", c.name);
        EXPECT_EQ(record->basis, c.basis) << c.name;
    }
}

TEST(UsageDocument, RefusesWhatIsNotOneValueOrNotValid) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "用量格式不兼容。"},
        {" \n\t", "用量格式不兼容。"},
        {R"({"isValid": true} {"isValid": true})", "用量格式不兼容。"},
        {R"({"isValid": true, "balance": 1e400})", "用量格式不兼容。"},
        {std::string(128, '[') + std::string(128, ']'), "用量格式不兼容。"},
        {R"({"isValid": false, "quota": {"limit": 100, "remaining": 40}, "balance": 5})", "无法读取此 API Key 的用量。"},
        {R"({"quota": {"limit": 100, "remaining": 40}, "balance": 5})", "无法读取此 API Key 的用量。"},
        {R"({"isValid": "true"})", "无法读取此 API Key 的用量。"},
        {R"({"isValid": 1})", "无法读取此 API Key 的用量。"},
        {"[true]", "无法读取此 API Key 的用量。"},
        {"true", "无法读取此 API Key 的用量。"},
    };
    for (const auto& [body, message] : cases) {
        auto record = interpret_usage(body);
        ASSERT_FALSE(record.has_value()) << body;
        EXPECT_EQ(record.error().text, message) << body;
    }
    // Whitespace after the value and 127 levels are fine.
    EXPECT_TRUE(interpret_usage("{\"isValid\": true, \"x\": " + std::string(126, '[') + std::string(126, ']') +
                                "} \r\n")
                    .has_value());
}

TEST(UsageRecord, IsSentWithItsMembersInOrderAndNullsKept) {
    UsageRecord record{2.0, 20.0, std::nullopt, "5 小时限额"};
    EXPECT_EQ(record.to_json().dump(),
              R"({"remaining_usd":2.0,"remaining_percent":20.0,"today_usd":null,"basis":"5 小时限额"})");
}

struct QueryFixture {
    testing::FakeCredentialStore store;
    testing::FakeHttpClient http;
    Relay relay{http, RelayEndpoint{"https://relay.example.test", "roots", "ZT-Agent/0.5.4"}};

    void store_key(std::string_view key) { store.secret = utf8_to_utf16le(key); }
};

TEST(QueryUsage, ReadsTheKeyAndAsksTheRelayForOneDayInShanghai) {
    QueryFixture f;
    f.store_key("sk-live-0123456789");
    f.http.answer = platform::HttpResponse{200, R"({"isValid": true, "balance": 3})"};
    auto record = query_usage(f.store, f.relay);
    ASSERT_TRUE(record.has_value()) << record.error().text;
    EXPECT_EQ(record->remaining_usd, 3.0);
    ASSERT_EQ(f.http.requests.size(), 1u);
    EXPECT_EQ(f.http.requests[0].url, "https://relay.example.test/v1/usage?days=1&timezone=Asia%2FShanghai");
    EXPECT_EQ(f.http.requests[0].body_limit, 1048576u);
}

TEST(QueryUsage, StopsBeforeTheRelayWithoutAUsableKey) {
    struct StopCase {
        const char* name;
        std::optional<std::string> stored;  // UTF-8 key to store
        bool store_fails;
        const char* message;
    };
    const StopCase cases[] = {
        {"no key stored", std::nullopt, false, "请先保存 API Key。"},
        {"the store fails", std::nullopt, true, "无法读取保存的 API Key，请检查系统凭据管理器。"},
        {"a stored key of 11 bytes", "sk-01234567", false, "API Key 格式不正确，请检查后重试。"},
        {"a stored key with a space", "sk-0123 456789", false, "API Key 格式不正确，请检查后重试。"},
    };
    for (const StopCase& c : cases) {
        QueryFixture f;
        if (c.stored)
            f.store_key(*c.stored);
        if (c.store_fails)
            f.store.fail_read = platform::ErrorKind::Unavailable;
        auto record = query_usage(f.store, f.relay);
        ASSERT_FALSE(record.has_value()) << c.name;
        EXPECT_EQ(record.error().text, c.message) << c.name;
        EXPECT_TRUE(f.http.requests.empty()) << c.name;
    }
}

TEST(QueryUsage, PassesTheRequestsMessagesOnAndParsesWhatWasAccepted) {
    const std::pair<Result<platform::HttpResponse, platform::HttpError>, const char*> cases[] = {
        {platform::HttpResponse{401, "{\"isValid\": true}"}, "用量暂不可用，请检查 API Key 或网络。"},
        {platform::HttpResponse{204, ""}, "用量格式不兼容。"},
        {testing::FakeHttpClient::failing(platform::HttpFailure::BodyTooLarge), "用量响应过大。"},
    };
    for (const auto& [answer, message] : cases) {
        QueryFixture f;
        f.store_key("sk-live-0123456789");
        f.http.answer = answer;
        auto record = query_usage(f.store, f.relay);
        ASSERT_FALSE(record.has_value()) << message;
        EXPECT_EQ(record.error().text, message);
    }
}

}  // namespace
}  // namespace zt
