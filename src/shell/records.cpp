/*
 * Serialises the shell's result records to ordered JSON objects, with keys in the order they are
 * set here.
 */
#include "shell/records.hpp"

namespace zt {
namespace {

OrderedJson text_or_null(const std::optional<std::string>& text) {
    // An absent key still yields the member, as JSON null, so readers find it either way.
    return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

}  // namespace

OrderedJson SettingsStatus::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["configured"] = configured;
    out["masked_key"] = text_or_null(masked_key);
    return out;
}

OrderedJson CommandOutcome::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["message"] = message;
    out["masked_key"] = text_or_null(masked_key);
    return out;
}

}  // namespace zt
