/*
 * Gathers the Linux implementation of each Services interface into one owned bundle for a front
 * end to hand to its commands. Later members are built from references to earlier ones, so the
 * order of these assignments matters.
 */
#include "main/services.hpp"

#include "installer/linux_installer.hpp"
#include "platform/linux/clock_linux.hpp"
#include "platform/linux/credentials_linux.hpp"
#include "platform/linux/environment_linux.hpp"
#include "platform/linux/files_linux.hpp"
#include "platform/linux/http_curl.hpp"
#include "platform/linux/process_linux.hpp"

namespace zt {

std::unique_ptr<Services> make_native_services(BuildSettings build) {
    auto services = std::make_unique<Services>();
    // Reads build.application_id before the move on the next line; swapping the two lines would
    // build the schema name from a moved-from string.
    services->credentials = std::make_unique<platform::SecretServiceStore>(build.application_id + ".Credential");
    services->build = std::move(build);
    services->environment = std::make_unique<platform::LinuxEnvironment>();
    services->files = std::make_unique<platform::PosixFileSystem>();
    services->clock = std::make_unique<platform::SystemClock>();
    services->http = std::make_unique<platform::CurlHttpClient>();
    services->processes = std::make_unique<platform::PosixProcessRunner>();
    services->probes = std::make_unique<PosixProbeSet>();
    // Holds references into the environment and file system owned by the same Services, so both
    // must already be set here.
    services->installer = std::make_unique<installer::LinuxInstaller>(*services->environment, *services->files);
    services->codex_start = std::make_unique<ConfirmedCodexStart>(
        std::make_unique<TerminalCodexOpener>(*services->environment, *services->processes),
        Prober{*services->processes, *services->clock, *services->probes, {}});
    return services;
}

}  // namespace zt
