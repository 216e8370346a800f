// Prints the time to parse and validate a client configuration of 8 MiB (a
// catalog of many models) and the heap it takes at its peak. Figures from a
// build without sanitizers mean something; the dev build's are only a smoke run.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "counting_heap.hpp"
#include "relay/policy.hpp"

namespace {

// Upper bound on the whole generated text, closing brackets included. The loop below stops before
// any model would pass it, so the body ends at most this long and less than one model's text short
// of it.
constexpr std::size_t kTargetSize = 8 * 1024 * 1024;
// The same URL that the generated head writes as service_url, so validation checks the policy
// against the service the configuration names.
constexpr const char* kService = "https://relay.example.test";

// One model as a relay describes it, about 700 bytes.
std::string model_text(int index) {
    char slug[32];
    // The slug is at least 20 characters for any non-negative index, which fits the 32-byte
    // buffer; snprintf cuts a longer one short instead of overrunning. Index 0 gives
    // gpt-5.0-codex-000000, which is the head's default_model.
    std::snprintf(slug, sizeof slug, "gpt-5.%d-codex-%06d", index % 10, index);
    return std::string(R"({"slug": ")") + slug + R"(", "display_name": "GPT-5 Codex variant )" +
           std::to_string(index) +
           R"(", "description": "A coding model tuned for long agentic tasks in large repositories, with tool use.",)"
           R"( "context_window": 272000, "default_reasoning_level": "medium", "priority": )" +
           std::to_string(index) +
           R"(, "supported_reasoning_levels": [{"effort": "low", "description": "Fast answers"},)"
           R"( {"effort": "medium", "description": "Balanced"}, {"effort": "high", "description": "Deep reasoning"}],)"
           R"( "input_modalities": ["text", "image"], "supports_parallel_tool_calls": true,)"
           R"( "price": {"input": 1.25, "output": 10.0, "cached": 0.125}, "shell_type": "shell_command"})";
}

// A valid configuration of just under 8 MiB: as large as the request accepts.
std::string configuration_of_8_mib(int& models) {
    std::string head = R"({"schema": 1, "service_url": "https://relay.example.test",)"
                       R"( "codex_base_url": "https://relay.example.test/v1", "default_model": "gpt-5.0-codex-000000",)"
                       R"( "revision": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",)"
                       R"( "catalog": {"models": [)";
    // Closes the models array, the catalog object and the outer object that the head opened.
    std::string tail = "]}}";
    std::string body = head;
    // Counts only the models actually appended, and hands the count back through the reference for
    // the report.
    models = 0;
    for (;;) {
        // Each model after the first carries a leading ", " so the array stays valid JSON, and the
        // size check below counts that separator too.
        std::string next = (models > 0 ? ", " : "") + model_text(models);
        // The tail's size is counted now, so appending it after the loop cannot push the body past
        // kTargetSize. With a body of 8,387,900 bytes, a 710-byte model and the 3-byte tail, the
        // sum is 8,388,613, which is above 8,388,608, so the loop stops there.
        if (body.size() + next.size() + tail.size() > kTargetSize)
            break;
        body += next;
        ++models;
    }
    body += tail;
    return body;
}

}  // namespace

int main() {
    int models = 0;
    // Built once, outside the timed loop, so generating the text takes no part in the figures.
    const std::string body = configuration_of_8_mib(models);

    // With seven sorted results, index kRuns / 2 = 3 is the exact median.
    constexpr int kRuns = 7;
    std::vector<double> milliseconds;
    std::size_t peak_bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Resets the peak to what is held now. The 8 MiB body is already on the heap, so the
        // reported peak is only what parsing and validation add on top of it.
        zt::bench::mark_heap();
        auto start = std::chrono::steady_clock::now();
        auto policy = zt::parse_client_configuration(body);
        // Validation runs only when parsing gave a policy. Any validation error counts as a failed
        // run.
        bool valid = policy && zt::validate_policy(*policy, kService).has_value();
        auto end = std::chrono::steady_clock::now();
        if (!valid) {
            std::fprintf(stderr, "the generated configuration did not pass: %s\n",
                         policy ? zt::validate_policy(*policy, kService).error().text.c_str()
                                : policy.error().text.c_str());
            return 1;
        }
        // Keeps the largest peak over all runs.
        peak_bytes = std::max(peak_bytes, zt::bench::heap_peak_since_mark());
        milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // After sorting, front() and back() are the fastest and slowest runs.
    std::sort(milliseconds.begin(), milliseconds.end());

    rusage usage{};
    // ru_maxrss covers the whole process, including generating the body. On Linux it is in
    // kilobytes, hence the division by 1024 below.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("client configuration: %zu bytes, %d models\n", body.size(), models);
    std::printf("parse + validate: median %.1f ms, fastest %.1f ms, slowest %.1f ms (%d runs)\n",
                milliseconds[kRuns / 2], milliseconds.front(), milliseconds.back(), kRuns);
    // The second figure compares the peak heap with the body's size, so a peak of 40 MiB over an 8
    // MiB body prints as about 5.0 times.
    std::printf("peak heap while parsing and validating: %.1f MiB (%.1f times the body)\n",
                static_cast<double>(peak_bytes) / (1024.0 * 1024.0),
                static_cast<double>(peak_bytes) / static_cast<double>(body.size()));
    std::printf("process peak resident set: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
