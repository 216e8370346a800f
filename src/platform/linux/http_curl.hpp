// The HTTP client on libcurl with OpenSSL. Included by composition roots and
// contract tests only; nothing else may see libcurl.
#pragma once

#include "platform/http.hpp"

namespace zt::platform {

class CurlHttpClient final : public HttpClient {
public:
    // Initialises libcurl for the process; build it before starting threads.
    CurlHttpClient();
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    Result<HttpResponse, HttpError> get(const HttpRequest& request) override;

private:
    bool m_initialised = false;
};

}  // namespace zt::platform
