// relay_get over real HTTPS against the loopback relay on an ephemeral port,
// through the real libcurl client.
#include "relay/request.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "loopback_relay.hpp"
#include "connect_proxy.hpp"
#include "platform/linux/http_curl.hpp"

namespace zt {
namespace {

using loopback::Answer;
using loopback::LoopbackRelay;
using std::chrono::milliseconds;

constexpr const char* kKey = "sk-test-0123456789abcdef";
constexpr RelayRequest kBothKinds[] = {RelayRequest::ClientConfiguration, RelayRequest::Usage};

std::string_view target_of(RelayRequest kind) {
    return kind == RelayRequest::ClientConfiguration ? loopback::kClientConfigurationTarget : loopback::kUsageTarget;
}
const char* name_of(RelayRequest kind) { return kind == RelayRequest::ClientConfiguration ? "config" : "usage"; }

// Proxy variables of the developer's shell must not reroute these requests.
void clear_proxy_environment() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
}

class RelayRequests : public ::testing::Test {
protected:
    void SetUp() override {
        clear_proxy_environment();
        auto started = LoopbackRelay::start();
        ASSERT_TRUE(started.has_value()) << started.error();
        server = std::move(*started);
    }

    Relay relay_at(std::string service_url, std::string roots) {
        return Relay{http, RelayEndpoint{std::move(service_url), std::move(roots), "ZT-Agent/0.5.4"}};
    }
    Relay relay() { return relay_at(server->origin(), test_roots); }

    // The result as one text: the body, or the message in brackets.
    static std::string outcome(const Result<std::string>& result) {
        return result ? *result : "[" + result.error().text + "]";
    }

    platform::CurlHttpClient http;
    std::string test_roots = loopback::read_certificate_pem(loopback::test_authority());
    std::unique_ptr<LoopbackRelay> server;
};

TEST_F(RelayRequests, SendsExactlyTheHeadersOfTheTableToBothAddresses) {
    server->answer(loopback::kClientConfigurationTarget, {.status = 200, .body = "config"});
    server->answer(loopback::kUsageTarget, {.status = 200, .body = "usage"});
    EXPECT_EQ(outcome(relay_get(relay(), RelayRequest::ClientConfiguration, kKey)), "config");
    EXPECT_EQ(outcome(relay_get(relay(), RelayRequest::Usage, kKey)), "usage");

    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/zentrel/client-config");
    EXPECT_EQ(requests[1].target, "/v1/usage?days=1&timezone=Asia%2FShanghai");
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Authorization"), "Bearer sk-test-0123456789abcdef");
        EXPECT_EQ(request.header("Cache-Control"), "no-cache");
        EXPECT_EQ(request.header("User-Agent"), "ZT-Agent/0.5.4");
        EXPECT_EQ(request.header("Accept"), "*/*");
        EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server->port()));
        EXPECT_EQ(request.headers.size(), 5u) << "no cookies, no encodings, nothing else of our own";
    }
}

TEST_F(RelayRequests, EveryStatusOfTheTablesGivesItsMessage) {
    const std::string redirect_target = server->origin() + "/elsewhere";
    server->answer("/elsewhere", {.status = 200, .body = "followed"});
    struct StatusCase {
        int status;
        std::string config;
        std::string usage;
    };
    const std::string unavailable = "[中转站模型同步暂不可用，请稍后重试；现有设置保留。]";
    const std::string refused = "[用量暂不可用，请检查 API Key 或网络。]";
    const StatusCase cases[] = {
        {200, "body", "body"},
        {201, unavailable, "body"},
        {204, unavailable, ""},
        {301, unavailable, refused},
        {302, unavailable, refused},
        {401, "[API Key 无效、已过期或没有访问权限，请检查后重试。]", refused},
        {402, unavailable, refused},
        {403, "[API Key 无效、已过期或没有访问权限，请检查后重试。]", refused},
        {404, unavailable, refused},
        {409, "[此 API Key 的分组没有可用的 GPT 模型，或默认模型已下架，请联系中转站管理员。]", refused},
        {429, "[中转站暂时限流，请稍后重试。]", refused},
        {500, unavailable, refused},
        {503, unavailable, refused},
    };
    for (const StatusCase& c : cases) {
        for (RelayRequest kind : kBothKinds) {
            Answer answer{.status = c.status, .body = c.status == 204 ? "" : "body"};
            if (c.status == 301 || c.status == 302)
                answer.headers = {{"Location", redirect_target}};
            server->answer(target_of(kind), answer);
            auto before = server->requests().size();
            EXPECT_EQ(outcome(relay_get(relay(), kind, kKey)),
                      kind == RelayRequest::ClientConfiguration ? c.config : c.usage)
                << c.status << " " << name_of(kind);
            EXPECT_EQ(server->requests().size(), before + 1) << c.status << " " << name_of(kind) << ": one request, no redirect";
        }
    }
}

TEST_F(RelayRequests, ARefusedStatusIsAnsweredWithoutReadingItsBody) {
    // The body would take 30 s to begin; the answer must come from the status alone.
    server->answer(loopback::kClientConfigurationTarget,
                   {.status = 401, .body = std::string(1000, 'x'), .pauses = {{0, milliseconds(30000)}}});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome(relay_get(relay(), RelayRequest::ClientConfiguration, kKey)),
              "[API Key 无效、已过期或没有访问权限，请检查后重试。]");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(RelayRequests, BodiesUpToTheLimitAreReadAndOneByteMoreIsRefused) {
    struct LimitCase {
        RelayRequest kind;
        std::size_t size;
        Answer::Framing framing;
        std::string expected;  // "" when the body comes back whole
    };
    const std::size_t config_limit = 8388608, usage_limit = 1048576;
    const LimitCase cases[] = {
        {RelayRequest::ClientConfiguration, config_limit, Answer::Framing::ContentLength, ""},
        {RelayRequest::ClientConfiguration, config_limit + 1, Answer::Framing::ContentLength, "[中转站模型配置过大。]"},
        {RelayRequest::ClientConfiguration, config_limit + 1, Answer::Framing::CloseDelimited, "[中转站模型配置过大。]"},
        {RelayRequest::Usage, usage_limit, Answer::Framing::CloseDelimited, ""},
        {RelayRequest::Usage, usage_limit + 1, Answer::Framing::ContentLength, "[用量响应过大。]"},
        {RelayRequest::Usage, usage_limit + 1, Answer::Framing::CloseDelimited, "[用量响应过大。]"},
        {RelayRequest::Usage, 3 * usage_limit, Answer::Framing::ContentLength, "[用量响应过大。]"},
    };
    for (const LimitCase& c : cases) {
        server->answer(target_of(c.kind), {.status = 200, .body = std::string(c.size, 'b'), .framing = c.framing});
        auto result = relay_get(relay(), c.kind, kKey);
        if (c.expected.empty()) {
            ASSERT_TRUE(result.has_value()) << c.size << ": " << result.error().text;
            EXPECT_EQ(result->size(), c.size);
        } else {
            EXPECT_EQ(outcome(result), c.expected) << c.size;
        }
    }
}

TEST_F(RelayRequests, TheResponseTimeOutRunsToTheHeadAndThenForEachWaitForData) {
    Relay quick = relay();
    quick.client_configuration_limits.response_timeout = milliseconds(800);
    quick.usage_limits.response_timeout = milliseconds(800);
    struct TimingCase {
        const char* name;
        Answer answer;
        std::string config;
        std::string usage;
    };
    const TimingCase cases[] = {
        {"a head that arrives too late", {.body = "late", .delay_before_head = milliseconds(2500)},
         "[无法同步中转站模型，请检查网络后重试；现有设置保留。]", "[用量暂不可用，请稍后重试。]"},
        {"a body that stalls after the head", {.body = "stalled body", .pauses = {{4, milliseconds(2500)}}},
         "[无法读取中转站模型配置。]", "[无法读取用量。]"},
        // Each wait is shorter than the time-out, all of them together longer,
        // counted from the start and from the head alike.
        {"a head and a body that each come in time",
         {.body = "slow but steady",
          .delay_before_head = milliseconds(500),
          .pauses = {{2, milliseconds(500)}, {6, milliseconds(500)}}},
         "slow but steady", "slow but steady"},
    };
    for (const TimingCase& c : cases)
        for (RelayRequest kind : kBothKinds) {
            server->answer(target_of(kind), c.answer);
            EXPECT_EQ(outcome(relay_get(quick, kind, kKey)),
                      kind == RelayRequest::ClientConfiguration ? c.config : c.usage)
                << c.name << " " << name_of(kind);
        }
}

TEST_F(RelayRequests, OnlyTheBuiltInRootsAndOnlyHttpsAreTrusted) {
    auto untrusted = LoopbackRelay::start({.authority = loopback::untrusted_authority()});
    ASSERT_TRUE(untrusted.has_value()) << untrusted.error();
    (*untrusted)->answer(loopback::kClientConfigurationTarget, {.body = "config"});
    (*untrusted)->answer(loopback::kUsageTarget, {.body = "usage"});
    server->answer(loopback::kClientConfigurationTarget, {.body = "config"});
    server->answer(loopback::kUsageTarget, {.body = "usage"});

    struct TrustCase {
        const char* name;
        Relay relay;
    };
    std::string http_url = "http://127.0.0.1:" + std::to_string(server->port());
    const TrustCase cases[] = {
        {"a certificate from an authority we do not hold", relay_at((*untrusted)->origin(), test_roots)},
        {"no roots at all", relay_at(server->origin(), "")},
        {"an http service URL", relay_at(http_url, test_roots)},
    };
    for (const TrustCase& c : cases) {
        EXPECT_EQ(outcome(relay_get(c.relay, RelayRequest::ClientConfiguration, kKey)),
                  "[无法同步中转站模型，请检查网络后重试；现有设置保留。]")
            << c.name;
        EXPECT_EQ(outcome(relay_get(c.relay, RelayRequest::Usage, kKey)), "[用量暂不可用，请稍后重试。]") << c.name;
    }
    EXPECT_TRUE((*untrusted)->requests().empty());
    EXPECT_TRUE(server->requests().empty()) << "nothing may go out over plain http";
    // The same relay with its own authority's roots is reached.
    EXPECT_EQ(outcome(relay_get(relay_at((*untrusted)->origin(),
                                         loopback::read_certificate_pem(loopback::untrusted_authority())),
                                RelayRequest::Usage, kKey)),
              "usage");
}

TEST_F(RelayRequests, AKeyOfInvalidFormatSendsNothing) {
    for (const char* key : {"sk-01234567", "sk-0123 456789", "sk-0123456789é", "sk-0123456789\x7F", ""})
        for (RelayRequest kind : kBothKinds)
            EXPECT_EQ(outcome(relay_get(relay(), kind, key)), "[API Key 格式不正确，请检查后重试。]") << key;
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(RelayRequests, TheProxyOfTheEnvironmentIsUsed) {
    server->answer(loopback::kUsageTarget, {.body = "through the tunnel"});
    auto proxy = loopback::ConnectProxy::start();
    ASSERT_TRUE(proxy.has_value()) << proxy.error();
    std::string proxy_url = "http://127.0.0.1:" + std::to_string((*proxy)->port());

    ::setenv("https_proxy", proxy_url.c_str(), 1);
    auto through = relay_get(relay(), RelayRequest::Usage, kKey);
    clear_proxy_environment();
    EXPECT_EQ(outcome(through), "through the tunnel");
    EXPECT_EQ((*proxy)->tunnels(), std::vector<std::string>{"127.0.0.1:" + std::to_string(server->port())});

    // A proxy that is not there: the request does not go around it.
    (*proxy).reset();
    ::setenv("HTTPS_PROXY", proxy_url.c_str(), 1);
    auto blocked = relay_get(relay(), RelayRequest::ClientConfiguration, kKey);
    clear_proxy_environment();
    EXPECT_EQ(outcome(blocked), "[无法同步中转站模型，请检查网络后重试；现有设置保留。]");
    EXPECT_EQ(server->requests().size(), 1u);
}

}  // namespace
}  // namespace zt
