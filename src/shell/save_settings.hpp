// The command save_settings: prove a pasted key with the relay, then store it.
// Included by the composition root.
#pragma once

#include <string_view>

#include "base/result.hpp"
#include "commands/command_table.hpp"
#include "commands/events.hpp"
#include "commands/operation_gate.hpp"
#include "platform/credentials.hpp"
#include "relay/request.hpp"
#include "shell/records.hpp"

namespace zt {

struct SaveSettingsServices {
    OperationGate& gate;
    EventSink& events;
    platform::CredentialStore& store;
    const Relay& relay;
};

// The steps in their order, the first failure deciding and nothing stored
// before the relay has accepted the key: the gate ("请等待当前操作完成。"),
// the confirmation ("请先确认使用此 API Key。"), one "setup-progress" event,
// the key format ("API Key 格式不正确，请检查后重试。"),
// fetch_client_configuration (its message unchanged), store_key (its message).
// Success: "API Key 已保存。" with the new key masked.
Result<CommandOutcome> save_settings(const SaveSettingsServices& services, std::string_view key, bool confirmed);

// Registers save_settings (`key` string, `confirmed` boolean) on a blocking
// worker; an abnormal end answers "设置过程意外结束，请重试。". Everything
// handed in must outlive the table.
void register_save_settings(CommandTable& table, OperationGate& gate, AppHandle events,
                            platform::CredentialStore& store, Relay relay);

}  // namespace zt
