/*
 * Reads and checks the relay's client configuration in two stages. parse_client_configuration
 * turns the body into a Policy by shape alone; validate_policy then checks its values against the
 * fixed service URL and the catalog rules. fetch_client_configuration chains relay_get, the parse
 * and the validation, passing on the first message. fingerprint_key hashes a key into hexadecimal
 * for comparison with a saved state.
 */
#include "relay/policy.hpp"

#include <array>
#include <unordered_set>
#include <utility>

#include "platform/digest.hpp"
#include "relay/finite_numbers.hpp"
#include "relay/relay_messages.hpp"

namespace zt {
namespace {

// The exact member set: policy_from_json also requires the object to have this many members, so
// with all six present no extra member can be there.
constexpr std::array<std::string_view, 6> kMembers = {"schema",        "service_url", "codex_base_url",
                                                      "default_model", "catalog",     "revision"};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Either case of hexadecimal digit is accepted, so upper- and lower-case revisions both pass.
bool is_revision(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!is_hex_digit(c))
            return false;
    return true;
}

bool is_valid_slug(std::string_view slug) {
    // The length bounds count the "gpt-" prefix, so "gpt-" alone passes; only ASCII letters,
    // digits, '-' and '.' follow, so "gpt-5.1-codex" passes and "gpt-5_mini" does not.
    if (slug.size() < 4 || slug.size() > 104 || !slug.starts_with("gpt-"))
        return false;
    for (char c : slug) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '.')
            return false;
    }
    return true;
}

}  // namespace

std::optional<Policy> policy_from_json(Json object) {
    if (!object.is_object() || object.size() != kMembers.size())
        return std::nullopt;
    for (std::string_view name : kMembers)
        if (!object.contains(name))
            return std::nullopt;
    const Json& schema = object.at("schema");
    // Only a non-negative integer written without fraction or exponent reads as
    // unsigned; "-0", "1.0" and "1e0" read as other kinds and are refused.
    if (!schema.is_number_unsigned() || schema.get<std::uint64_t>() > 0xFFFFFFFFull)
        return std::nullopt;
    for (const char* text : {"service_url", "codex_base_url", "default_model", "revision"})
        if (!object.at(text).is_string())
            return std::nullopt;
    return Policy{
        static_cast<std::uint32_t>(schema.get<std::uint64_t>()),
        object.at("service_url").get<std::string>(),
        object.at("codex_base_url").get<std::string>(),
        object.at("default_model").get<std::string>(),
        std::move(object.at("catalog")),
        object.at("revision").get<std::string>(),
    };
}

Result<Policy> parse_client_configuration(std::string_view body) {
    auto document = parse_strict_json(body);
    // Infinite numbers are refused before the shape check and with the same message, since they
    // could not be written back.
    if (!document || !holds_only_finite_numbers(*document))
        return fail(msg::kConfigIncompatible);
    auto policy = policy_from_json(std::move(*document));
    if (!policy)
        return fail(msg::kConfigIncompatible);
    return std::move(*policy);
}

Result<void> validate_policy(const Policy& policy, std::string_view service_url) {
    if (policy.schema != 1 || policy.service_url != service_url || policy.codex_base_url != api_base_url(service_url) ||
        !is_revision(policy.revision))
        return fail(msg::kConfigForeign);

    const Json& catalog = policy.catalog;
    if (!catalog.is_object() || !catalog.contains("models") || !catalog.at("models").is_array())
        return fail(msg::kNoModelCatalog);
    const Json& models = catalog.at("models");
    if (models.empty())
        return fail(msg::kNoModels);

    // Views into the policy's own slug strings, valid while `policy` lives; insert reports false
    // for the second of two equal slugs.
    std::unordered_set<std::string_view> slugs;
    for (const Json& model : models) {
        if (!model.is_object() || !model.contains("slug") || !model.at("slug").is_string())
            return fail(msg::kModelNameMissing);
        const auto& slug = model.at("slug").get_ref<const std::string&>();
        if (!is_valid_slug(slug) || !slugs.insert(slug).second)
            return fail(msg::kInvalidModel);
    }
    // Checked only after every model passed, so a bad model decides the message over a missing
    // default.
    if (!slugs.contains(policy.default_model))
        return fail(msg::kDefaultModelMissing);
    return {};
}

Result<Policy> fetch_client_configuration(const Relay& relay, std::string_view key) {
    ASSIGN_OR_RETURN(std::string body, relay_get(relay, RelayRequest::ClientConfiguration, key));
    ASSIGN_OR_RETURN(Policy policy, parse_client_configuration(body));
    RETURN_IF_ERROR(validate_policy(policy, relay.endpoint.service_url));
    return policy;
}

std::string fingerprint_key(std::string_view key) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    // Each byte becomes two digits, high nibble first, so the 32-byte digest gives 64 characters;
    // byte 0xA3 gives "a3".
    for (std::uint8_t byte : platform::sha256(key)) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    return out;
}

}  // namespace zt
