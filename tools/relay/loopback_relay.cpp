/*
 * A TLS test server on the loopback interface. start reads a certificate authority's PEM files and
 * issues a fresh server certificate signed by it, then builds the TLS context and hands each
 * accepted connection to State::serve. serve completes the handshake and reads one request head.
 * It records the request and picks an answer, from the handler if one is set and otherwise from
 * the routes. It then writes the head and the body, honouring any delay and pauses. Tests
 * configure the relay through answer and set_handler and inspect requests(). These calls and serve
 * share one mutex.
 */
#include "loopback_relay.hpp"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "server_loop.hpp"

// Contents: OpenSSL holders; issuing the server certificate; reading a
// request; writing an answer; LoopbackRelay.

namespace zt::loopback {
namespace {

// Adapts an OpenSSL free function to a unique_ptr deleter, so every object below is released on
// each early error return.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using ContextPtr = std::unique_ptr<SSL_CTX, Freer<SSL_CTX, SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, Freer<SSL, SSL_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

// A missing or unreadable file yields an empty string; the PEM read then fails and
// make_server_context reports the authority.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// --- issuing the server certificate ---

// A fresh key and a certificate for 127.0.0.1 and localhost, valid for a week
// from an hour ago, signed by the authority.
Result<ContextPtr, std::string> make_server_context(const CertificateAuthority& authority) {
    std::string ca_pem = read_file(authority.certificate);
    std::string key_pem = read_file(authority.key);
    // The memory BIOs read straight from these strings, so the strings must outlive the PEM reads.
    BioPtr ca_bio(BIO_new_mem_buf(ca_pem.data(), static_cast<int>(ca_pem.size())));
    BioPtr key_bio(BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size())));
    X509Ptr ca(PEM_read_bio_X509(ca_bio.get(), nullptr, nullptr, nullptr));
    KeyPtr ca_key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
    if (!ca || !ca_key)
        return unexpected("cannot read the certificate authority " + authority.certificate.string());

    // A new P-256 key for each start, so no server private key is kept on disk.
    KeyPtr key(EVP_EC_gen("P-256"));
    X509Ptr certificate(X509_new());
    if (!key || !certificate)
        return unexpected(std::string("cannot make a server key"));
    // The value 2 means X.509 version 3, which the extensions added below require.
    X509_set_version(certificate.get(), 2);
    std::random_device random;
    // Two random_device draws are combined so that certificates from separate starts get differing
    // serials.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()),
                            (static_cast<std::uint64_t>(random()) << 31) ^ random());
    // notBefore is an hour in the past to tolerate a client clock running behind; notAfter is 7 ×
    // 24 × 3600 = 604800 seconds ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7L * 24 * 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer must equal the authority's subject for a client to chain this certificate to it.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(ca.get()));
    X509_set_pubkey(certificate.get(), key.get());
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The public key is set before this point because "hash" derives the subject key identifier
    // from it. "keyid" reads the authority key identifier from the issuer given here.
    X509V3_set_ctx(&context, ca.get(), certificate.get(), nullptr, nullptr, 0);
    const std::pair<int, const char*> extensions[] = {
        {NID_basic_constraints, "critical,CA:FALSE"},
        {NID_key_usage, "critical,digitalSignature"},
        {NID_ext_key_usage, "serverAuth"},
        {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
        {NID_subject_key_identifier, "hash"},
        {NID_authority_key_identifier, "keyid"},
    };
    for (auto [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (extension == nullptr)
            return unexpected(std::string("cannot build a certificate extension"));
        // X509_add_ext stores its own copy, so the built extension is freed right after.
        X509_add_ext(certificate.get(), extension, -1);
        X509_EXTENSION_free(extension);
    }
    // X509_sign returns the signature size, with 0 on failure.
    if (X509_sign(certificate.get(), ca_key.get(), EVP_sha256()) == 0)
        return unexpected(std::string("cannot sign the server certificate"));

    ContextPtr ssl_context(SSL_CTX_new(TLS_server_method()));
    // TLS 1.2 is the lowest version allowed; any failing step discards the whole context.
    if (!ssl_context || SSL_CTX_set_min_proto_version(ssl_context.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate(ssl_context.get(), certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ssl_context.get(), key.get()) != 1)
        return unexpected(std::string("cannot set up the TLS server"));
    return ssl_context;
}

// --- reading a request ---

bool equal_without_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                  std::tolower(static_cast<unsigned char>(y)); });
}

std::optional<ReceivedRequest> read_request(SSL* ssl) {
    std::string head;
    char buffer[4096];
    // Only the head is needed. It is read until the blank line, and a head above 64 KiB is
    // refused.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > 64 * 1024)
            return std::nullopt;
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // Cutting at the blank line drops any body bytes that arrived with the head.
    head.resize(head.find("\r\n\r\n"));
    ReceivedRequest request;
    std::size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    std::size_t first_space = request_line.find(' ');
    // "GET /a/b HTTP/1.1" gives method "GET" and target "/a/b". A request line with fewer than two
    // spaces refuses the request.
    std::size_t second_space = request_line.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos)
        return std::nullopt;
    request.method = request_line.substr(0, first_space);
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    // A head with no CRLF is all request line and has no headers.
    std::size_t position = line_end == std::string::npos ? head.size() : line_end + 2;
    while (position < head.size()) {
        std::size_t end = head.find("\r\n", position);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(position, end - position);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            // Leading spaces of the value are skipped and trailing ones kept. Lines without a
            // colon are ignored, and repeated names are all kept in order.
            std::size_t value_start = line.find_first_not_of(' ', colon + 1);
            request.headers.emplace_back(line.substr(0, colon),
                                         value_start == std::string::npos ? "" : line.substr(value_start));
        }
        // Steps over the CRLF. For the last line this goes past head.size() and ends the loop.
        position = end + 2;
    }
    return request;
}

// --- writing an answer ---

const char* reason_phrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Any unlisted status still gets a well-formed status line.
    default: return "Status";
    }
}

bool ssl_write_all(SSL* ssl, std::string_view data) {
    while (!data.empty()) {
        // Writes in pieces of at most 64 KiB and keeps going after partial writes until everything
        // is sent or a write fails.
        int piece = static_cast<int>(std::min<std::size_t>(data.size(), 64 * 1024));
        int written = SSL_write(ssl, data.data(), piece);
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

struct LoopbackRelay::State {
    ContextPtr tls;
    mutable std::mutex mutex;
    std::map<std::string, Answer, std::less<>> routes;
    Handler handler;
    std::vector<ReceivedRequest> requests;
    std::unique_ptr<ServerLoop> loop;  // last: stopped before anything above goes away

    // Every request is recorded, including those answered by a handler. The handler is copied
    // under the lock and called outside it, so a handler that calls requests() or answer() does
    // not block on the mutex. While a handler is set, the routes are ignored.
    Answer choose(const ReceivedRequest& request) {
        Handler chosen;
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            if (!handler) {
                auto found = routes.find(request.target);
                if (found != routes.end())
                    return found->second;
                // The default 404 carries no Content-Type header.
                return Answer{.status = 404, .body = "{\"error\":\"not found\"}"};
            }
            chosen = handler;
        }
        return chosen(request);
    }

    void serve(int fd) {
        SslPtr ssl(SSL_new(tls.get()));
        // Handshake failures leave entries in OpenSSL's per-thread error queue. They are cleared
        // so later calls on this thread do not see stale errors.
        if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) != 1) {
            ERR_clear_error();
            return;
        }
        auto request = read_request(ssl.get());
        if (!request)
            return;
        Answer answer = choose(*request);
        // When sleep_for reports false, serve gives up without sending anything.
        if (answer.delay_before_head.count() > 0 && !loop->sleep_for(answer.delay_before_head))
            return;

        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason_phrase(answer.status) + "\r\n";
        for (const auto& [name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        // With other framing no length is sent, and the Connection: close header leaves the end of
        // the connection as the end of the body.
        if (answer.framing == Answer::Framing::ContentLength)
            head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (!ssl_write_all(ssl.get(), head))
            return;

        std::string_view body = answer.body;
        std::size_t sent = 0;
        for (const Answer::Pause& pause : answer.pauses) {
            // The clamp keeps each cut point between the bytes already sent and the body's end.
            // For a 100-byte body with pauses after 30, 10 and 500 bytes: bytes 0 to 30 go out
            // before the first pause. The second cut point is clamped to 30, so it sends nothing
            // but still pauses. The third is clamped to 100 and sends the rest.
            std::size_t until = std::clamp(pause.after_bytes, sent, body.size());
            if (!ssl_write_all(ssl.get(), body.substr(sent, until - sent)) || !loop->sleep_for(pause.pause))
                return;
            sent = until;
        }
        // close_notify is sent only once the whole body is out.
        if (ssl_write_all(ssl.get(), body.substr(sent)))
            SSL_shutdown(ssl.get());
        ERR_clear_error();
    }
};

// The first header whose name matches, ignoring case, wins.
std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equal_without_case(key, name))
            return value;
    return std::nullopt;
}

// Both paths come from compile definitions.
CertificateAuthority test_authority() { return {ZT_LOOPBACK_CA_CERTIFICATE, ZT_LOOPBACK_CA_KEY}; }
CertificateAuthority untrusted_authority() { return {ZT_UNTRUSTED_CA_CERTIFICATE, ZT_UNTRUSTED_CA_KEY}; }

std::string read_certificate_pem(const CertificateAuthority& authority) { return read_file(authority.certificate); }

Result<std::unique_ptr<LoopbackRelay>, std::string> LoopbackRelay::start(RelayOptions options) {
    // A client that gives up mid-answer must not end the process that serves it.
    std::signal(SIGPIPE, SIG_IGN);
    auto tls = make_server_context(options.authority);
    if (!tls)
        return unexpected(std::move(tls).error());
    auto loop = ServerLoop::listen(options.port);
    if (!loop)
        return unexpected(std::move(loop).error());

    std::unique_ptr<LoopbackRelay> relay(new LoopbackRelay());
    relay->m_state = std::make_shared<State>();
    relay->m_state->tls = std::move(*tls);
    relay->m_state->loop = std::move(*loop);
    relay->m_port = relay->m_state->loop->port();
    State* state = relay->m_state.get();
    // The raw pointer stays valid because the relay's shared_ptr owns the State, and the
    // destructor stops the loop before that pointer goes away.
    state->loop->run([state](int fd) { state->serve(fd); });
    return relay;
}

LoopbackRelay::~LoopbackRelay() {
    if (m_state)
        m_state->loop->stop();
}

std::string LoopbackRelay::origin() const { return "https://127.0.0.1:" + std::to_string(m_port); }

// A later answer for the same target replaces the earlier one. It is used only while no handler is
// set.
void LoopbackRelay::answer(std::string_view target, Answer answer) {
    std::lock_guard lock(m_state->mutex);
    m_state->routes.insert_or_assign(std::string(target), std::move(answer));
}

void LoopbackRelay::set_handler(Handler handler) {
    std::lock_guard lock(m_state->mutex);
    m_state->handler = std::move(handler);
}

// A copy taken under the lock, so it is safe to read while connections are still being served.
std::vector<ReceivedRequest> LoopbackRelay::requests() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

}  // namespace zt::loopback
