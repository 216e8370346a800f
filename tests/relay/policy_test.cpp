/*
 * Tests the parsing and validation of the relay's client configuration. Each test body is
 * assembled member by member from raw JSON fragments, so a case can change one member's exact
 * spelling. parse_client_configuration rejects every malformed text in these cases with a single
 * message. validate_policy then runs ordered steps against the service URL, each with its own
 * message, and outcome reduces both to one string. The later tests check that
 * fetch_client_configuration passes each message on unchanged and that fingerprint_key gives a
 * SHA-256 hex digest.
 */
#include "relay/policy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/fake_http.hpp"

namespace zt {
namespace {

// The URL every validation runs against: service_url must equal it exactly, and codex_base_url
// must be it followed by /v1.
constexpr const char* kService = "https://relay.example.test";

// The members of a valid client configuration as raw JSON text, so that a case
// can replace one with text that no JSON value would print (1.0, -0, 1e0).
std::map<std::string, std::string> valid_members() {
    // schema 1 and a 64-digit hex revision are what validation accepts; the two slugs give the
    // default model a match.
    return {
        {"schema", "1"},
        {"service_url", "\"https://relay.example.test\""},
        {"codex_base_url", "\"https://relay.example.test/v1\""},
        {"default_model", "\"gpt-5.1-codex\""},
        {"catalog", R"({"models": [{"slug": "gpt-5.1-codex"}, {"slug": "gpt-5.1-codex-mini"}]})"},
        {"revision", "\"" + std::string(64, 'a') + "\""},
    };
}

// std::map yields members in key order, so each body lists them alphabetically. The first member
// gets no leading comma, detected by text still being just "{". extra is appended raw before the
// closing brace, so it must begin with its own comma.
std::string body_of(const std::map<std::string, std::string>& members, const std::string& extra = "") {
    std::string text = "{";
    for (const auto& [name, raw] : members)
        text += (text.size() > 1 ? ", \"" : "\"") + name + "\": " + raw;
    return text + extra + "}";
}

// Replaces one member's raw text, or adds the member if it is absent, and keeps the rest valid.
std::string with(const std::string& name, const std::string& raw) {
    auto members = valid_members();
    members[name] = raw;
    return body_of(members);
}

std::string without(const std::string& name) {
    auto members = valid_members();
    members.erase(name);
    return body_of(members);
}

std::string catalog_of(const std::string& models) { return with("catalog", "{\"models\": " + models + "}"); }

// Nested arrays inside a model so that the whole body is `depth` levels deep
// (body 1, catalog 2, models 3, model 4, then the arrays).
std::string body_of_depth(int depth) {
    // Adds depth minus 4 empty nested arrays; for example, depth 6 gives 2 arrays, "deep": [[]],
    // and depth 127 gives 123.
    int arrays = depth - 4;
    return catalog_of(R"([{"slug": "gpt-5.1-codex", "deep": )" + std::string(arrays, '[') + std::string(arrays, ']') +
                      "}, {\"slug\": \"gpt-5.1-codex-mini\"}]");
}

// What a body comes to: "" for a valid policy, else the message.
std::string outcome(const std::string& body) {
    // Parse failures and validation failures both end as message text, so every case compares a
    // single string.
    auto policy = parse_client_configuration(body);
    if (!policy)
        return policy.error().text;
    auto valid = validate_policy(*policy, kService);
    return valid ? "" : valid.error().text;
}

// In these cases kIncompatible is the parser's message for every rejected text; kForeign and the
// messages after it come from validation steps.
constexpr const char* kIncompatible = "中转站模型配置格式不兼容。";
constexpr const char* kForeign = "中转站配置格式不兼容，请联系管理员。";
constexpr const char* kNoCatalog = "中转站未返回 Codex 模型目录。";
constexpr const char* kNoModels = "中转站没有返回可用的 GPT 模型。";
constexpr const char* kNameMissing = "模型名称缺失。";
constexpr const char* kInvalidModel = "中转站返回了无效的 GPT 模型配置。";
constexpr const char* kDefaultMissing = "中转站的默认模型不在可用模型列表中。";

// expected is "" when the body both parses and validates.
struct Case {
    const char* name;
    std::string body;
    std::string expected;
};

// schema must be a plain, non-negative integer literal within u32: 4294967295 parses and only
// validation refuses it, while 4294967296, 1.0, 1e0, -0 and strings fail parsing. Parsing also
// rejects unknown or repeated top-level members, a byte-order mark, trailing non-whitespace, 128
// levels of nesting and numbers beyond a double. It accepts unknown members inside the catalog and
// the models.
TEST(ClientConfiguration, ParsingRulesDecideBetweenTheTwoIncompatibleMessages) {
    const Case cases[] = {
        {"valid", body_of(valid_members()), ""},
        {"whitespace after the object", body_of(valid_members()) + " \t\r\n", ""},
        {"schema 2 parses and fails validation", with("schema", "2"), kForeign},
        {"schema 0 parses and fails validation", with("schema", "0"), kForeign},
        {"schema at the top of u32 parses", with("schema", "4294967295"), kForeign},
        {"schema one past u32", with("schema", "4294967296"), kIncompatible},
        {"schema past u64", with("schema", "18446744073709551616"), kIncompatible},
        {"schema as a string", with("schema", "\"1\""), kIncompatible},
        {"schema 1.5", with("schema", "1.5"), kIncompatible},
        {"schema 1.0", with("schema", "1.0"), kIncompatible},
        {"schema 1e0", with("schema", "1e0"), kIncompatible},
        {"schema -1", with("schema", "-1"), kIncompatible},
        {"schema -0", with("schema", "-0"), kIncompatible},
        {"schema null", with("schema", "null"), kIncompatible},
        {"service_url null", with("service_url", "null"), kIncompatible},
        {"codex_base_url a number", with("codex_base_url", "5"), kIncompatible},
        {"default_model null", with("default_model", "null"), kIncompatible},
        {"revision an array", with("revision", "[]"), kIncompatible},
        {"revision missing", without("revision"), kIncompatible},
        {"catalog missing", without("catalog"), kIncompatible},
        {"an extra top-level member", body_of(valid_members(), ", \"notes\": \"x\""), kIncompatible},
        {"a member given twice", body_of(valid_members(), ", \"schema\": 1"), kIncompatible},
        {"a byte-order mark", "\xEF\xBB\xBF" + body_of(valid_members()), kIncompatible},
        {"text after the object", body_of(valid_members()) + " x", kIncompatible},
        {"two objects", body_of(valid_members()) + body_of(valid_members()), kIncompatible},
        {"an array", "[" + body_of(valid_members()) + "]", kIncompatible},
        {"empty body", "", kIncompatible},
        {"invalid UTF-8 in a string", with("default_model", "\"gpt-\xC3\x28\""), kIncompatible},
        {"127 levels deep", body_of_depth(127), ""},
        {"128 levels deep", body_of_depth(128), kIncompatible},
        {"a number beyond a double in the catalog",
         catalog_of(R"([{"slug": "gpt-5.1-codex", "context_window": 1e400}])"), kIncompatible},
        {"an extra member inside the catalog", with("catalog", R"({"notes": 1, "models": [{"slug": "gpt-5.1-codex"}]})"),
         ""},
        {"an extra member inside a model", catalog_of(R"([{"slug": "gpt-5.1-codex", "notes": "x", "price": 2}])"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.body), c.expected) << c.name;
}

// Step 1 compares service_url and codex_base_url byte for byte, so a trailing slash or a change of
// letter case fails, and it requires exactly 64 hex digits in the revision, in either letter case.
// The slugs accepted here are lowercase gpt- followed by at most 100 lowercase letters, digits,
// dots or hyphens, each slug unique.
TEST(ClientConfiguration, ValidationChecksInOrderWithTheirMessages) {
    std::string letters100(100, 'a');
    const Case cases[] = {
        // Step 1: the relay's own addresses, schema and revision.
        {"service_url with a trailing slash", with("service_url", "\"https://relay.example.test/\""), kForeign},
        {"service_url in other letter case", with("service_url", "\"https://Relay.example.test\""), kForeign},
        {"codex_base_url without /v1", with("codex_base_url", "\"https://relay.example.test\""), kForeign},
        {"revision of 63 digits", with("revision", "\"" + std::string(63, 'a') + "\""), kForeign},
        {"revision of 65 digits", with("revision", "\"" + std::string(65, 'a') + "\""), kForeign},
        {"revision with a g", with("revision", "\"" + std::string(63, 'a') + "g\""), kForeign},
        {"revision in upper case", with("revision", "\"" + std::string(32, 'A') + std::string(32, '9') + "\""), ""},
        // Step 2: a models array in an object catalog.
        {"catalog null", with("catalog", "null"), kNoCatalog},
        {"catalog a string", with("catalog", "\"models\""), kNoCatalog},
        {"catalog without models", with("catalog", "{}"), kNoCatalog},
        {"models an object", with("catalog", R"({"models": {"slug": "gpt-5.1-codex"}})"), kNoCatalog},
        // Step 3.
        {"models empty", catalog_of("[]"), kNoModels},
        // Step 4a: a string slug.
        {"a model without slug", catalog_of(R"([{"slug": "gpt-5.1-codex"}, {"name": "x"}])"), kNameMissing},
        {"a null slug", catalog_of(R"([{"slug": null}])"), kNameMissing},
        {"a number slug", catalog_of(R"([{"slug": 5}])"), kNameMissing},
        {"a model that is not an object", catalog_of(R"(["gpt-5.1-codex"])"), kNameMissing},
        // Step 4b: the slug rules.
        {"gpt alone", catalog_of(R"([{"slug": "gpt"}])"), kInvalidModel},
        {"upper-case GPT-", catalog_of(R"([{"slug": "GPT-5"}])"), kInvalidModel},
        {"a space", catalog_of(R"([{"slug": "gpt-5 codex"}])"), kInvalidModel},
        {"an underscore", catalog_of(R"([{"slug": "gpt-5_codex"}])"), kInvalidModel},
        {"a slash", catalog_of(R"([{"slug": "gpt-5/codex"}])"), kInvalidModel},
        {"another prefix", catalog_of(R"([{"slug": "o3-mini"}])"), kInvalidModel},
        {"gpt- and 101 letters", catalog_of("[{\"slug\": \"gpt-" + letters100 + "a\"}]"), kInvalidModel},
        {"the same slug twice", catalog_of(R"([{"slug": "gpt-5.1-codex"}, {"slug": "gpt-5.1-codex"}])"),
         kInvalidModel},
        {"the second element decides",
         catalog_of(R"([{"slug": "gpt-5.1-codex"}, {"slug": "g"}, {"name": "no slug"}])"), kInvalidModel},
        // Accepted slugs; the default must then be one of them.
        {"version, dots and variant words", catalog_of(R"([{"slug": "gpt-5.1-codex-max"}, {"slug": "gpt-5.1-codex"}])"),
         ""},
        {"gpt- and 100 letters", catalog_of("[{\"slug\": \"gpt-5.1-codex\"}, {\"slug\": \"gpt-" + letters100 + "\"}]"),
         ""},
        // Step 5.
        {"a default that is a prefix of a slug", with("default_model", "\"gpt-5.1\""), kDefaultMissing},
        {"a default that breaks the slug rules", with("default_model", "\"GPT\""), kDefaultMissing},
    };
    // Models are checked one at a time through both slug steps: in the second-element-decides
    // case, element two's bad slug g is reported before element three's missing slug is reached.
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.body), c.expected) << c.name;

    // The first failing step decides, however many fail.
    auto members = valid_members();
    // schema 2 fails step 1 and a null catalog would fail step 2; the step-1 message wins.
    members["schema"] = "2";
    members["catalog"] = "null";
    EXPECT_EQ(outcome(body_of(members)), kForeign);
    members = valid_members();
    // An empty models array fails step 3 before the unknown default could reach step 5.
    members["catalog"] = "{\"models\": []}";
    members["default_model"] = "\"gpt-missing\"";
    EXPECT_EQ(outcome(body_of(members)), kNoModels);
}

TEST(ClientConfiguration, KeepsTheCatalogWholeAndTheFieldsAsSent) {
    auto policy = parse_client_configuration(
        catalog_of(R"([{"slug": "gpt-5.1-codex", "display_name": "GPT", "levels": [3, 1, 2]}])"));
    ASSERT_TRUE(policy.has_value());
    EXPECT_EQ(policy->schema, 1u);
    EXPECT_EQ(policy->service_url, "https://relay.example.test");
    EXPECT_EQ(policy->codex_base_url, "https://relay.example.test/v1");
    EXPECT_EQ(policy->default_model, "gpt-5.1-codex");
    EXPECT_EQ(policy->revision, std::string(64, 'a'));
    // The catalog is kept as a whole JSON value, so the unknown levels member and its order 3, 1,
    // 2 survive.
    EXPECT_EQ(policy->catalog["models"][0]["levels"], Json::array({3, 1, 2}));
    EXPECT_EQ(policy->catalog["models"][0]["display_name"], "GPT");
}

TEST(ClientConfiguration, FetchPassesEveryMessageOnUnchanged) {
    testing::FakeHttpClient http;
    Relay relay{http, RelayEndpoint{kService, "roots", "ZT-Agent/0.5.4"}};
    // Each case gives one canned answer: a 401 and a missing response map to their own messages,
    // while parse and validation messages pass through as outcome would give them.
    const std::pair<Result<platform::HttpResponse, platform::HttpError>, std::string> cases[] = {
        {platform::HttpResponse{200, body_of(valid_members())}, ""},
        {platform::HttpResponse{401, ""}, "API Key 无效、已过期或没有访问权限，请检查后重试。"},
        {testing::FakeHttpClient::failing(platform::HttpFailure::NoResponse),
         "无法同步中转站模型，请检查网络后重试；现有设置保留。"},
        {platform::HttpResponse{200, "{}"}, kIncompatible},
        {platform::HttpResponse{200, with("default_model", "\"gpt-5\"")}, kDefaultMissing},
    };
    for (const auto& [answer, expected] : cases) {
        http.answer = answer;
        auto policy = fetch_client_configuration(relay, "sk-test-0123456789");
        EXPECT_EQ(policy ? "" : policy.error().text, expected);
        if (policy) {
            EXPECT_EQ(policy->default_model, "gpt-5.1-codex");
        }
    }
    // Each of the five cases made exactly one request, and the first went to the client-config
    // path under the service URL.
    ASSERT_EQ(http.requests.size(), 5u);
    EXPECT_EQ(http.requests[0].url, "https://relay.example.test/zentrel/client-config");
}

TEST(KeyFingerprint, IsTheSha256OfTheKeyInLowerCaseHex) {
    // FIPS 180-4's own example.
    EXPECT_EQ(fingerprint_key("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::set<std::string> seen;
    // Keys that differ by one digit or by letter case give three distinct 64-character lowercase
    // fingerprints, and each key gives the same fingerprint on every call.
    for (const char* key : {"sk-test-0123456789", "sk-test-0123456788", "Sk-test-0123456789"}) {
        std::string fingerprint = fingerprint_key(key);
        EXPECT_EQ(fingerprint.size(), 64u);
        EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(fingerprint, fingerprint_key(key));
        seen.insert(fingerprint);
    }
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace zt
