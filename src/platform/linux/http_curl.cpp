#include "platform/linux/http_curl.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include <curl/curl.h>

#include "base/secure_zero.hpp"

// libcurl's own time-outs do not fit the rule we need: CURLOPT_TIMEOUT bounds
// the whole transfer (a large body on a slow line would fail), and the
// low-speed limit works in whole seconds on an average. So the transfer runs
// on a multi handle of its own and this file keeps the two deadlines itself:
// until the head has arrived, then from each piece of body data to the next.

namespace zt::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A string option set to no value, typed as libcurl's checks want it.
char* const kNoFile = nullptr;

// Longest single wait in the transfer loop, so a deadline is never overslept.
constexpr std::chrono::milliseconds kLongestPoll{100};

// What libcurl's callbacks learn about one request.
struct Transfer {
    const HttpRequest* request = nullptr;
    CURL* easy = nullptr;
    HttpResponse response;
    bool head_done = false;
    bool body_wanted = true;
    bool declined = false;  // the caller did not want the body; stopped after the head
    bool too_large = false;
    SteadyClock::time_point last_data{};
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t total = size * count;
    bool blank_line = (total == 2 && data[0] == '\r' && data[1] == '\n') || (total == 1 && data[0] == '\n');
    // Trailers after a chunked body end with a blank line too; only the first
    // complete head counts.
    if (!blank_line || transfer.head_done)
        return total;
    long code = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code);
    // An interim 1xx head is followed by the real one.
    if (code >= 100 && code < 200)
        return total;
    transfer.head_done = true;
    transfer.response.status = static_cast<int>(code);
    transfer.last_data = SteadyClock::now();
    transfer.body_wanted = !transfer.request->wants_body || transfer.request->wants_body(transfer.response.status);
    return total;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t total = size * count;
    if (!transfer.body_wanted) {
        transfer.declined = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.last_data = SteadyClock::now();
    std::string& body = transfer.response.body;
    std::size_t room = transfer.request->body_limit + 1 - body.size();
    body.append(data, std::min(total, room));
    if (body.size() > transfer.request->body_limit) {
        transfer.too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return total;
}

// The request's header lines; every copy is wiped before it is freed, since
// one of them carries the API key.
class HeaderLines {
public:
    HeaderLines() = default;
    HeaderLines(const HeaderLines&) = delete;
    HeaderLines& operator=(const HeaderLines&) = delete;
    ~HeaderLines() {
        for (curl_slist* node = m_list; node != nullptr; node = node->next)
            secure_zero(node->data, std::strlen(node->data));
        curl_slist_free_all(m_list);
    }

    bool add(const HttpHeader& header) {
        SecretBytes line(header.name + ": " + header.value);
        curl_slist* grown = curl_slist_append(m_list, line.bytes().c_str());
        if (grown == nullptr)
            return false;
        m_list = grown;
        return true;
    }

    curl_slist* list() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

Unexpected<HttpError> failure(HttpFailure kind, std::string detail) {
    return Unexpected<HttpError>{HttpError{kind, std::move(detail)}};
}

// Every setting of the client; false when libcurl refuses any of them (an
// option this libcurl was built without counts as a client that cannot be set up).
bool configure(CURL* easy, const HttpRequest& request, const HeaderLines& headers, curl_blob* roots,
               Transfer* transfer) {
    auto ok = [](CURLcode code) { return code == CURLE_OK; };
    return ok(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str())) &&
           ok(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L)) &&
           ok(curl_easy_setopt(easy, CURLOPT_USERAGENT, request.user_agent.c_str())) &&
           ok(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list())) &&
           // https only, and never a redirect.
           ok(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https")) &&
           ok(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https")) &&
           ok(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L)) &&
           // Our roots only: the blob, and no bundle file or folder of the system
           // (Debian's libcurl has both built in as defaults), for the server and
           // for an HTTPS proxy alike.
           ok(curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, roots)) &&
           ok(curl_easy_setopt(easy, CURLOPT_CAINFO, kNoFile)) &&
           ok(curl_easy_setopt(easy, CURLOPT_CAPATH, kNoFile)) &&
           ok(curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, roots)) &&
           ok(curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, kNoFile)) &&
           ok(curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, kNoFile)) &&
           ok(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L)) &&
           ok(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L)) &&
           ok(curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L)) &&
           ok(curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L)) &&
           ok(curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2))) &&
           // The proxy's own CONNECT answer is not the server's head.
           ok(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) &&
           ok(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()))) &&
           // Diagnostic output would carry the Authorization header; it stays off.
           ok(curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L)) &&
           ok(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L)) &&
           ok(curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L)) &&
           ok(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header)) &&
           ok(curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer)) &&
           ok(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body)) &&
           ok(curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer));
}

}  // namespace

CurlHttpClient::CurlHttpClient() : m_initialised(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}

CurlHttpClient::~CurlHttpClient() {
    if (m_initialised)
        curl_global_cleanup();
}

Result<HttpResponse, HttpError> CurlHttpClient::get(const HttpRequest& request) {
    if (!m_initialised)
        return failure(HttpFailure::CannotSetUp, "libcurl could not be initialised");

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        return failure(HttpFailure::CannotSetUp, "no libcurl handle");

    HeaderLines headers;
    for (const HttpHeader& header : request.headers)
        if (!headers.add(header))
            return failure(HttpFailure::CannotSetUp, "header list");

    Transfer transfer;
    transfer.request = &request;
    transfer.easy = easy.get();
    // libcurl reads the roots from our buffer without copying it; the buffer
    // outlives the transfer.
    curl_blob roots{const_cast<char*>(request.root_certificates_pem.data()), request.root_certificates_pem.size(),
                    CURL_BLOB_NOCOPY};
    if (!configure(easy.get(), request, headers, &roots, &transfer))
        return failure(HttpFailure::CannotSetUp, "a libcurl option was refused");
    if (curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK)
        return failure(HttpFailure::CannotSetUp, "curl_multi_add_handle");

    const auto start = SteadyClock::now();
    bool timed_out = false;
    bool multi_failed = false;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            multi_failed = true;
            break;
        }
        if (running == 0)
            break;
        // The caller judged the status without the body: stop now, before
        // waiting for body data that may never come.
        if (transfer.head_done && !transfer.body_wanted) {
            transfer.declined = true;
            break;
        }
        auto now = SteadyClock::now();
        auto deadline = transfer.head_done ? transfer.last_data + request.response_timeout
                                           : start + request.response_timeout;
        if (now >= deadline) {
            timed_out = true;
            break;
        }
        auto wait = std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - now), kLongestPoll);
        if (curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) {
            multi_failed = true;
            break;
        }
    }

    CURLcode code = CURLE_OK;
    bool finished = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) {
            code = message->data.result;
            finished = true;
        }
    }
    curl_multi_remove_handle(multi.get(), easy.get());

    if (transfer.too_large)
        return failure(HttpFailure::BodyTooLarge, "body over the limit");
    if (transfer.declined)
        return HttpResponse{transfer.response.status, {}};
    if (finished && code == CURLE_OK && transfer.head_done && !timed_out)
        return std::move(transfer.response);
    std::string detail = timed_out ? "response time-out"
                         : multi_failed ? "libcurl multi interface failed"
                         : finished ? curl_easy_strerror(code)
                                    : "transfer did not finish";
    return failure(transfer.head_done ? HttpFailure::BodyUnreadable : HttpFailure::NoResponse, std::move(detail));
}

}  // namespace zt::platform
