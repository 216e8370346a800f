// Time: a monotonic clock for deadlines, the precise system time for names that
// sort by time, and sleeping. Included by features with deadlines or polling, so
// that tests can run a 20-minute deadline in milliseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace zt::platform {

class Clock {
public:
    virtual ~Clock() = default;

    virtual std::chrono::steady_clock::time_point now() const = 0;

    // Nanoseconds since 1970-01-01 00:00:00 UTC, or no value for a time before
    // 1970. On Windows the resolution is 100 ns.
    virtual std::optional<std::int64_t> system_time_ns() const = 0;

    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

}  // namespace zt::platform
