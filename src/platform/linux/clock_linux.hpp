// The real clock. Included by composition roots and contract tests only.
#pragma once

#include "platform/clock.hpp"

namespace zt::platform {

class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override;
    std::optional<std::int64_t> system_time_ns() const override;
    void sleep_for(std::chrono::milliseconds duration) override;
};

}  // namespace zt::platform
