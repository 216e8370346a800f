#include "connect_proxy.hpp"

#include <arpa/inet.h>
#include <charconv>
#include <csignal>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server_loop.hpp"

namespace zt::loopback {
namespace {

// The CONNECT line's "host:port", or empty when the head is not a CONNECT.
std::string connect_target(int fd) {
    std::string head;
    char buffer[1024];
    // Reading stops at the blank line that ends the head, or once 16 KiB has arrived without one;
    // either way the CONNECT check below decides.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16 * 1024) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A closed or failed read before the head is complete yields an empty target, which serve
        // treats as "not a CONNECT".
        if (n <= 0)
            return {};
        head.append(buffer, static_cast<std::size_t>(n));
    }
    if (!head.starts_with("CONNECT "))
        return {};
    std::size_t end = head.find(' ', 8);
    return end == std::string::npos ? std::string() : head.substr(8, end - 8);
}

int connect_loopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A socket that cannot be made and a refused connection both give -1; only the second has a
    // descriptor to close.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Copies bytes both ways until either side closes.
void pump(int client, int server) {
    char buffer[16 * 1024];
    for (;;) {
        // Rebuilt on every pass because poll overwrites revents.
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        // Thirty seconds with no traffic on either side, or a poll error, ends the tunnel.
        if (::poll(fds, 2, 30000) <= 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0)
                continue;
            ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            // A recv of 0 means that side closed. Bytes read from the client (index 0) go to the
            // server, and bytes from the server go to the client.
            if (n <= 0 || !write_all(i == 0 ? server : client, std::string_view(buffer, static_cast<std::size_t>(n))))
                return;
        }
    }
}

}  // namespace

// start's lambda holds a raw pointer to this State, so the destructor stops the loop while the
// State is still alive.
struct ConnectProxy::State {
    mutable std::mutex mutex;
    std::vector<std::string> tunnels;
    std::unique_ptr<ServerLoop> loop;

    void serve(int client) {
        std::string target = connect_target(client);
        if (target.empty())
            return;
        {
            std::lock_guard lock(mutex);
            // Recorded before any check, so rejected and non-loopback targets still appear in
            // tunnels().
            tunnels.push_back(target);
        }
        // Only loopback targets: this proxy must never reach beyond the machine.
        const std::string prefix = "127.0.0.1:";
        int server = -1;
        std::uint16_t port = 0;
        if (target.starts_with(prefix)) {
            const char* digits = target.data() + prefix.size();
            // from_chars into a uint16_t reports out of range for values over 65535. The end check
            // rejects trailing text such as "80x".
            auto [end, error] = std::from_chars(digits, target.data() + target.size(), port);
            if (error == std::errc() && end == target.data() + target.size())
                server = connect_loopback(port);
        }
        // 502 covers every non-loopback target, every unparsable port and every refused
        // connection.
        if (server < 0) {
            write_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // Bytes are pumped only after the 200 line reaches the client; the loopback socket is
        // closed whether or not that write succeeded.
        if (write_all(client, "HTTP/1.1 200 Connection established\r\n\r\n"))
            pump(client, server);
        ::close(server);
    }
};

Result<std::unique_ptr<ConnectProxy>, std::string> ConnectProxy::start() {
    // Makes a write to a peer that has gone away fail with an error instead of killing the test
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    auto loop = ServerLoop::listen(0);
    if (!loop)
        return unexpected(std::move(loop).error());
    std::unique_ptr<ConnectProxy> proxy(new ConnectProxy());
    proxy->m_state = std::make_shared<State>();
    proxy->m_state->loop = std::move(*loop);
    proxy->m_port = proxy->m_state->loop->port();
    State* state = proxy->m_state.get();
    state->loop->run([state](int fd) { state->serve(fd); });
    return proxy;
}

ConnectProxy::~ConnectProxy() {
    if (m_state)
        m_state->loop->stop();
}

// Returns a copy, so callers can read it while serve keeps appending.
std::vector<std::string> ConnectProxy::tunnels() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->tunnels;
}

}  // namespace zt::loopback
