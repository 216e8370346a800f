// A plain HTTP proxy on 127.0.0.1 that only tunnels (CONNECT), and only to
// 127.0.0.1, recording each tunnel's target. For the test that the program
// honours the proxy environment variables. Included by tests only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zt::loopback {

class ConnectProxy {
public:
    static Result<std::unique_ptr<ConnectProxy>, std::string> start();
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    std::uint16_t port() const { return m_port; }
    // "host:port" of every CONNECT received, in order.
    std::vector<std::string> tunnels() const;

    struct State;

private:
    ConnectProxy() = default;

    std::uint16_t m_port = 0;
    std::shared_ptr<State> m_state;
};

}  // namespace zt::loopback
