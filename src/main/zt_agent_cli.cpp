// zt-agent-cli: the same commands as the window, for machines without a
// desktop and for black-box tests.
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "main/cli.hpp"
#include "main/services.hpp"
#include "platform/terminal.hpp"
#include "main/identity.hpp"
#include "outside/outside_programs.hpp"
#include "shell/shell_messages.hpp"

int main(int argc, char** argv) {
    using namespace zt;
    std::vector<std::string> args(argv + 1, argv + argc);

    auto services = make_native_services(build_settings_from_identity());
    // Codex is a terminal program here: a launch typed in a terminal ends in
    // that terminal, with Codex in the foreground, rather than in a new window.
    TerminalHandover* handover = nullptr;
    if (platform::is_terminal(platform::StandardStream::Input) &&
        platform::is_terminal(platform::StandardStream::Output)) {
        auto taken = std::make_unique<TerminalHandover>(*services->environment);
        handover = taken.get();
        services->codex_start = std::move(taken);
    }
    bool progress_terminal = platform::is_terminal(platform::StandardStream::Error);
    auto loop = std::make_shared<CliLoop>(std::cerr, progress_terminal);
    WorkerPool pool;
    CommandTable table(*loop, pool);
    register_commands(table, *services, loop);

    CliIo io{std::cout, std::cerr, [] () -> std::optional<std::string> {
                 auto secret = platform::read_secret_input("请粘贴 API Key：");
                 if (!secret)
                     return std::nullopt;
                 return secret->bytes();
             }};
    int code = run_cli(args, table, *loop, io);
    if (code == 0 && loop->requested_exit())
        code = *loop->requested_exit();
    std::cout.flush();
    std::cerr.flush();
    if (code == 0 && handover && handover->requested()) {
        // The launch has answered and its files are written; from here on the
        // terminal is Codex's. Its own exit code is not the launch's.
        if (!platform::run_in_this_terminal(std::string(outside::kCodexLinuxProgram), {})) {
            std::cerr << msg::kCodexCannotOpen << "\n";
            code = 1;
        }
    }
    // A command body may still block a worker (a usage request cut short by
    // the answer we already have); the process ends here without waiting for it.
    std::fflush(nullptr);
    _exit(code);
}
