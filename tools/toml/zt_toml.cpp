// zt-toml: the TOML library from the command line, for debugging and for
// conformance runners.
//   zt-toml decode      TOML on stdin -> tagged JSON on stdout (exit 1: invalid TOML)
//   zt-toml roundtrip   TOML on stdin -> the same document rendered unmodified (exit 1: invalid)
//   zt-toml codex-edit  JSON request on stdin -> new config.toml on stdout
//                       (exit 3: the edit's message on stderr; exit 2: malformed request)
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "sync/codex_config.hpp"
#include "tagged_json.hpp"
#include "toml/document.hpp"

namespace {

// Exit codes for invalid TOML or non-UTF-8 decoded text, for a malformed request or bad usage, and
// for an edit that edit_codex_config refused.
constexpr int kInvalid = 1;
constexpr int kMalformed = 2;
constexpr int kRefused = 3;

std::optional<std::string> read_stdin() {
    std::string data;
    char buffer[65536];
    for (;;) {
        // A short read means end of input or an error: 70000 bytes arrive as 65536 and then 4464,
        // and the second read ends the loop.
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
        data.append(buffer, n);
        if (n < sizeof buffer)
            break;
    }
    // ferror tells a read error apart from end of input, which the count from fread alone cannot.
    if (std::ferror(stdin))
        return std::nullopt;
    return data;
}

void write_stdout(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs("usage: zt-toml decode | roundtrip | codex-edit  (input on standard input)\n", stderr);
    return kMalformed;
}

int decode(const std::string& input, bool roundtrip) {
    auto doc = zt::toml::Document::parse(input);
    if (!doc) {
        std::fprintf(stderr, "%s\n", doc.error().describe().c_str());
        return kInvalid;
    }
    if (roundtrip) {
        // render turns the parsed document back into text, so roundtrip output shows what parsing
        // kept of the input.
        write_stdout(doc->render());
        return 0;
    }
    const auto json = zt::write_pretty_json(zt::toml::to_tagged_json(doc->root()));
    // write_pretty_json yields no value when a decoded string is not UTF-8, and that counts as
    // invalid input.
    if (!json) {
        std::fputs("decoded text is not UTF-8\n", stderr);
        return kInvalid;
    }
    write_stdout(*json + "\n");
    return 0;
}

// The request names exactly these members; anything else, or a wrong type, is
// a malformed request.
int codex_edit(const std::string& input) {
    auto parsed = zt::parse_strict_json(input);
    if (!parsed || !parsed->is_object()) {
        std::fputs("codex-edit: the request is not one JSON object\n", stderr);
        return kMalformed;
    }
    const zt::Json& request = *parsed;
    static const std::set<std::string> kStrings = {"existing", "api_key", "base_url", "default_model",
                                                   "catalog_path"};
    // Unknown members are rejected first, before any required member is checked.
    for (const auto& [name, value] : request.items()) {
        const bool known = kStrings.contains(name) || name == "catalog" || name == "previous_default_model";
        if (!known) {
            std::fprintf(stderr, "codex-edit: unknown member \"%s\"\n", name.c_str());
            return kMalformed;
        }
    }
    // All five string members are required, and each must be a JSON string.
    for (const std::string& name : kStrings) {
        if (!request.contains(name) || !request[name].is_string()) {
            std::fprintf(stderr, "codex-edit: member \"%s\" must be a string\n", name.c_str());
            return kMalformed;
        }
    }
    // catalog is required but may be of any JSON type; previous_default_model must be present even
    // when it is null.
    if (!request.contains("catalog") || !request.contains("previous_default_model") ||
        !(request["previous_default_model"].is_string() || request["previous_default_model"].is_null())) {
        std::fputs("codex-edit: \"catalog\" and \"previous_default_model\" (a string or null) are required\n", stderr);
        return kMalformed;
    }

    zt::Policy policy;
    // Only base_url, default_model and catalog come from the request; the other policy fields keep
    // their defaults.
    policy.schema = 1;
    policy.codex_base_url = request["base_url"].get<std::string>();
    policy.default_model = request["default_model"].get<std::string>();
    policy.catalog = request["catalog"];
    std::optional<zt::SavedState> previous;
    // A string gives a previous state that carries only that model; null leaves previous empty, so
    // nullptr is passed.
    if (request["previous_default_model"].is_string()) {
        previous.emplace();
        previous->policy.default_model = request["previous_default_model"].get<std::string>();
    }
    // Copied into locals that live until edit_codex_config returns.
    const std::string existing = request["existing"].get<std::string>();
    const std::string api_key = request["api_key"].get<std::string>();
    // base_url feeds both policy.codex_base_url and api_base_url.
    const std::string base_url = request["base_url"].get<std::string>();
    const std::string catalog_path = request["catalog_path"].get<std::string>();

    auto edited = zt::edit_codex_config(zt::CodexConfigInputs{
        .existing_text = existing,
        .api_key = api_key,
        .api_base_url = base_url,
        .policy = policy,
        .catalog_path = catalog_path,
        .previous = previous ? &*previous : nullptr,
    });
    if (!edited) {
        std::fprintf(stderr, "%s\n", edited.error().text.c_str());
        return kRefused;
    }
    write_stdout(*edited);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the command, is accepted; anything else is a usage error with exit 2.
    if (argc != 2)
        return usage();
    const std::string_view command = argv[1];
    // Checked before standard input is read, so an unknown command returns at once without waiting
    // for input.
    if (command != "decode" && command != "roundtrip" && command != "codex-edit")
        return usage();
    const std::optional<std::string> input = read_stdin();
    if (!input) {
        std::fputs("zt-toml: cannot read standard input\n", stderr);
        return kMalformed;
    }
    if (command == "codex-edit")
        return codex_edit(*input);
    return decode(*input, command == "roundtrip");
}
