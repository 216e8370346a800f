// Child processes: the probes and the programs that open Codex. CreateProcessW
// on Windows (no console window, null standard handles), posix_spawn on Linux.
// Included by the probe runner and the launch; tests use real children.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace zt::platform {

// A program (a bare name is looked up on the PATH) and its arguments, each
// passed as one argument (quoted by the usual Windows rules there). The child
// inherits the caller's environment and working folder; its standard input,
// output and error are the null device, and on Windows it gets no console window.
struct ProcessSpec {
    std::filesystem::path program;
    std::vector<std::string> arguments;
};

class ChildProcess {
public:
    virtual ~ChildProcess() = default;

    // Checks without waiting whether the child has ended: its exit code, or no
    // value while it runs. An error means the check itself failed.
    virtual Outcome<std::optional<int>> poll() = 0;

    // Ends the child and waits until it is gone.
    virtual void terminate() = 0;

    // Stops watching the child without ending it. On Linux something still
    // reaps it when it ends, so no zombie is left behind.
    virtual void abandon() = 0;
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts a child to be watched with poll(). Destroying the handle of a
    // child that was neither seen to end, terminated nor abandoned abandons it.
    virtual Outcome<std::unique_ptr<ChildProcess>> start(const ProcessSpec& request) = 0;

    // Starts a child that is never waited for (it may outlive this program).
    virtual Outcome<void> start_detached(const ProcessSpec& request) = 0;
};

}  // namespace zt::platform
