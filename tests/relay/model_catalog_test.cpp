/*
 * Tests how relay model entries become eight-member records, how the catalog is built from them,
 * and which bytes are written for the catalog file. to_cc_switch_model maps a fixed set of members
 * to camelCase names, copies their values unchanged and fills the rest with null. modelCatalog
 * keeps model order and repeated names. model_catalog_file_bytes sorts object keys at every depth
 * and indents by two spaces, so the key order of the relay's reply never changes the file.
 */
#include "relay/model_catalog.hpp"

#include <gtest/gtest.h>

namespace zt {
namespace {

// The parse result is dereferenced without a check, so every case text here must be valid JSON.
Json parsed(std::string_view text) { return *parse_strict_json(text); }

// An absent display_name falls back to the slug, but one that is present is copied even when it is
// null or a number. reasoningLevels is built from the efforts, extra members such as priority and
// price are dropped, and the compact text lists keys alphabetically.
TEST(CcSwitchModel, ConvertsEachModelToExactlyEightMembers) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"slug": "gpt-5"})",
         R"({"baseInstructions":null,"contextWindow":null,"defaultReasoningLevel":null,"displayName":"gpt-5",)"
         R"("inputModalities":null,"model":"gpt-5","reasoningLevels":null,"supportsParallelToolCalls":null})"},
        {R"({"slug": "gpt-5", "display_name": null})",
         R"({"baseInstructions":null,"contextWindow":null,"defaultReasoningLevel":null,"displayName":null,)"
         R"("inputModalities":null,"model":"gpt-5","reasoningLevels":null,"supportsParallelToolCalls":null})"},
        {R"({"slug": "gpt-5", "display_name": 7})",
         R"({"baseInstructions":null,"contextWindow":null,"defaultReasoningLevel":null,"displayName":7,)"
         R"("inputModalities":null,"model":"gpt-5","reasoningLevels":null,"supportsParallelToolCalls":null})"},
        // Every member copied unchanged whatever its type; members outside the table left out.
        {R"({"slug": "gpt-5.1-codex", "display_name": "GPT-5.1 Codex", "context_window": 272000,
             "default_reasoning_level": "medium", "input_modalities": ["text", "image"],
             "supports_parallel_tool_calls": true, "base_instructions": {"text": "be brief"},
             "supported_reasoning_levels": [{"effort": "low"}, {"effort": "high", "description": "slow"}],
             "priority": 1, "price": 2.5})",
         R"({"baseInstructions":{"text":"be brief"},"contextWindow":272000,"defaultReasoningLevel":"medium",)"
         R"("displayName":"GPT-5.1 Codex","inputModalities":["text","image"],"model":"gpt-5.1-codex",)"
         R"("reasoningLevels":["low","high"],"supportsParallelToolCalls":true})"},
    };
    for (const auto& [model, expected] : cases)
        EXPECT_EQ(write_compact_json(to_cc_switch_model(parsed(model))), expected) << model;
}

// Only object elements whose effort is a string contribute, in order; bare strings, nested arrays
// and non-string efforts are skipped. An array with no such element gives an empty array, while a
// non-array value, null or a missing member gives null.
TEST(CcSwitchModel, CollectsOnlyStringEffortsAndNullsAnythingButAnArray) {
    const std::pair<const char*, Json> cases[] = {
        {R"([{"effort": "low"}, {"effort": 2}, {}, "high", [{"effort": "x"}], {"effort": "xhigh"}])",
         Json::array({"low", "xhigh"})},
        {"[]", Json::array()},
        {R"([{"effort": 1}])", Json::array()},
        {R"("low")", nullptr},
        {R"({"effort": "low"})", nullptr},
        {"null", nullptr},
    };
    for (const auto& [levels, expected] : cases) {
        Json model = {{"slug", "gpt-5"}, {"supported_reasoning_levels", parsed(levels)}};
        EXPECT_EQ(to_cc_switch_model(model)["reasoningLevels"], expected) << levels;
    }
    EXPECT_EQ(to_cc_switch_model(Json{{"slug", "gpt-5"}})["reasoningLevels"], nullptr);
}

// Repeated display names are kept, not merged, and other top-level members such as etag are
// dropped, leaving models as the only member.
TEST(ModelCatalog, ListsEveryModelInOrderEvenWithRepeatedNames) {
    Json catalog = parsed(R"({"models": [{"slug": "gpt-b", "display_name": "Same"},
                                         {"slug": "gpt-a", "display_name": "Same"},
                                         {"slug": "gpt-c"}], "etag": "ignored"})");
    Json value = modelCatalog(catalog);
    ASSERT_EQ(value.size(), 1u);
    ASSERT_EQ(value["models"].size(), 3u);
    EXPECT_EQ(value["models"][0]["model"], "gpt-b");
    EXPECT_EQ(value["models"][1]["model"], "gpt-a");
    EXPECT_EQ(value["models"][1]["displayName"], "Same");
    // The entry without display_name converts exactly as a direct to_cc_switch_model call would.
    EXPECT_EQ(value["models"][2], to_cc_switch_model(catalog["models"][2]));
}

TEST(ModelCatalogFile, IsTheWholeCatalogSortedAtEveryDepth) {
    Json relay_order = parsed(R"({"models": [{"slug": "gpt-5", "supported_reasoning_levels":
        [{"effort": "low", "description": "fast"}], "context_window": 272000, "temperature": 0.1,
        "price": 1e-7, "big": 12345678901234567890}], "default": "gpt-5"})");
    Json other_order = parsed(R"({"default": "gpt-5", "models": [{"big": 12345678901234567890, "price": 1e-7,
        "temperature": 0.1, "context_window": 272000, "supported_reasoning_levels":
        [{"description": "fast", "effort": "low"}], "slug": "gpt-5"}]})");
    auto bytes = model_catalog_file_bytes(relay_order);
    ASSERT_TRUE(bytes.has_value());
    // 1e-7 is written as 1e-07, and the 20-digit integer, above the signed 64-bit range, is
    // written in full.
    EXPECT_EQ(*bytes, R"({
  "default": "gpt-5",
  "models": [
    {
      "big": 12345678901234567890,
      "context_window": 272000,
      "price": 1e-07,
      "slug": "gpt-5",
      "supported_reasoning_levels": [
        {
          "description": "fast",
          "effort": "low"
        }
      ],
      "temperature": 0.1
    }
  ]
})");
    // Two inputs that differ only in key order produce identical bytes, and parsing the bytes back
    // gives the original value, so the sorting loses nothing.
    EXPECT_EQ(model_catalog_file_bytes(other_order), bytes);
    EXPECT_EQ(*parse_strict_json(*bytes), relay_order);
}

TEST(ModelCatalogFile, EmptyObjectsAndArraysAndChineseTextAsTheyAre) {
    // Empty containers are written inline as {} and [], and non-ASCII text is written as raw
    // UTF-8.
    Json catalog = parsed(R"({"models": [{"slug": "gpt-5", "display_name": "编码模型", "tags": [], "extra": {}}]})");
    EXPECT_EQ(*model_catalog_file_bytes(catalog), R"({
  "models": [
    {
      "display_name": "编码模型",
      "extra": {},
      "slug": "gpt-5",
      "tags": []
    }
  ]
})");
}

}  // namespace
}  // namespace zt
