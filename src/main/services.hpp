// The real platform services of this machine, built once by each front end and
// handed down to the command bodies. Included by composition roots only.
#pragma once

#include <memory>
#include <string>

#include "commands/command_table.hpp"
#include "commands/events.hpp"
#include "commands/operation_gate.hpp"
#include "installer/installer.hpp"
#include "platform/clock.hpp"
#include "platform/credentials.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/http.hpp"
#include "platform/process.hpp"
#include "shell/codex_start.hpp"
#include "shell/launch.hpp"
#include "shell/probes.hpp"

namespace zt {

// What the build fixed: the relay's address and the root certificates trusted
// for it. The front ends fill it from the generated identity header.
struct BuildSettings {
    std::string product_name;
    std::string version;
    std::string application_id;
    std::string user_agent;
    std::string service_url;
    std::string root_certificates_pem;
};

struct Services {
    BuildSettings build;
    std::unique_ptr<platform::Environment> environment;
    std::unique_ptr<platform::CredentialStore> credentials;
    std::unique_ptr<platform::FileSystem> files;
    std::unique_ptr<platform::Clock> clock;
    std::unique_ptr<platform::HttpClient> http;
    std::unique_ptr<platform::ProcessRunner> processes;
    std::unique_ptr<ProbeSet> probes;
    // Holds on to environment and files: declared after them, so destroyed before them.
    std::unique_ptr<Installer> installer;
    // How a launch's last step starts Codex. A front end may put another in
    // its place before register_commands (the CLI hands its terminal over).
    std::unique_ptr<CodexStart> codex_start;
    // Built by register_commands; the registered command refers to it.
    std::unique_ptr<LaunchServices> launch;
    OperationGate gate;
};

// The real services of this operating system.
std::unique_ptr<Services> make_native_services(BuildSettings build);

// Registers every command whose body is built. A command that is not
// registered fails through the surface's own unknown-command answer.
void register_commands(CommandTable& table, Services& services, AppHandle events);

}  // namespace zt
