/*
 * Turns a relay model catalog into the two forms the sync needs: the pretty JSON bytes of the
 * whole catalog, and CC Switch's model objects. Every member lookup goes through find_member,
 * which treats a non-object as having no members. So a model that is an array, a string or a
 * number yields an object of eight nulls rather than a failure. reasoning_levels keeps only the
 * string efforts of the level entries, in their order.
 */
#include "relay/model_catalog.hpp"

#include <string_view>

namespace zt {
namespace {

const Json* find_member(const Json& entry, std::string_view name) {
    if (!entry.is_object())
        return nullptr;
    auto found = entry.find(name);
    return found == entry.end() ? nullptr : &*found;
}

// A copy of the member's value, or null when the entry has no such member.
Json member_or_null(const Json& entry, std::string_view name) {
    const Json* found = find_member(entry, name);
    return found != nullptr ? *found : Json(nullptr);
}

Json reasoning_levels(const Json& entry) {
    const Json* levels = find_member(entry, "supported_reasoning_levels");
    // A missing or non-array supported_reasoning_levels gives null, while an array with no string
    // efforts gives an empty array; for example [{"effort":"low"},{"effort":2},{}] gives ["low"].
    if (levels == nullptr || !levels->is_array())
        return nullptr;
    Json efforts = Json::array();
    for (const Json& level : *levels) {
        const Json* effort = find_member(level, "effort");
        if (effort != nullptr && effort->is_string())
            efforts.push_back(*effort);
    }
    return efforts;
}

}  // namespace

std::optional<std::string> model_catalog_file_bytes(const Json& catalog) { return write_pretty_json(catalog); }

Json to_cc_switch_model(const Json& model) {
    // A missing slug makes both `model` and, without a display_name, `displayName` null.
    Json slug = member_or_null(model, "slug");
    const Json* display_name = find_member(model, "display_name");
    Json out = Json::object();
    out["model"] = slug;
    // A display_name that is present is kept whatever it holds, null included.
    out["displayName"] = display_name != nullptr ? *display_name : slug;
    out["contextWindow"] = member_or_null(model, "context_window");
    out["defaultReasoningLevel"] = member_or_null(model, "default_reasoning_level");
    out["inputModalities"] = member_or_null(model, "input_modalities");
    out["supportsParallelToolCalls"] = member_or_null(model, "supports_parallel_tool_calls");
    out["baseInstructions"] = member_or_null(model, "base_instructions");
    out["reasoningLevels"] = reasoning_levels(model);
    return out;
}

Json modelCatalog(const Json& catalog) {
    Json models = Json::array();
    // A catalog without a `models` array gives {"models": []}.
    const Json* source = find_member(catalog, "models");
    if (source != nullptr && source->is_array())
        for (const Json& model : *source)
            models.push_back(to_cc_switch_model(model));
    Json out = Json::object();
    out["models"] = std::move(models);
    return out;
}

}  // namespace zt
