// Accepting connections on 127.0.0.1 with one thread per connection, for the
// loopback relay and the proxy. Stopping wakes every waiting connection.
// Included by the loopback tools only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/result.hpp"

namespace zt::loopback {

class ServerLoop {
public:
    // Binds 127.0.0.1:`port` (0: an ephemeral port) and listens.
    static Result<std::unique_ptr<ServerLoop>, std::string> listen(std::uint16_t port);
    ~ServerLoop();  // stop()
    ServerLoop(const ServerLoop&) = delete;
    ServerLoop& operator=(const ServerLoop&) = delete;

    std::uint16_t port() const { return m_port; }

    // Runs `serve` on a thread of its own for every accepted connection; the
    // connection is closed when `serve` returns.
    void run(std::function<void(int fd)> serve);

    // Stops accepting, shuts every open connection down and joins every thread.
    void stop();

    // Sleeps for `duration` unless the loop stops first. False when stopping.
    bool sleep_for(std::chrono::milliseconds duration);

private:
    ServerLoop() = default;
    void accept_loop();
    void reap_finished();

    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    int m_listen_fd = -1;
    std::uint16_t m_port = 0;
    std::function<void(int)> m_serve;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::list<Connection> m_connections;
    std::set<int> m_open_fds;
};

// Writes all of `data` to a plain socket; false when the peer is gone.
bool write_all(int fd, std::string_view data);

}  // namespace zt::loopback
