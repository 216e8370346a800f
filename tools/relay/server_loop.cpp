/*
 * Opens a loopback TCP listener and serves each accepted connection on a thread of its own until
 * stopped. listen makes the socket, run starts an acceptor thread that polls it, and each
 * connection thread calls the serve callback and then closes its socket. One mutex guards the stop
 * flag, the list of connection threads and the set of open sockets. That lets stop shut down open
 * sockets, wake sleep_for callers and join every thread, while the acceptor joins finished threads
 * as it goes.
 */
#include "server_loop.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zt::loopback {

Result<std::unique_ptr<ServerLoop>, std::string> ServerLoop::listen(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return unexpected(std::string("socket: ") + std::strerror(errno));
    // SO_REUSEADDR lets a restarted relay bind the same port while earlier connections linger in
    // TIME_WAIT; its result is not checked.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        std::string error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return unexpected(std::move(error));
    }
    // With port 0 the kernel picks the port, so the bound address is read back to learn which one.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    std::unique_ptr<ServerLoop> loop(new ServerLoop());
    loop->m_listen_fd = fd;
    loop->m_port = ntohs(address.sin_port);
    return loop;
}

ServerLoop::~ServerLoop() { stop(); }

void ServerLoop::run(std::function<void(int fd)> serve) {
    m_serve = std::move(serve);
    m_acceptor = std::thread([this] { accept_loop(); });
}

void ServerLoop::accept_loop() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        reap_finished();
        pollfd listening{m_listen_fd, POLLIN, 0};
        // The 50 ms timeout bounds how long the loop takes to notice m_stopping; a timeout or a
        // poll error just goes round again.
        if (::poll(&listening, 1, 50) <= 0)
            continue;
        int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A client that never speaks must not hold its thread forever.
        timeval limit{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // Checked again under the lock so that no connection is added after stop has taken the
        // list it joins.
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_open_fds.insert(fd);
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_connections.push_back({std::thread([this, fd, done] {
                                     m_serve(fd);
                                     {
                                         std::lock_guard inner(m_mutex);
                                         // The fd leaves the set before it is closed, so stop
                                         // never shuts down a descriptor number the kernel may
                                         // already have reused.
                                         m_open_fds.erase(fd);
                                     }
                                     ::close(fd);
                                     // Set last, after the socket is closed, to mark the thread
                                     // ready for reap_finished to join.
                                     done->store(true);
                                 }),
                                 done});
    }
}

void ServerLoop::reap_finished() {
    std::list<Connection> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            auto next = std::next(it);
            if (it->done->load())
                finished.splice(finished.end(), m_connections, it);
            it = next;
        }
    }
    // Joined outside the lock so other connection threads can still take the mutex meanwhile.
    for (Connection& connection : finished)
        connection.thread.join();
}

void ServerLoop::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
        // shutdown makes reads blocked inside serve return at once instead of waiting out the 30 s
        // receive timeout.
        for (int fd : m_open_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Wakes connection threads waiting in sleep_for, which then see m_stopping and return false.
    m_wake.notify_all();
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::list<Connection> remaining;
    {
        std::lock_guard lock(m_mutex);
        remaining.swap(m_connections);
    }
    for (Connection& connection : remaining)
        connection.thread.join();
    // The listening socket is closed only after the acceptor, which polls it, has been joined.
    if (m_listen_fd >= 0)
        ::close(m_listen_fd);
    m_listen_fd = -1;
}

bool ServerLoop::sleep_for(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    // wait_for with a predicate returns the predicate's value, so a full sleep gives true and a
    // stop gives false.
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping; });
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        ssize_t written = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // A partial send loops: with 10 bytes to write and 4 sent, the next call sends the
        // remaining 6.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace zt::loopback
