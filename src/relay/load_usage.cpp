#include "relay/load_usage.hpp"

#include <memory>

#include "relay/relay_messages.hpp"
#include "relay/usage.hpp"

namespace zt {

void register_load_usage(CommandTable& table, platform::CredentialStore& store, Relay relay) {
    // Shared: the table copies the body for every call, and the endpoint
    // carries the whole root certificate bundle.
    auto relay_held = std::make_shared<const Relay>(std::move(relay));
    table.add_worker_command("load_usage", {}, msg::kUsageAbnormalEnd,
                             [&store, relay_held](const Json&) -> Result<OrderedJson> {
                                 ASSIGN_OR_RETURN(UsageRecord record, query_usage(store, *relay_held));
                                 return record.to_json();
                             });
}

}  // namespace zt
