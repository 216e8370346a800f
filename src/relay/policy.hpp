// The relay's client configuration as the program holds it (Policy), its
// strict wire format and validation, the fetch that proves a key, and the key
// fingerprint kept with the record of the last completed sync (SavedState).
// Included by the relay client, the commands that fetch a configuration, the
// Codex configuration writer and the sync.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "relay/request.hpp"

namespace zt {

struct Policy {
    std::uint32_t schema = 0;
    std::string service_url;
    std::string codex_base_url;
    std::string default_model;
    Json catalog;  // kept whole; objects are maps sorted by member name
    std::string revision;

    friend bool operator==(const Policy&, const Policy&) = default;
};

struct SavedState {
    std::string key_fingerprint;  // 64 lower-case hexadecimal digits
    Policy policy;

    friend bool operator==(const SavedState&, const SavedState&) = default;
};

// Reads an already parsed object by the wire-format rules: exactly the six
// members, `schema` an unsigned 32-bit integer written without fraction or
// exponent, the four texts strings, `catalog` any value. No value when the
// object breaks any of them. Takes the object by value so that a caller done
// with it can move the (possibly large) catalog in rather than copy it.
std::optional<Policy> policy_from_json(Json object);

// The body of an accepted client configuration answer: one JSON object in
// UTF-8 without a byte-order mark, no member twice at any depth, at most 127
// levels, only whitespace after it, no number beyond the range of a double,
// and the rules of policy_from_json. Message "中转站模型配置格式不兼容。".
Result<Policy> parse_client_configuration(std::string_view body);

// The checks in their order, the first failure deciding:
//   "中转站配置格式不兼容，请联系管理员。" schema not 1, a foreign service_url or
//       codex_base_url, a revision that is not 64 hexadecimal digits;
//   "中转站未返回 Codex 模型目录。" no `models` array in an object catalog;
//   "中转站没有返回可用的 GPT 模型。" an empty `models`;
//   "模型名称缺失。" / "中转站返回了无效的 GPT 模型配置。" the first model without a
//       string slug / with a slug that breaks the slug rules or repeats one;
//   "中转站的默认模型不在可用模型列表中。".
// `service_url` is the relay's fixed origin; the API base URL is derived from it.
Result<void> validate_policy(const Policy& policy, std::string_view service_url);

// relay_get for the client configuration, then parse and validate; the first
// message decides and is passed on unchanged.
Result<Policy> fetch_client_configuration(const Relay& relay, std::string_view key);

// SHA-256 of the key's bytes as 64 lower-case hexadecimal digits.
std::string fingerprint_key(std::string_view key);

}  // namespace zt
