/*
 * Parses the existing config.toml text into a TOML document, refuses a root `profile`, chooses the
 * model and judges any string `model_reasoning_effort` against that model's catalog entry, then
 * sets the root keys and writes the relay's provider as `model_providers.custom` before rendering
 * the document back to text. Catalog lookups go through find_model on the policy's JSON. Root
 * writes go through set_root, which replaces a table standing where a value belongs. The effort is
 * judged before `model` is written because it depends on the chosen model.
 */
#include "sync/codex_config.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/utf.hpp"
#include "sync/sync_messages.hpp"
#include "toml/document.hpp"

namespace zt {
namespace {

// The first model of the catalog whose slug is `slug`, if any.
const Json* find_model(const Json& catalog, std::string_view slug) {
    if (!catalog.is_object())
        return nullptr;
    const auto models = catalog.find("models");
    if (models == catalog.end() || !models->is_array())
        return nullptr;
    for (const Json& model : *models) {
        if (!model.is_object())
            continue;
        const auto found = model.find("slug");
        if (found != model.end() && found->is_string() && found->get_ref<const std::string&>() == slug)
            return &model;
    }
    return nullptr;
}

std::optional<std::string> root_string(const toml::Document& doc, std::string_view key) {
    const toml::Value* value = doc.root().find(key);
    if (value == nullptr || value->as_string() == nullptr)
        return std::nullopt;
    return *value->as_string();
}

std::string choose_model(const toml::Document& doc, const CodexConfigInputs& in) {
    const std::optional<std::string> current = root_string(doc, "model");
    // The user's model is kept only when there was a previous sync, the model differs from that
    // sync's default and the new catalog lists it. For example, with an old default "a": a current
    // "b" listed in the catalog stays, while a current "a" follows the new policy default. Without
    // a previous record, the policy default is always chosen.
    if (current && in.previous != nullptr && *current != in.previous->policy.default_model &&
        find_model(in.policy.catalog, *current) != nullptr)
        return *current;
    return in.policy.default_model;
}

enum class EffortChange { Keep, Set, Remove };

// What the chosen model's catalog entry says about a string
// `model_reasoning_effort` the user already has.
EffortChange reasoning_effort(const Json& catalog, const std::string& model, const std::string& effort,
                              std::string& replacement) {
    const Json* entry = find_model(catalog, model);
    // A model missing from the catalog, or an entry without a levels array, leaves the user's
    // effort untouched.
    if (entry == nullptr)
        return EffortChange::Keep;
    const auto supported = entry->find("supported_reasoning_levels");
    if (supported == entry->end() || !supported->is_array())
        return EffortChange::Keep;
    std::vector<std::string> levels;
    for (const Json& level : *supported) {
        if (!level.is_object())
            continue;
        const auto name = level.find("effort");
        if (name != level.end() && name->is_string())
            levels.push_back(name->get<std::string>());
    }
    // Order of choice: the user's effort if it is listed; else the entry's default_reasoning_level
    // if that is itself listed; else the first listed level; with no usable levels, the key is
    // removed. For example, levels ["low","high"], effort "medium" and default "xhigh" give "low".
    if (std::find(levels.begin(), levels.end(), effort) != levels.end())
        return EffortChange::Keep;
    const auto fallback = entry->find("default_reasoning_level");
    if (fallback != entry->end() && fallback->is_string() &&
        std::find(levels.begin(), levels.end(), fallback->get<std::string>()) != levels.end()) {
        replacement = fallback->get<std::string>();
        return EffortChange::Set;
    }
    if (levels.empty())
        return EffortChange::Remove;
    replacement = levels.front();
    return EffortChange::Set;
}

// Sets a root key. A root key that holds a table instead of a string (say a
// [model] block) is not something Codex can read; it is replaced by the value
// rather than left to make the sync fail halfway.
Result<void> set_root(toml::Document& doc, std::string_view key, toml::Value value) {
    auto done = doc.set({}, key, value);
    if (!done && done.error() == toml::EditError::NotAValue && doc.remove({}, key))
        done = doc.set({}, key, std::move(value));
    if (!done)
        return fail(msg::kCodexConfigInvalid);
    return {};
}

toml::Table provider_table(const CodexConfigInputs& in) {
    toml::Table provider;
    provider.set("name", "Zentrel");
    provider.set("base_url", in.api_base_url);
    provider.set("wire_api", "responses");
    provider.set("experimental_bearer_token", in.api_key);
    provider.set("supports_websockets", false);
    return provider;
}

}  // namespace

Result<std::string> edit_codex_config(const CodexConfigInputs& in) {
    auto parsed = toml::Document::parse(in.existing_text);
    if (!parsed)
        return fail(msg::kCodexConfigInvalid);
    toml::Document doc = std::move(parsed).value();

    // A root `profile` of any type stops the edit before anything is changed.
    if (doc.root().find("profile") != nullptr)
        return fail(msg::kCodexProfileActive);

    const std::string model = choose_model(doc, in);

    // Only a string effort is examined; an absent or non-string value is left as it is.
    if (const std::optional<std::string> effort = root_string(doc, "model_reasoning_effort")) {
        std::string replacement;
        switch (reasoning_effort(in.policy.catalog, model, *effort, replacement)) {
            case EffortChange::Keep:
                break;
            case EffortChange::Set:
                RETURN_IF_ERROR(set_root(doc, "model_reasoning_effort", replacement));
                break;
            case EffortChange::Remove:
                if (!doc.remove({}, "model_reasoning_effort"))
                    return fail(msg::kCodexConfigInvalid);
                break;
        }
    }

    RETURN_IF_ERROR(set_root(doc, "model", model));
    RETURN_IF_ERROR(set_root(doc, "model_provider", "custom"));
    RETURN_IF_ERROR(set_root(doc, "model_catalog_json", to_valid_utf8(in.catalog_path)));

    const toml::Table provider = provider_table(in);

    // An absent `model_providers` gets an empty table first, so the lookup below always finds
    // something and `custom` has a parent to go into.
    if (doc.root().find("model_providers") == nullptr && !doc.set_table({}, "model_providers", toml::Table{}))
        return fail(msg::kCodexProvidersMalformed);

    // Only a table that headers define or imply can take a [model_providers.custom]
    // block. Dotted keys (`model_providers.x.name = ...`) are refused too: writing
    // into them would either lose the new provider or rewrite the user's lines.
    const toml::Table* providers = doc.root().find("model_providers")->as_table();
    // An inline table or an array of tables is turned away here, before any provider is written.
    if (providers == nullptr ||
        (providers->kind() != toml::TableKind::Standard && providers->kind() != toml::TableKind::Implicit))
        return fail(msg::kCodexProvidersMalformed);

    if (!doc.set_table({"model_providers"}, "custom", provider))
        return fail(msg::kCodexProvidersMalformed);

    return doc.render();
}

}  // namespace zt
