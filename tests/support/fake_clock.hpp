// A clock that only moves when the code under test sleeps, so that minute-long
// deadlines run in microseconds.
#pragma once

#include <atomic>
#include <chrono>

#include "platform/clock.hpp"

namespace zt::testing {

class FakeClock final : public platform::Clock {
public:
    std::chrono::steady_clock::time_point now() const override { return m_now; }
    std::optional<std::int64_t> system_time_ns() const override { return m_system_ns; }
    void sleep_for(std::chrono::milliseconds duration) override {
        m_now += duration;
        ++sleeps;
    }
    void advance(std::chrono::milliseconds duration) { m_now += duration; }
    void set_system_time_ns(std::optional<std::int64_t> ns) { m_system_ns = ns; }

    int sleeps = 0;

private:
    std::chrono::steady_clock::time_point m_now{};
    std::optional<std::int64_t> m_system_ns{1'700'000'000'000'000'000};
};

}  // namespace zt::testing
