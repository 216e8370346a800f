/*
 * Wires the real services into the command table, giving each command only the services it uses.
 * The launch bundle is stored in Services, where it outlives this call.
 */
#include "main/services.hpp"
#include "relay/load_usage.hpp"
#include "shell/restore_command.hpp"
#include "shell/save_settings.hpp"
#include "shell/settings.hpp"

namespace zt {
namespace {

// The relay as this build knows it; features never read the identity header.
Relay relay_of(Services& services) {
    // Each call builds a fresh Relay over the one shared HTTP client and the build's address, root
    // certificates and user agent.
    return Relay{*services.http, RelayEndpoint{services.build.service_url, services.build.root_certificates_pem,
                                               services.build.user_agent}};
}

}  // namespace

void register_commands(CommandTable& table, Services& services, AppHandle events) {
    register_load_settings(table, *services.credentials);
    register_save_settings(table, services.gate, events, *services.credentials, relay_of(services));
    register_load_usage(table, *services.credentials, relay_of(services));
    // The registered launch command refers to this bundle, so Services owns it. The installer and
    // codex_start pointers are dereferenced here, so they must be set before this call.
    services.launch = std::make_unique<LaunchServices>(LaunchServices{
        services.gate, events, *services.credentials, *services.environment, *services.files, *services.clock,
        relay_of(services), Prober{*services.processes, *services.clock, *services.probes, {}}, *services.installer,
        *services.codex_start});
    register_launch_codex(table, *services.launch);
    register_restore_backup(table, RestoreServices{services.gate, *services.files, *services.clock,
                                                   *services.environment, *services.processes, *services.probes});
}

}  // namespace zt
