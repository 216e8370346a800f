/*
 * Implements the two ways of starting Codex and the wait for its window. Each opener only starts a
 * detached process. open_codex_and_confirm calls the opener, then polls the window probe until
 * enough yes answers arrive in a row or the deadline passes. TerminalHandover starts nothing and
 * only records that a handover was requested.
 */
#include "shell/codex_start.hpp"

#include "outside/outside_programs.hpp"
#include "platform/program_search.hpp"
#include "shell/shell_messages.hpp"

namespace zt {

Result<void> WindowsCodexOpener::open() {
    auto root = m_environment.get("SystemRoot");
    if (!root)
        return fail(msg::kNoWindowsFolder);
    platform::ProcessSpec explorer{*root + "/explorer.exe",
                                   {"shell:AppsFolder\\" + std::string(outside::kCodexAppUserModelId)}};
    if (!m_runner.start_detached(explorer))
        return fail(msg::kCodexCannotOpen);
    return {};
}

Result<void> TerminalCodexOpener::open() {
    auto set = [&](const char* name) {
        auto value = m_environment.get(name);
        return value && !value->empty();
    };
    // An empty DISPLAY or WAYLAND_DISPLAY counts as unset.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        return fail(msg::kNoDesktopForCodex);
    // Debian points x-terminal-emulator at the desktop's own terminal; every
    // terminal it can name takes "-e program".
    for (const char* terminal : {"x-terminal-emulator", "xterm"}) {
        auto started = m_runner.start_detached(
            {terminal, {"-e", std::string(outside::kCodexLinuxProgram)}});
        if (started)
            return {};
        // Only a missing program moves on to the next terminal; any other start failure ends the
        // attempt.
        if (started.error().kind != platform::ErrorKind::NotFound)
            return fail(msg::kCodexCannotOpen);
    }
    return fail(msg::kNoTerminalForCodex);
}

Result<void> open_codex_and_confirm(CodexOpener& opener, Prober& prober, ConfirmLimits limits) {
    RETURN_IF_ERROR(opener.open());
    auto deadline = prober.clock.now() + limits.deadline;
    int consecutive = 0;
    for (;;) {
        ASSIGN_OR_RETURN(bool open, prober.ask(Probe::CodexWindowOpen));
        if (open) {
            // With two needed, the answers yes, no, yes, yes succeed on the fourth probe, because
            // a no resets the count.
            if (++consecutive >= limits.consecutive_yes_needed)
                return {};
        } else {
            consecutive = 0;
        }
        // A failing probe ends the wait at once with its own message, before the deadline is
        // consulted.
        if (prober.clock.now() >= deadline)
            return fail(msg::kCodexWindowNotConfirmed);
        prober.clock.sleep_for(limits.pause);
    }
}

Result<void> TerminalHandover::start() {
    auto path = m_environment.get("PATH");
    // Only checks that codex can be found on PATH, and sets m_requested just when it can.
    if (!path || !platform::find_program_on_path(outside::kCodexLinuxProgram, *path))
        return fail(msg::kCodexCannotOpen);
    m_requested = true;
    return {};
}

}  // namespace zt
