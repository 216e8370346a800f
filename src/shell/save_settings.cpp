/*
 * Runs save_settings on a worker thread. It takes the operation gate, checks the confirmation and
 * the key format, and proves the key by fetching the relay's client configuration before storing
 * it. It then answers with the key masked. Registration wraps one shared Relay and builds fresh
 * services from the captured references on each call.
 */
#include "shell/save_settings.hpp"

#include <memory>

#include "relay/policy.hpp"
#include "shell/key_store.hpp"
#include "shell/shell_messages.hpp"

namespace zt {

Result<CommandOutcome> save_settings(const SaveSettingsServices& services, std::string_view key, bool confirmed) {
    // The gate comes before the confirmation check, so a busy gate answers with its own message
    // even for an unconfirmed key. The token lives until the function returns.
    auto token = services.gate.try_take();
    if (!token)
        return fail(kGateHeldMessage);
    if (!confirmed)
        return fail(msg::kConfirmKeyFirst);
    emit_setup_progress(services.events, msg::kSavingKey);
    if (!is_valid_key_format(key))
        return fail(msg::kKeyFormatInvalid);
    // The configuration only proves the key; nothing of it is kept.
    RETURN_IF_ERROR(fetch_client_configuration(services.relay, key));
    // Storing waits until the relay has accepted the key, so a rejected key leaves any previously
    // stored key untouched.
    RETURN_IF_ERROR(store_key(services.store, key));
    return CommandOutcome{msg::kKeySaved, mask_key(key)};
}

void register_save_settings(CommandTable& table, OperationGate& gate, AppHandle events,
                            platform::CredentialStore& store, Relay relay) {
    // Shared: the table copies the body for every call, and the endpoint
    // carries the whole root certificate bundle.
    auto relay_held = std::make_shared<const Relay>(std::move(relay));
    table.add_worker_command(
        "save_settings", {{"key", ArgType::String}, {"confirmed", ArgType::Boolean}}, msg::kSaveAbnormalEnd,
        [&gate, events = std::move(events), &store, relay_held](const Json& args) -> Result<OrderedJson> {
            SaveSettingsServices services{gate, *events, store, *relay_held};
            ASSIGN_OR_RETURN(CommandOutcome outcome,
                             save_settings(services, args.at("key").get_ref<const std::string&>(),
                                           args.at("confirmed").get<bool>()));
            return outcome.to_json();
        });
}

}  // namespace zt
