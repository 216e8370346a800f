/*
 * Runs submitted work on a growing set of threads that share one queue under one mutex. submit
 * starts a thread whenever the queued items outnumber the idle workers, up to the limit. The
 * destructor raises the stop flag and joins every thread. Because a worker leaves only when the
 * queue is empty, queued work still runs first.
 */
#include "commands/task_runtime.hpp"

#include <system_error>

namespace zt {

WorkerPool::WorkerPool(std::size_t max_threads) : m_max_threads(max_threads) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

bool WorkerPool::submit(std::function<void()> work) {
    std::unique_lock lock(m_mutex);
    if (m_stopping)
        return false;
    m_queue.push_back(std::move(work));
    // With 2 idle workers and 3 queued items, a new thread starts.
    if (m_idle < m_queue.size()) {
        if (m_threads.size() >= m_max_threads) {
            // Every worker is busy and no more may start: the work waits its turn.
            return true;
        }
        try {
            m_threads.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            // A failed thread start is tolerated while any worker exists, because that worker will
            // reach the item later.
            if (m_threads.empty()) {
                m_queue.pop_back();
                return false;
            }
        }
    }
    lock.unlock();
    m_ready.notify_one();
    return true;
}

void WorkerPool::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idle;
        // Reached only after stopping, and only once the queue has drained.
        if (m_queue.empty())
            return;
        auto work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

}  // namespace zt
