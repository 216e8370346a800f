// zt-relay: the loopback relay as a program. In demo mode it stands in for a
// relay account so that a newcomer can try saving a key, the usage meter and
// the launch without one; with an answers file it serves what the file says,
// for trying the program's failure paths by hand.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "demo.hpp"
#include "loopback_relay.hpp"

namespace {

using namespace zt;
using namespace zt::loopback;

// ZT_DEMO_RELAY_PORT_TEXT is joined into this text by adjacent string-literal concatenation.
constexpr const char* kUsage =
    "usage: zt-relay --demo [--port N]\n"
    "       zt-relay --answers FILE [--record FILE] [--port N]\n"
    "\n"
    "Serves the relay's two addresses over HTTPS on 127.0.0.1 with a certificate\n"
    "from the loopback test authority (trusted only by the loopback and demo\n"
    "builds of the program) until it is interrupted.\n"
    "\n"
    "  --demo          any key of valid format works; a catalog of four models\n"
    "                  and a usage document with a quota and today's spend\n"
    "  --answers FILE  a JSON object from request target to answer, read again\n"
    "                  for every request: {\"/zentrel/client-config\": {\"status\": 200,\n"
    "                  \"body\": \"...\", \"headers\": {}, \"delay_ms\": 0,\n"
    "                  \"stall_after\": 10, \"stall_ms\": 0, \"close_delimited\": false}}\n"
    "  --record FILE   appends every request received as one JSON line (its\n"
    "                  headers too, the bearer key included: use test keys)\n"
    "  --port N        the port (default: the demo port, " ZT_DEMO_RELAY_PORT_TEXT ")\n";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields empty text, not an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The answer the file gives for the request's target; 404 when it gives none,
// 500 when the file cannot be read, so a broken file shows at once.
Answer answer_from_json(const Json& wanted);

// The file is parsed anew for each request, so edits to it apply to the next request without
// restarting the relay.
Answer answer_from_file(const std::string& path, const ReceivedRequest& request) {
    auto document = parse_strict_json(read_file(path));
    if (!document || !document->is_object())
        return Answer{.status = 500, .body = "zt-relay: the answers file is not a JSON object"};
    // The lookup uses the exact target, query string included, so "/v1/usage" alone does not match
    // kUsageTarget.
    auto found = document->find(request.target);
    if (found == document->end() || !found->is_object())
        return Answer{.status = 404, .body = "{\"error\":\"not found\"}"};
    // A member of the wrong type, such as "status": "200", throws Json::exception during
    // conversion, and that is answered as a 500 with a message.
    try {
        return answer_from_json(*found);
    } catch (const Json::exception&) {
        return Answer{.status = 500, .body = "zt-relay: an answer in the answers file has a member of the wrong type"};
    }
}

Answer answer_from_json(const Json& wanted) {
    Answer answer;
    // Members left out keep the defaults of Answer: status 200, an empty body, no delay, no pause
    // and Content-Length framing.
    answer.status = wanted.value("status", 200);
    answer.body = wanted.value("body", std::string());
    if (wanted.contains("headers") && wanted.at("headers").is_object())
        for (const auto& [name, value] : wanted.at("headers").items())
            answer.headers.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
    answer.delay_before_head = std::chrono::milliseconds(wanted.value("delay_ms", 0));
    // Only one pause can be given: {"stall_after": 10, "stall_ms": 2000} sends 10 body bytes,
    // waits 2 s, then sends the rest; stall_after without stall_ms pauses 0 ms.
    if (wanted.contains("stall_after"))
        answer.pauses.push_back({wanted.value("stall_after", std::size_t{0}),
                                 std::chrono::milliseconds(wanted.value("stall_ms", 0))});
    if (wanted.value("close_delimited", false))
        answer.framing = Answer::Framing::CloseDelimited;
    return answer;
}

void record(const std::string& path, const ReceivedRequest& request) {
    // Connection threads call this concurrently, and the function-local mutex keeps their lines
    // from interleaving in the file.
    static std::mutex mutex;
    Json line = {{"method", request.method}, {"target", request.target}, {"headers", Json::array()}};
    for (const auto& [name, value] : request.headers)
        line["headers"].push_back(Json::array({name, value}));
    std::lock_guard lock(mutex);
    // The stream is opened in append mode for each request and closed at the end of the statement,
    // so every line is flushed before the lock is released.
    std::ofstream(path, std::ios::app) << line.dump() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool demo = false;
    std::string answers, record_path;
    std::uint16_t port = ZT_DEMO_RELAY_PORT;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that takes a value but comes last falls through to the unknown-argument branch
        // and exits 2.
        bool has_value = i + 1 < args.size();
        if (arg == "--demo") {
            demo = true;
        } else if (arg == "--answers" && has_value) {
            answers = args[++i];
        } else if (arg == "--record" && has_value) {
            record_path = args[++i];
        } else if (arg == "--port" && has_value) {
            const std::string& text = args[++i];
            // Parsing into a uint16_t rejects out-of-range text such as "70000", and the end check
            // rejects trailing text such as "80x".
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
            if (error != std::errc() || end != text.data() + text.size()) {
                std::cerr << kUsage;
                return 2;
            }
        } else {
            // --help or -h prints only the usage and exits 0; any other unrecognized argument
            // prints an error too and exits 2.
            std::cerr << (arg == "--help" || arg == "-h" ? "" : "zt-relay: unknown argument\n") << kUsage;
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    // Exactly one mode is required: giving both --demo and --answers, or neither, is a usage
    // error.
    if (demo == !answers.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    // Wait for the end signal synchronously; every thread inherits the mask.
    sigset_t end_signals;
    sigemptyset(&end_signals);
    sigaddset(&end_signals, SIGINT);
    sigaddset(&end_signals, SIGTERM);
    // Blocked before start so the relay's threads, created afterwards, inherit the mask, and
    // SIGINT or SIGTERM stay pending for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &end_signals, nullptr);

    auto relay = LoopbackRelay::start({.port = port});
    if (!relay) {
        std::cerr << "zt-relay: " << relay.error() << "\n";
        return 1;
    }
    // answers is captured by value, so the handler keeps its own copy of the path.
    Handler serve = demo ? demo_handler((*relay)->origin())
                         : Handler([answers](const ReceivedRequest& r) { return answer_from_file(answers, r); });
    (*relay)->set_handler([serve, record_path](const ReceivedRequest& request) {
        // The request is recorded before the handler runs, so it is in the file even while a
        // delayed answer is still pending.
        if (!record_path.empty())
            record(record_path, request);
        Answer answer = serve(request);
        // The bearer key is never printed.
        std::cout << request.method << " " << request.target << " -> " << answer.status << std::endl;
        return answer;
    });
    std::cout << "zt-relay: " << (demo ? "demo relay" : "relay") << " listening on " << (*relay)->origin()
              << std::endl;

    int received = 0;
    // main blocks here until SIGINT or SIGTERM arrives; returning then destroys the relay, which
    // ends its serving.
    sigwait(&end_signals, &received);
    return 0;
}
