// Child processes through posix_spawn. Included by composition roots and contract tests only.
#pragma once

#include "platform/process.hpp"

namespace zt::platform {

class PosixProcessRunner final : public ProcessRunner {
public:
    Outcome<std::unique_ptr<ChildProcess>> start(const ProcessSpec& request) override;
    Outcome<void> start_detached(const ProcessSpec& request) override;
};

}  // namespace zt::platform
