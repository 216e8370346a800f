// The two requests to the relay service: where they go, how the client is set
// up for each, and which message every failure and refused status gives.
// Included by the client configuration fetch, the usage query and the
// composition root, which hands the relay's endpoint down.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/http.hpp"

namespace zt {

// What the build fixed about the relay. The composition root fills it from the
// build identity; tests point it at a loopback relay.
struct RelayEndpoint {
    std::string service_url;  // https, a host, no path, no trailing slash
    std::string root_certificates_pem;
    std::string user_agent;
};

// The service URL followed by "/v1": what Codex is pointed at.
std::string api_base_url(std::string_view service_url);
std::string client_configuration_address(std::string_view service_url);
std::string usage_address(std::string_view service_url);

enum class RelayRequest { ClientConfiguration, Usage };

struct RequestLimits {
    std::chrono::milliseconds connect_timeout;
    std::chrono::milliseconds response_timeout;
    std::size_t largest_body;
};

// The limits the program ships with: 10 s / 50 s / 8 MiB for the client
// configuration, 8 s / 20 s / 1 MiB for usage.
RequestLimits shipped_limits(RelayRequest kind);

// Everything a relay request needs. The limits stay the shipped ones outside
// tests, which shorten the time-outs to keep failing cases quick.
struct Relay {
    platform::HttpClient& http;
    RelayEndpoint endpoint;
    RequestLimits client_configuration_limits = shipped_limits(RelayRequest::ClientConfiguration);
    RequestLimits usage_limits = shipped_limits(RelayRequest::Usage);

    const RequestLimits& limits(RelayRequest kind) const {
        return kind == RelayRequest::ClientConfiguration ? client_configuration_limits : usage_limits;
    }
};

// One GET with the key as a bearer token, on a client of its own. Answers the
// body of an accepted answer (exactly 200 for the client configuration, any
// 2xx for usage), or one message: "API Key 格式不正确，请检查后重试。" without
// any request when the key breaks the format rule; otherwise the kind's
// message for a client that cannot be set up, no response, a refused status,
// a body that cannot be read, or a body over the kind's largest size.
Result<std::string> relay_get(const Relay& relay, RelayRequest kind, std::string_view key);

}  // namespace zt
