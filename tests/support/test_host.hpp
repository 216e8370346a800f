// A command host for tests: the test's own thread plays the UI thread, and
// events and exit requests are recorded for assertions.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/events.hpp"

namespace zt::testing {

struct RecordedEvent {
    std::string name;
    OrderedJson payload;
};

class TestHost final : public CommandHost, public EventSink {
public:
    void post_to_ui(std::function<void()> task) override {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_ready.notify_all();
    }

    bool request_exit(int code) override {
        std::lock_guard lock(m_mutex);
        m_exit_requests.push_back(code);
        m_order.push_back("exit");
        return m_exit_deliverable;
    }

    void emit(std::string_view event, const OrderedJson& payload) noexcept override {
        std::lock_guard lock(m_mutex);
        m_events.push_back({std::string(event), payload});
    }

    // Runs posted tasks on this thread until `done` holds or the time is up.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                // Short slices: `done` may become true on another thread without a task.
                if (!m_ready.wait_for(lock, std::chrono::milliseconds(5), [this] { return !m_tasks.empty(); })) {
                    if (std::chrono::steady_clock::now() >= deadline)
                        return done();
                    continue;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
                m_ui_tasks_run++;
            }
            task();
        }
        return true;
    }

    std::vector<RecordedEvent> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<int> exit_requests() const {
        std::lock_guard lock(m_mutex);
        return m_exit_requests;
    }
    void note(const std::string& what) {
        std::lock_guard lock(m_mutex);
        m_order.push_back(what);
    }
    std::vector<std::string> order() const {
        std::lock_guard lock(m_mutex);
        return m_order;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
    std::vector<RecordedEvent> m_events;
    std::vector<int> m_exit_requests;
    std::vector<std::string> m_order;
    bool m_exit_deliverable = true;
    int m_ui_tasks_run = 0;
};

// Collects the one answer of one request, and on which thread it came.
struct AnswerBox {
    std::optional<CommandAnswer> answer;
    std::thread::id thread;
    int count = 0;

    Reply reply() {
        return Reply([this](CommandAnswer a) {
            answer = std::move(a);
            thread = std::this_thread::get_id();
            ++count;
        });
    }
    bool ready() const { return answer.has_value(); }
};

}  // namespace zt::testing
