// The command launch_codex: fetch the relay's configuration, make sure Codex
// and CC Switch are installed and stopped, sync their files, start Codex.
// Included by the composition roots.
#pragma once

#include <string>

#include "base/result.hpp"
#include "commands/command_table.hpp"
#include "commands/events.hpp"
#include "commands/operation_gate.hpp"
#include "installer/installer.hpp"
#include "platform/clock.hpp"
#include "platform/credentials.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "relay/request.hpp"
#include "shell/codex_start.hpp"
#include "shell/probes.hpp"
#include "shell/records.hpp"

namespace zt {

struct LaunchServices {
    OperationGate& gate;
    AppHandle app;
    platform::CredentialStore& store;
    const platform::Environment& environment;
    platform::FileSystem& files;
    const platform::Clock& clock;
    Relay relay;
    Prober prober;
    Installer& installer;
    CodexStart& codex_start;
};

// Codex must be installed: asks the installed probe, installs through the
// installer when it says no, and asks again. Messages: the probe's, the
// installer's, and "尚未确认 Codex 安装完成，请稍后重试。".
Result<void> ensure_codex_present(Prober& prober, Installer& installer, const AppHandle& app);

// The steps in their order, the first message ending the flow unchanged:
// the gate ("请等待当前操作完成。"), the stored key ("请先输入并保存 API Key。"
// when there is none), the home folder ("无法读取当前用户目录。"), progress
// "正在同步中转站的最新 GPT 模型…", the client configuration, Codex stopped,
// CC Switch stopped, Codex present, CC Switch installed, CC Switch still
// stopped, the Codex folder, progress "正在更新 Codex 与 CC Switch 的模型配置…",
// the sync, progress "正在打开 Codex 桌面版…", starting Codex. Success:
// "Codex 已启动。" with the key masked.
Result<CommandOutcome> launch_codex(LaunchServices& services);

// Registers launch_codex on a blocking worker; a success asks the application
// to exit with code 0; an abnormal end answers "启动过程意外结束，请重试。".
// The services must outlive the table.
void register_launch_codex(CommandTable& table, LaunchServices& services);

}  // namespace zt
