// The edit of Codex's config.toml that points Codex at the relay: the current
// text in, the new text out, nothing else touched. Pure: no file is read or
// written here. Included by the sync transaction and its tests.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "relay/policy.hpp"

namespace zt {

struct CodexConfigInputs {
    std::string_view existing_text;  // the file's content; empty when it is absent
    std::string_view api_key;
    std::string_view api_base_url;   // the build's service URL followed by "/v1"
    const Policy& policy;            // validated; its default_model and catalog are read
    std::string_view catalog_path;   // the model catalog file, as UTF-8 (invalid bytes become U+FFFD)
    const SavedState* previous;      // the state of the last completed sync, or nullptr
};

// The new text of config.toml: root `model`, `model_provider`,
// `model_catalog_json` (and `model_reasoning_effort` when the chosen model does
// not support it) set, and `model_providers.custom` replaced whole by the
// relay's provider; every other byte as it was. Messages:
//   "已有 Codex 配置格式错误，请先修复 config.toml。" — the text is not TOML 1.0.0;
//   "Codex 当前启用了自定义 profile，请先取消该 profile 再应用 ZT 配置。" — a root `profile` key;
//   "Codex model_providers 格式不正确。" — `model_providers` is not a table defined
//     by headers (an inline table, dotted keys, an array of tables, a plain value).
Result<std::string> edit_codex_config(const CodexConfigInputs& inputs);

}  // namespace zt
