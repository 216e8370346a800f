/*
 * Builds the demo relay's two JSON answers and the handler that serves them. The catalog lists
 * four models that share the same reasoning-level objects. The client configuration wraps the
 * catalog with the service URL, a "/v1" base URL and a revision taken from the catalog's content.
 * The usage document has fixed figures. demo_handler checks the target first and the bearer key
 * second, and only then builds a body. So the configuration and usage are rebuilt on each accepted
 * request.
 */
#include "demo.hpp"

#include "base/json.hpp"
#include "platform/digest.hpp"
#include "shell/key_store.hpp"

namespace zt::loopback {
namespace {

// Each model's supported_reasoning_levels array gets its own copy of these objects.
Json reasoning_level(const char* effort, const char* description) {
    return Json{{"effort", effort}, {"description", description}};
}

Json demo_catalog() {
    Json low = reasoning_level("low", "响应更快，推理更少");
    Json medium = reasoning_level("medium", "速度与推理深度的平衡");
    Json high = reasoning_level("high", "为复杂问题投入更多推理");
    // Priorities run 1 to 4 in list order. The mini entry lacks the "low" level, and the last
    // entry accepts only text and has parallel tool calls off.
    Json models = Json::array({
        Json{{"slug", "gpt-5.1-codex"},
             {"display_name", "GPT-5.1 Codex"},
             {"description", "为长时间的智能编码任务优化"},
             {"context_window", 272000},
             {"default_reasoning_level", "medium"},
             {"supported_reasoning_levels", Json::array({low, medium, high})},
             {"input_modalities", Json::array({"text", "image"})},
             {"supports_parallel_tool_calls", true},
             {"priority", 1}},
        Json{{"slug", "gpt-5.1-codex-mini"},
             {"display_name", "GPT-5.1 Codex Mini"},
             {"description", "更便宜、更快的编码模型"},
             {"context_window", 272000},
             {"default_reasoning_level", "medium"},
             {"supported_reasoning_levels", Json::array({medium, high})},
             {"input_modalities", Json::array({"text", "image"})},
             {"supports_parallel_tool_calls", true},
             {"priority", 2}},
        Json{{"slug", "gpt-5.1"},
             {"display_name", "GPT-5.1"},
             {"description", "通用模型，擅长写作与推理"},
             {"context_window", 272000},
             {"default_reasoning_level", "medium"},
             {"supported_reasoning_levels", Json::array({low, medium, high})},
             {"input_modalities", Json::array({"text", "image"})},
             {"supports_parallel_tool_calls", true},
             {"priority", 3}},
        Json{{"slug", "gpt-5-codex"},
             {"display_name", "GPT-5 Codex"},
             {"description", "上一代编码模型"},
             {"context_window", 272000},
             {"default_reasoning_level", "medium"},
             {"supported_reasoning_levels", Json::array({low, medium, high})},
             {"input_modalities", Json::array({"text"})},
             {"supports_parallel_tool_calls", false},
             {"priority", 4}},
    });
    return Json{{"models", models}};
}

// Despite the name, it hashes first: it returns the lowercase hex of the SHA-256 of `bytes`, 64
// characters. A digest byte 0xa3 becomes "a3", with the high nibble indexing 'a' and the low
// nibble '3'.
std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : platform::sha256(bytes)) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    return out;
}

}  // namespace

// The revision hashes the compact dump of the catalog alone. It therefore changes only when the
// models change, not with the service URL or the indented layout of the returned text.
std::string demo_client_configuration(std::string_view service_url) {
    Json catalog = demo_catalog();
    Json configuration = {
        {"schema", 1},
        {"service_url", service_url},
        {"codex_base_url", std::string(service_url) + "/v1"},
        {"default_model", "gpt-5.1-codex"},
        {"catalog", catalog},
        // A relay names a configuration's version by its content.
        {"revision", hex(catalog.dump())},
    };
    // Indented by two spaces; the revision above was taken from the compact form.
    return configuration.dump(2);
}

// The figures agree with each other: 62.4 of 100 remains and the balance is also 62.4, and the
// daily usage of 8.62 equals today's actual_cost.
std::string demo_usage() {
    Json usage = {
        {"isValid", true},
        {"quota", {{"limit", 100}, {"remaining", 62.4}}},
        {"rate_limits", Json::array({Json{{"window", "5h"}, {"limit", 20}, {"remaining", 14.75}},
                                     Json{{"window", "7d"}, {"limit", 150}, {"remaining", 96.3}}})},
        {"subscription", {{"daily_limit_usd", 30}, {"daily_usage_usd", 8.62}}},
        {"balance", 62.4},
        {"usage", {{"today", {{"actual_cost", 8.62}, {"requests", 143}}}}},
    };
    return usage.dump(2);
}

// The handler owns its copy of the URL, so it stays valid for as long as the relay keeps the
// handler.
Handler demo_handler(std::string service_url) {
    return [service_url = std::move(service_url)](const ReceivedRequest& request) {
        auto authorization = request.header("Authorization");
        // substr(7) skips "Bearer " (7 characters). A missing header or any other scheme gives
        // false without looking at the key.
        bool key_accepted = authorization && authorization->starts_with("Bearer ") &&
                            is_valid_key_format(std::string_view(*authorization).substr(7));
        const std::vector<std::pair<std::string, std::string>> json_type = {{"Content-Type", "application/json"}};
        // Target before key: an unknown path gets 404 even when no key was sent, and only the two
        // known targets can answer 401.
        if (request.target != kClientConfigurationTarget && request.target != kUsageTarget)
            return Answer{.status = 404, .body = "{\"error\":\"not found\"}", .headers = json_type};
        if (!key_accepted)
            return Answer{.status = 401, .body = "{\"error\":\"invalid api key\"}", .headers = json_type};
        if (request.target == kClientConfigurationTarget)
            return Answer{.status = 200, .body = demo_client_configuration(service_url), .headers = json_type};
        return Answer{.status = 200, .body = demo_usage(), .headers = json_type};
    };
}

}  // namespace zt::loopback
