#include "relay/saved_state.hpp"

#include <gtest/gtest.h>

namespace zt {
namespace {

Policy sample_policy() {
    auto policy = parse_client_configuration(R"({
        "revision": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        "catalog": {"models": [{"slug": "gpt-5.1-codex", "display_name": "GPT-5.1 Codex", "context_window": 272000,
                                "price": 1.25}], "etag": "x"},
        "default_model": "gpt-5.1-codex",
        "codex_base_url": "https://relay.example.test/v1",
        "service_url": "https://relay.example.test",
        "schema": 1})");
    return *policy;
}

TEST(SavedState, WritesTheRecordInItsFixedOrderWithTheCatalogSorted) {
    SavedState state{std::string(64, 'f'), sample_policy()};
    auto bytes = saved_state_bytes(state);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, R"({
  "key_fingerprint": "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
  "policy": {
    "schema": 1,
    "service_url": "https://relay.example.test",
    "codex_base_url": "https://relay.example.test/v1",
    "default_model": "gpt-5.1-codex",
    "catalog": {
      "etag": "x",
      "models": [
        {
          "context_window": 272000,
          "display_name": "GPT-5.1 Codex",
          "price": 1.25,
          "slug": "gpt-5.1-codex"
        }
      ]
    },
    "revision": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
  }
})");
}

TEST(SavedState, TheSameRecordGivesTheSameBytesWhateverOrderTheRelayUsed) {
    auto reordered = parse_client_configuration(R"({"schema": 1, "service_url": "https://relay.example.test",
        "codex_base_url": "https://relay.example.test/v1", "default_model": "gpt-5.1-codex",
        "catalog": {"etag": "x", "models": [{"price": 1.25, "context_window": 272000, "slug": "gpt-5.1-codex",
                                               "display_name": "GPT-5.1 Codex"}]},
        "revision": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})");
    ASSERT_TRUE(reordered.has_value());
    EXPECT_EQ(saved_state_bytes({"ab", *reordered}), saved_state_bytes({"ab", sample_policy()}));
}

TEST(SavedState, ReadsBackWhatItWrote) {
    SavedState state{std::string(64, '0'), sample_policy()};
    auto read = saved_state_from_bytes(*saved_state_bytes(state));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, state);
    EXPECT_EQ(saved_state_bytes(*read), saved_state_bytes(state));
}

TEST(SavedState, ReadingIsStrictInsideThePolicyAndLenientAroundIt) {
    const std::string policy = R"({"schema": 7, "service_url": "a", "codex_base_url": "b", "default_model": "c",
        "catalog": null, "revision": "short"})";
    const std::pair<std::string, bool> cases[] = {
        // Not validated: any schema, addresses and revision of the right types.
        {R"({"key_fingerprint": "x", "policy": )" + policy + "}", true},
        {R"({"key_fingerprint": "x", "written_by": "an older build", "policy": )" + policy + "}", true},
        {R"({"policy": )" + policy + "}", false},
        {R"({"key_fingerprint": "x"})", false},
        {R"({"key_fingerprint": 5, "policy": )" + policy + "}", false},
        {R"({"key_fingerprint": "x", "key_fingerprint": "y", "policy": )" + policy + "}", false},
        {R"({"key_fingerprint": "x", "policy": {"schema": 1, "service_url": "a", "codex_base_url": "b",
            "default_model": "c", "catalog": null}})", false},
        {R"({"key_fingerprint": "x", "policy": {"schema": 1, "service_url": "a", "codex_base_url": "b",
            "default_model": "c", "catalog": null, "revision": "r", "notes": ""}})", false},
        {R"({"key_fingerprint": "x", "policy": {"schema": 1.0, "service_url": "a", "codex_base_url": "b",
            "default_model": "c", "catalog": null, "revision": "r"}})", false},
        {"", false},
        {R"({"key_fingerprint": "x", "policy": )" + policy, false},
        {"[]", false},
    };
    for (const auto& [bytes, readable] : cases)
        EXPECT_EQ(saved_state_from_bytes(bytes).has_value(), readable) << bytes;
    EXPECT_EQ(saved_state_from_bytes(R"({"key_fingerprint": "x", "policy": )" + policy + "}")->policy.schema, 7u);
}

TEST(SavedState, ATextThatIsNotUtf8CannotBeWritten) {
    SavedState state{"\xFF", sample_policy()};
    EXPECT_FALSE(saved_state_bytes(state).has_value());
}

}  // namespace
}  // namespace zt
