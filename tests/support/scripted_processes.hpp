// A process runner whose children end at once with scripted exit codes, and
// which records every program it was asked to start.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/process.hpp"

namespace zt::testing {

class ScriptedRunner final : public platform::ProcessRunner {
public:
    std::deque<int> exit_codes;             // one per start(), in order
    std::vector<platform::ProcessSpec> started;
    std::vector<platform::ProcessSpec> detached;
    // Decides whether start_detached succeeds; by default it does.
    std::function<platform::Outcome<void>(const platform::ProcessSpec&)> on_detached;
    std::function<void()> on_start;         // runs before each start(), e.g. to move a clock

    platform::Outcome<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec& request) override {
        started.push_back(request);
        if (on_start)
            on_start();
        int code = exit_codes.empty() ? 1 : exit_codes.front();
        if (!exit_codes.empty())
            exit_codes.pop_front();
        return std::unique_ptr<platform::ChildProcess>(std::make_unique<Child>(code));
    }

    platform::Outcome<void> start_detached(const platform::ProcessSpec& request) override {
        if (on_detached) {
            auto result = on_detached(request);
            if (result)
                detached.push_back(request);
            return result;
        }
        detached.push_back(request);
        return {};
    }

private:
    class Child final : public platform::ChildProcess {
    public:
        explicit Child(int code) : m_code(code) {}
        platform::Outcome<std::optional<int>> poll() override { return std::optional<int>{m_code}; }
        void terminate() override {}
        void abandon() override {}

    private:
        int m_code;
    };
};

}  // namespace zt::testing
