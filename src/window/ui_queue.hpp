// The one ordered way onto the UI thread: command answers and events from any
// thread are queued here and run on the UI thread in the order they were
// posted. Used by the window host; OS-free so it can be tested alone.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace zt::window {

class UiQueue {
public:
    // `wake` is called, from the posting thread, when the queue needs the UI
    // thread to drain it; it is not called again until that drain has emptied it.
    explicit UiQueue(std::function<void()> wake) : m_wake(std::move(wake)) {}

    // Callable from any thread.
    void post(std::function<void()> task);

    // UI thread only: runs every queued task, including those posted while it
    // runs, in order.
    void drain();

    // UI thread only: drops every queued task without running it.
    void discard();

private:
    std::function<void()> m_wake;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_wake_pending = false;
};

}  // namespace zt::window
