// The command load_usage: query_usage on a blocking worker, without the gate.
// Included by the composition root.
#pragma once

#include "commands/command_table.hpp"
#include "platform/credentials.hpp"
#include "relay/request.hpp"

namespace zt {

// Registers load_usage; an abnormal end answers "用量读取意外结束。". `store`
// and the relay's HTTP client must outlive the table.
void register_load_usage(CommandTable& table, platform::CredentialStore& store, Relay relay);

}  // namespace zt
