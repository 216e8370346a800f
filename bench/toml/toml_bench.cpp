// Times the TOML document on a generated config.toml of about 8 MiB (many
// tables, comments, arrays, inline tables): parse, the Codex writer's edits,
// render, and the whole edit_codex_config; then the process's peak memory.
// Build with the release preset for figures worth comparing.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sync/codex_config.hpp"
#include "toml/document.hpp"

namespace {

// 8 << 20 is 8,388,608 bytes. generate stops only once the text has reached this size, so its
// output ends slightly above it.
constexpr std::size_t kTargetBytes = 8u << 20;
constexpr int kRounds = 5;

// tables counts table headers. It starts at 1 for the model_providers.azure table in the fixed
// head. Each server adds one, and every index divisible by 50 (0 included) adds a profile table
// and a notes entry. Servers 0 to 99, for example, give 1 + 100 + 2 * 2 = 105.
std::string generate(std::size_t& tables) {
    std::string text =
        "# Codex configuration\n"
        "# generated for the benchmark\n"
        "\n"
        "model = \"gpt-5-mini\"\n"
        "model_reasoning_effort = \"high\"\n"
        "approval_policy = \"on-request\"  # ask before running commands\n"
        "sandbox_mode = \"workspace-write\"\n"
        "\n"
        "[model_providers.azure]\n"
        "name = \"Azure\"\n"
        "base_url = \"https://example.invalid/openai\"\n"
        "query_params = { api-version = \"2025-04-01-preview\" }\n"
        "\n";
    tables = 1;
    for (std::size_t i = 0; text.size() < kTargetBytes; ++i) {
        const std::string n = std::to_string(i);
        text += "# Server " + n + ": started on demand\n";
        text += "[mcp_servers.server_" + n + "]\n";
        text += "command = \"npx\"\n";
        // The port cycles through 3000 to 3999 as i grows.
        text += "args = [\"-y\", \"@scope/server-" + n + "\", \"--port\", \"" + std::to_string(3000 + i % 1000) +
                "\"]  # pinned\n";
        text += "env = { API_KEY = \"key-" + n + "\", MODE = 'fast', RETRIES = " + std::to_string(i % 7) + " }\n";
        text += "startup_timeout_ms = 20_000\n";
        // A multi-line array with a comment between its elements, so the parser meets that case in
        // every table.
        text += "weights = [ 0.5, 1e-3, -2.25,\n  # tuned by hand\n  3.0 ]\n";
        text += "updated = 2025-06-01T12:00:00Z\n";
        text += "enabled = true\n\n";
        ++tables;
        if (i % 50 == 0) {
            text += "[profiles.p" + n + "]\nmodel = \"gpt-5\"\nmodel_reasoning_effort = \"low\"\n\n";
            text += "[[notes]]\ntext = \"\"\"\nline one\nline two\"\"\"\n\n";
            tables += 2;
        }
    }
    return text;
}

struct Timing {
    // Starts far above any real figure, so the first round's time always replaces it through
    // std::min.
    double wall_ms = 1e300;
    double cpu_ms = 1e300;  // this process's processor time: steadier on a busy machine
};

// Keeps the minimum of wall time and of processor time separately, so the two figures may come
// from different rounds.
Timing best_of(const std::function<void()>& step) {
    Timing best;
    for (int round = 0; round < kRounds; ++round) {
        const auto wall_start = std::chrono::steady_clock::now();
        const std::clock_t cpu_start = std::clock();
        step();
        const std::clock_t cpu_end = std::clock();
        const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wall_start;
        best.wall_ms = std::min(best.wall_ms, wall.count());
        // std::clock ticks become milliseconds through CLOCKS_PER_SEC.
        best.cpu_ms = std::min(best.cpu_ms, 1000.0 * static_cast<double>(cpu_end - cpu_start) / CLOCKS_PER_SEC);
    }
    return best;
}

}  // namespace

int main() {
    std::size_t tables = 0;
    const std::string text = generate(tables);
    // Counts newline characters. The generated text ends with one, so this equals the number of
    // lines.
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    std::printf("input: %zu bytes (%.2f MiB), %zu lines, %zu tables\n", text.size(),
                static_cast<double>(text.size()) / (1 << 20), lines, tables);

    // A two-model catalog used only by the whole edit_codex_config step below. Its first slug is
    // the policy's default_model.
    const zt::Json catalog = zt::Json::parse(R"({"models": [
        {"slug": "gpt-5", "default_reasoning_level": "medium",
         "supported_reasoning_levels": [{"effort": "low"}, {"effort": "medium"}, {"effort": "high"}]},
        {"slug": "gpt-5-mini", "supported_reasoning_levels": [{"effort": "low"}, {"effort": "medium"}]}]})");
    zt::Policy policy;
    policy.schema = 1;
    policy.default_model = "gpt-5";
    policy.catalog = catalog;

    // Documents are kept so that their destruction stays out of the figures.
    std::vector<zt::toml::Document> docs;
    // Reserving kRounds slots keeps push_back from reallocating, and so from moving parsed
    // documents, inside the timed parse rounds.
    docs.reserve(kRounds);
    // Each round parses and keeps one document. When this finishes, docs holds exactly kRounds
    // documents, one for each edit round.
    const Timing parse = best_of([&] {
        auto doc = zt::toml::Document::parse(text);
        if (!doc)
            std::abort();
        docs.push_back(std::move(doc).value());
    });
    zt::toml::Table provider;
    provider.set("name", "Zentrel");
    provider.set("base_url", "https://api.zentrel.ai/v1");
    provider.set("wire_api", "responses");
    provider.set("experimental_bearer_token", "sk-bench");
    provider.set("supports_websockets", false);
    // Each edit round takes its own freshly parsed document through this index, so no round finds
    // the previous round's keys already set. This needs the parse step to have stored kRounds
    // documents.
    int next = 0;
    const Timing edit = best_of([&] {
        zt::toml::Document& doc = docs[static_cast<std::size_t>(next++)];
        bool ok = doc.set({}, "model_reasoning_effort", "medium").has_value();
        ok = ok && doc.set({}, "model", "gpt-5").has_value();
        ok = ok && doc.set({}, "model_provider", "custom").has_value();
        ok = ok && doc.set({}, "model_catalog_json", "C:\\Users\\me\\.codex\\zentrel-models.json").has_value();
        ok = ok && doc.set_table({"model_providers"}, "custom", provider).has_value();
        if (!ok)
            std::abort();
    });

    std::size_t rendered_size = 0;
    // Every render round renders the first document, which carries the edits from the first edit
    // round.
    const Timing render = best_of([&] { rendered_size = docs.front().render().size(); });

    // Frees the parsed documents before the last step. The process peak reported at the end was
    // already reached while all of them were held.
    docs.clear();
    std::size_t written = 0;
    const Timing whole = best_of([&] {
        // Each round parses the original text anew, with no earlier document passed in.
        auto result = zt::edit_codex_config(zt::CodexConfigInputs{
            .existing_text = text,
            .api_key = "sk-bench",
            .api_base_url = "https://api.zentrel.ai/v1",
            .policy = policy,
            .catalog_path = "C:\\Users\\me\\.codex\\zentrel-models.json",
            .previous = nullptr,
        });
        if (!result)
            std::abort();
        written = result->size();
    });

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-46s %10s %10s\n", "step (best of 5 rounds)", "wall ms", "cpu ms");
    std::printf("%-46s %10.1f %10.1f\n", "parse", parse.wall_ms, parse.cpu_ms);
    std::printf("%-46s %10.2f %10.2f\n", "edit (4 root keys, model_providers.custom)", edit.wall_ms, edit.cpu_ms);
    std::printf("%-46s %10.1f %10.1f  (%zu bytes)\n", "render", render.wall_ms, render.cpu_ms, rendered_size);
    std::printf("%-46s %10.1f %10.1f  (%zu bytes)\n", "edit_codex_config (parse, edit, render)", whole.wall_ms,
                whole.cpu_ms, written);
    // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB.
    std::printf("peak resident memory: %.1f MiB (the text and %d parsed documents held at once)\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0, kRounds);
    return 0;
}
