// A relay service on 127.0.0.1 over HTTPS, for tests and the demo: it serves
// whatever answers its owner chooses (status, body, a late head, a stalled or
// oversized body) and records every request it receives. Its certificate is
// issued at start by the loopback test certificate authority that the build
// generates. Included by tests and by the zt-relay program; never by the product.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace zt::loopback {

// The request targets of the two relay requests, exactly as the program sends them.
inline constexpr std::string_view kClientConfigurationTarget = "/zentrel/client-config";
inline constexpr std::string_view kUsageTarget = "/v1/usage?days=1&timezone=Asia%2FShanghai";

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received

    // The value of the first header of that name (compared without case).
    std::optional<std::string> header(std::string_view name) const;
};

struct Answer {
    enum class Framing {
        ContentLength,   // a Content-Length header that tells the truth
        CloseDelimited,  // no length: the body ends when the connection closes
    };

    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides the framing ones
    std::chrono::milliseconds delay_before_head{0};
    // Pauses in the body: after `after_bytes` bytes of it have gone out, wait
    // `pause` before sending more. In ascending order of `after_bytes`.
    struct Pause {
        std::size_t after_bytes;
        std::chrono::milliseconds pause;
    };
    std::vector<Pause> pauses;
    Framing framing = Framing::ContentLength;
};

using Handler = std::function<Answer(const ReceivedRequest&)>;

struct CertificateAuthority {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM, unencrypted
};

// The certificate authority the build generated for loopback tests and the
// demo, and a second one that nothing trusts.
CertificateAuthority test_authority();
CertificateAuthority untrusted_authority();
// The PEM bytes of a certificate authority's certificate, or empty when unreadable.
std::string read_certificate_pem(const CertificateAuthority& authority);

struct RelayOptions {
    std::uint16_t port = 0;  // 0: an ephemeral port
    CertificateAuthority authority = test_authority();
};

class LoopbackRelay {
public:
    // Listens on 127.0.0.1 and serves on threads of its own until destroyed.
    // Failure: a sentence for the developer (port taken, CA unreadable).
    static Result<std::unique_ptr<LoopbackRelay>, std::string> start(RelayOptions options = {});
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;

    std::uint16_t port() const { return m_port; }
    // "https://127.0.0.1:<port>": the service URL that reaches this relay.
    std::string origin() const;

    // A fixed answer for one request target; other targets answer 404.
    void answer(std::string_view target, Answer answer);
    // Decides every answer itself, in place of the fixed ones.
    void set_handler(Handler handler);

    std::vector<ReceivedRequest> requests() const;

    struct State;

private:
    LoopbackRelay() = default;

    std::uint16_t m_port = 0;
    std::shared_ptr<State> m_state;
};

}  // namespace zt::loopback
