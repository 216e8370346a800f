/*
 * Runs the launch_codex command as one ordered flow over the services in LaunchServices. The key
 * is read once and kept only in a local string that is wiped on every exit. It is used for both
 * the configuration fetch and the sync. Probes and the installer run between those two steps, and
 * the configured CodexStart runs last. register_launch_codex wraps the flow as a worker command
 * whose success exits the application.
 */
#include "shell/launch.hpp"

#include "base/secure_zero.hpp"
#include "installer/install_target.hpp"
#include "relay/policy.hpp"
#include "shell/key_store.hpp"
#include "shell/shell_messages.hpp"
#include "sync/cc_switch_settings.hpp"
#include "sync/config_sync.hpp"

namespace zt {
namespace {

// Wipes the key when the flow ends, whichever way it ends.
struct WipedOnExit {
    // Holds a reference, so it must be declared after the string it wipes; it is then destroyed
    // first, while the string still exists.
    std::string& text;
    ~WipedOnExit() { secure_zero(text); }
};

}  // namespace

Result<void> ensure_codex_present(Prober& prober, Installer& installer, const AppHandle& app) {
    ASSIGN_OR_RETURN(bool installed, prober.ask(Probe::CodexInstalled));
    if (installed)
        return {};
    RETURN_IF_ERROR(installer.ensure_installed(installer::kCodexTarget, app));
    // Asked again because a finished installer does not by itself show that Codex is now present.
    ASSIGN_OR_RETURN(bool now_installed, prober.ask(Probe::CodexInstalled));
    if (!now_installed)
        return fail(msg::kCodexInstallUnconfirmed);
    return {};
}

Result<CommandOutcome> launch_codex(LaunchServices& services) {
    auto token = services.gate.try_take();
    // The token stays in a local for the whole flow. When it cannot be taken, the flow fails
    // before reading anything.
    if (!token)
        return fail(kGateHeldMessage);

    ASSIGN_OR_RETURN(std::optional<std::string> stored, read_saved_key(services.store));
    if (!stored)
        return fail(msg::kNoKeyToLaunch);
    std::string key = std::move(*stored);
    WipedOnExit wipe{key};

    auto home = services.environment.home_folder();
    if (!home)
        return fail(msg::kNoHomeFolder);

    emit_setup_progress(*services.app, "正在同步中转站的最新 GPT 模型…");
    ASSIGN_OR_RETURN(Policy policy, fetch_client_configuration(services.relay, key));

    // Both running checks come before any installation, and CC Switch is asked
    // again afterwards: its installer may start it, and a running CC Switch
    // would overwrite what the sync writes.
    RETURN_IF_ERROR(check_codex_stopped(services.prober));
    RETURN_IF_ERROR(check_cc_switch_stopped(services.prober));
    RETURN_IF_ERROR(ensure_codex_present(services.prober, services.installer, services.app));
    RETURN_IF_ERROR(services.installer.ensure_installed(installer::kCcSwitchTarget, services.app));
    RETURN_IF_ERROR(check_cc_switch_stopped(services.prober));

    ASSIGN_OR_RETURN(platform::Path codex_folder,
                     sync::resolve_codex_home(services.files, services.environment, *home));

    emit_setup_progress(*services.app, "正在更新 Codex 与 CC Switch 的模型配置…");
    sync::SyncServices sync_services{services.files, services.clock, services.relay.endpoint.service_url};
    RETURN_IF_ERROR(sync::sync_configuration(sync_services, *home, codex_folder, key, policy));

    emit_setup_progress(*services.app, "正在打开 Codex 桌面版…");
    RETURN_IF_ERROR(services.codex_start.start());

    // The return value is built before WipedOnExit runs, so mask_key still sees the real key.
    return CommandOutcome{"Codex 已启动。", mask_key(key)};
}

void register_launch_codex(CommandTable& table, LaunchServices& services) {
    table.add_worker_command(
        "launch_codex", {}, "启动过程意外结束，请重试。",
        [&services](const Json&) -> Result<OrderedJson> {
            ASSIGN_OR_RETURN(CommandOutcome outcome, launch_codex(services));
            return outcome.to_json();
        },
        AfterSuccess::ExitApplication);
}

}  // namespace zt
