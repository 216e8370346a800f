/*
 * Builds and sends the relay's two GET requests and turns every outcome into either the body or
 * one user-facing message. relay_get checks the key format, then fills an HttpRequest from the
 * endpoint and the kind's limits and sends it once. Afterwards it wipes the secret header values,
 * then maps transport failures through failure_message and refused statuses through
 * refused_status_message. accepts decides both whether the body is read and whether the answer is
 * accepted, so the two never disagree.
 */
#include "relay/request.hpp"

#include <utility>

#include "base/secure_zero.hpp"
#include "relay/relay_messages.hpp"
#include "shell/key_store.hpp"
#include "shell/shell_messages.hpp"

namespace zt {
namespace {

using std::chrono::seconds;

// The configuration takes exactly 200, so a 204 is refused for it but accepted for usage.
bool accepts(RelayRequest kind, int status) {
    if (kind == RelayRequest::ClientConfiguration)
        return status == 200;
    return status >= 200 && status <= 299;
}

// Usage refusals all share one message; for the configuration 401 and 403 blame the key, and any
// other status, such as 404 or 500, falls to the unavailable message.
const char* refused_status_message(RelayRequest kind, int status) {
    if (kind == RelayRequest::Usage)
        return msg::kUsageRefused;
    switch (status) {
    case 401:
    case 403: return msg::kConfigKeyRefused;
    case 409: return msg::kConfigNoGroupModel;
    case 429: return msg::kConfigRateLimited;
    default: return msg::kConfigUnavailable;
    }
}

const char* failure_message(RelayRequest kind, platform::HttpFailure failure) {
    bool config = kind == RelayRequest::ClientConfiguration;
    switch (failure) {
    case platform::HttpFailure::CannotSetUp: return config ? msg::kConfigCannotSetUp : msg::kUsageCannotSetUp;
    case platform::HttpFailure::NoResponse: return config ? msg::kConfigNoResponse : msg::kUsageNoResponse;
    case platform::HttpFailure::BodyUnreadable: return config ? msg::kConfigUnreadable : msg::kUsageUnreadable;
    case platform::HttpFailure::BodyTooLarge: return config ? msg::kConfigTooLarge : msg::kUsageTooLarge;
    }
    // Reached only for a failure value outside the listed enumerators.
    return config ? msg::kConfigNoResponse : msg::kUsageNoResponse;
}

}  // namespace

std::string api_base_url(std::string_view service_url) { return std::string(service_url) + "/v1"; }

std::string client_configuration_address(std::string_view service_url) {
    return std::string(service_url) + "/zentrel/client-config";
}

std::string usage_address(std::string_view service_url) {
    // Sent exactly as written: the slash of the time zone stays "%2F".
    return std::string(service_url) + "/v1/usage?days=1&timezone=Asia%2FShanghai";
}

RequestLimits shipped_limits(RelayRequest kind) {
    if (kind == RelayRequest::ClientConfiguration)
        return {seconds(10), seconds(50), 8 * 1024 * 1024};
    return {seconds(8), seconds(20), 1024 * 1024};
}

Result<std::string> relay_get(const Relay& relay, RelayRequest kind, std::string_view key) {
    if (!is_valid_key_format(key))
        return fail(msg::kKeyFormatInvalid);

    const RequestLimits& limits = relay.limits(kind);
    platform::HttpRequest request;
    request.url = kind == RelayRequest::ClientConfiguration ? client_configuration_address(relay.endpoint.service_url)
                                                            : usage_address(relay.endpoint.service_url);
    request.user_agent = relay.endpoint.user_agent;
    // Built in place and moved, so the only copy of the key is the one wiped below.
    std::string bearer;
    // Seven is the length of "Bearer ", so the one reservation holds the whole value and appending
    // does not reallocate and leave the key behind in freed memory.
    bearer.reserve(7 + key.size());
    bearer.append("Bearer ").append(key);
    request.headers.push_back({"Authorization", std::move(bearer), platform::HeaderSensitivity::Secret});
    request.headers.push_back({"Cache-Control", "no-cache", platform::HeaderSensitivity::Plain});
    request.root_certificates_pem = relay.endpoint.root_certificates_pem;
    request.connect_timeout = limits.connect_timeout;
    request.response_timeout = limits.response_timeout;
    request.body_limit = limits.largest_body;
    // A refused status is answered from the status alone; its body is never read.
    request.wants_body = [kind](int status) { return accepts(kind, status); };

    auto response = relay.http.get(request);
    // Wiped whether or not the request succeeded, before either early return below.
    for (platform::HttpHeader& header : request.headers)
        if (header.sensitivity == platform::HeaderSensitivity::Secret)
            secure_zero(header.value);

    if (!response)
        return fail(failure_message(kind, response.error().failure));
    if (!accepts(kind, response->status))
        return fail(refused_status_message(kind, response->status));
    return std::move(response->body);
}

}  // namespace zt
