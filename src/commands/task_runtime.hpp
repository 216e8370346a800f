// The shared pool of blocking workers on which command bodies run. Bodies block
// for minutes (installations, probes), so the pool grows a thread whenever every
// worker is busy instead of queueing work behind them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zt {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t max_threads = 64);
    ~WorkerPool();  // waits for running work; front ends exit with _exit to cut it off
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `work` on a worker. False when no worker could be started for it.
    bool submit(std::function<void()> work);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    std::size_t m_max_threads;
    bool m_stopping = false;
};

}  // namespace zt
