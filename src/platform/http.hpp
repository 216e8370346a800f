// A blocking HTTPS GET, shaped for the relay client's one use. libcurl with
// OpenSSL on Linux; the Windows implementation must keep every rule written
// here. Included by the relay client; the composition root builds the real one.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zt::platform {

enum class HeaderSensitivity {
    Plain,
    // Never written to any log or diagnostic output; the client wipes its own
    // copies of the value when the request ends.
    Secret,
};

struct HttpHeader {
    std::string name;
    std::string value;
    HeaderSensitivity sensitivity = HeaderSensitivity::Plain;
};

struct HttpRequest {
    std::string url;
    // Sent on the request as the client's default User-Agent.
    std::string user_agent;
    // Sent in addition to the client's defaults (Host, User-Agent, "Accept: */*").
    std::vector<HttpHeader> headers;
    // The only certificates trusted for the server: PEM bytes. The system's own
    // store is never consulted, for the server nor for an HTTPS proxy.
    std::string_view root_certificates_pem;
    // Opening the connection, on its own.
    std::chrono::milliseconds connect_timeout{0};
    // From the start of the request until the status line and headers have
    // arrived (the connection included), and then again for every wait for
    // more body data.
    std::chrono::milliseconds response_timeout{0};
    // At most body_limit + 1 bytes of the body are read; the limit does not
    // look at Content-Length.
    std::size_t body_limit = 0;
    // Asked once the head has arrived: whether to read the body for this
    // status. When it answers false the response carries the status and no body.
    std::function<bool(int status)> wants_body;
};

struct HttpResponse {
    int status = 0;
    std::string body;
};

// Where the request stopped. Everything before the complete head is
// NoResponse: name resolution, connection, TLS and certificate checks, a
// proxy that refuses, a URL that is not https, both time-outs.
enum class HttpFailure {
    CannotSetUp,     // the client could not be prepared; nothing was sent
    NoResponse,      // no complete head arrived
    BodyUnreadable,  // the head arrived, then reading the body failed or timed out
    BodyTooLarge,    // more than body_limit bytes of body arrived
};

struct HttpError {
    HttpFailure failure = HttpFailure::NoResponse;
    std::string detail;  // for debugging only; never shown, never holds a header value
};

// Each call uses a client of its own: no connection, cookie, cache or TLS
// session outlives it. Only https URLs are sent; redirects are never followed
// (a 3xx is an answer like any other); proxies come only from the standard
// environment variables (https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY,
// no_proxy, NO_PROXY). Calls may overlap from any threads.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual Result<HttpResponse, HttpError> get(const HttpRequest& request) = 0;
};

}  // namespace zt::platform
