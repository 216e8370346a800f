/*
 * Turns a SavedState into JSON text and back. Writing inserts members into ordered objects in a
 * fixed sequence, so insertion order becomes output order. Reading parses strictly and rejects any
 * non-finite number. It requires a string key_fingerprint and hands the policy member to
 * policy_from_json.
 */
#include "relay/saved_state.hpp"

#include "relay/finite_numbers.hpp"

namespace zt {

std::optional<std::string> saved_state_bytes(const SavedState& state) {
    const Policy& policy = state.policy;
    OrderedJson written_policy = OrderedJson::object();
    written_policy["schema"] = policy.schema;
    written_policy["service_url"] = policy.service_url;
    written_policy["codex_base_url"] = policy.codex_base_url;
    written_policy["default_model"] = policy.default_model;
    written_policy["catalog"] = to_ordered(policy.catalog);
    written_policy["revision"] = policy.revision;

    OrderedJson record = OrderedJson::object();
    record["key_fingerprint"] = state.key_fingerprint;
    record["policy"] = std::move(written_policy);
    return write_pretty_json(record);
}

std::optional<SavedState> saved_state_from_bytes(std::string_view bytes) {
    auto document = parse_strict_json(bytes);
    if (!document || !document->is_object() || !holds_only_finite_numbers(*document))
        return std::nullopt;
    Json& record = *document;
    if (!record.contains("key_fingerprint") || !record.at("key_fingerprint").is_string() || !record.contains("policy"))
        return std::nullopt;
    // Moving the policy out leaves key_fingerprint untouched, because that is a different member
    // and is read afterwards.
    auto policy = policy_from_json(std::move(record.at("policy")));
    if (!policy)
        return std::nullopt;
    return SavedState{record.at("key_fingerprint").get<std::string>(), std::move(*policy)};
}

}  // namespace zt
