// zt-agent's start: the window host, the real services and the commands, run
// until the window closes. Shared by zt-agent and the startup benchmark's probe.
#pragma once

#include <functional>

#include "commands/command_table.hpp"
#include "main/services.hpp"

namespace zt {

// Opens the window, registers every built command (then lets `adjust` change
// the table), runs the event loop and ends the process: with the requested
// exit code, 0 when the window is closed, or 1 after writing "Unable to start
// ZT Agent: " and the reason to standard error when the window cannot start.
[[noreturn]] void run_window_front(BuildSettings build, const std::function<void(CommandTable&)>& adjust = {});

}  // namespace zt
