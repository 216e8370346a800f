/*
 * post appends under the mutex and calls wake only on the first post since the last emptying
 * drain. drain pops one task at a time and runs it unlocked, so tasks may post more.
 */
#include "window/ui_queue.hpp"

namespace zt::window {

void UiQueue::post(std::function<void()> task) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        if (!m_wake_pending) {
            m_wake_pending = true;
            wake = true;
        }
    }
    // Called outside the lock: a wake that runs the drain at once must not deadlock.
    if (wake)
        m_wake();
}

void UiQueue::drain() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                // Cleared under the same lock that saw the queue empty, so a post racing the end
                // of a drain wakes again.
                m_wake_pending = false;
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void UiQueue::discard() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_tasks);
        m_wake_pending = false;
    }
}

}  // namespace zt::window
