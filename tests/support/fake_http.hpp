// An HTTP client that answers what the test says and records every request,
// for feature tests that must not need a network. The relay's own requests
// are tested against the loopback relay instead.
#pragma once

#include <string>
#include <vector>

#include "platform/http.hpp"

namespace zt::testing {

class FakeHttpClient final : public platform::HttpClient {
public:
    // What every request answers. A response whose status the request does not
    // want the body of comes back without its body, as the real client does.
    Result<platform::HttpResponse, platform::HttpError> answer = platform::HttpResponse{200, ""};

    struct Seen {
        std::string url;
        std::string user_agent;
        std::vector<platform::HttpHeader> headers;
        std::size_t body_limit = 0;
    };
    std::vector<Seen> requests;

    Result<platform::HttpResponse, platform::HttpError> get(const platform::HttpRequest& request) override {
        requests.push_back({request.url, request.user_agent, request.headers, request.body_limit});
        if (answer && request.wants_body && !request.wants_body(answer->status))
            return platform::HttpResponse{answer->status, {}};
        return answer;
    }

    static Result<platform::HttpResponse, platform::HttpError> failing(platform::HttpFailure failure) {
        return Unexpected<platform::HttpError>{platform::HttpError{failure, "scripted"}};
    }
};

}  // namespace zt::testing
