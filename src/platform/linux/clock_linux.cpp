#include "platform/linux/clock_linux.hpp"

#include <thread>
#include <time.h>

namespace zt::platform {

std::chrono::steady_clock::time_point SystemClock::now() const { return std::chrono::steady_clock::now(); }

std::optional<std::int64_t> SystemClock::system_time_ns() const {
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0)
        return std::nullopt;
    // Windows reports 100 ns ticks; rounding down to the same resolution keeps
    // backup-set names alike on both systems.
    std::int64_t ns = static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    return ns - ns % 100;
}

void SystemClock::sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace zt::platform
