// The demo relay as the program sees it: its configuration passes every check
// for the origin it serves, and its usage document reads as a newcomer should
// see it.
#include <gtest/gtest.h>

#include "demo.hpp"
#include "platform/linux/http_curl.hpp"
#include "relay/model_catalog.hpp"
#include "relay/policy.hpp"
#include "relay/usage.hpp"
#include "support/fake_credentials.hpp"
#include "base/utf.hpp"

namespace zt {
namespace {

TEST(DemoRelay, ServesAValidConfigurationAndAUsageWithAQuotaToAnyWellFormedKey) {
    auto started = loopback::LoopbackRelay::start();
    ASSERT_TRUE(started.has_value()) << started.error();
    auto& server = *started;
    server->set_handler(loopback::demo_handler(server->origin()));
    platform::CurlHttpClient http;
    Relay relay{http, RelayEndpoint{server->origin(), loopback::read_certificate_pem(loopback::test_authority()),
                                    "ZT-Agent/0.5.4"}};

    auto policy = fetch_client_configuration(relay, "any-key-of-valid-format");
    ASSERT_TRUE(policy.has_value()) << policy.error().text;
    EXPECT_EQ(policy->default_model, "gpt-5.1-codex");
    Json models = modelCatalog(policy->catalog)["models"];
    ASSERT_EQ(models.size(), 4u);
    EXPECT_EQ(models[0]["displayName"], "GPT-5.1 Codex");
    EXPECT_EQ(models[0]["reasoningLevels"], Json::array({"low", "medium", "high"}));

    testing::FakeCredentialStore store;
    store.secret = utf8_to_utf16le("another-key-123");
    auto usage = query_usage(store, relay);
    ASSERT_TRUE(usage.has_value()) << usage.error().text;
    EXPECT_EQ(usage->to_json().dump(),
              R"({"remaining_usd":14.75,"remaining_percent":73.75,"today_usd":8.62,"basis":"5 小时限额"})");

    // Without a key of valid format the demo refuses like a relay.
    auto plain = http.get({.url = server->origin() + "/zentrel/client-config",
                           .root_certificates_pem = relay.endpoint.root_certificates_pem,
                           .connect_timeout = std::chrono::seconds(5),
                           .response_timeout = std::chrono::seconds(5),
                           .body_limit = 1024});
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->status, 401);
}

}  // namespace
}  // namespace zt
