// Prints the time of a first sync whose four files are about 8 MiB each (a
// config.toml of many tables, a large settings.json, and a catalog large
// enough that the catalog file and the state file come near the limit), next
// to the time of plainly writing and flushing the same four files, and the
// heap the sync takes at its peak. Figures from a build without sanitizers
// mean something; the dev build's are only a smoke run.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "counting_heap.hpp"
#include "platform/linux/clock_linux.hpp"
#include "platform/linux/files_linux.hpp"
#include "relay/policy.hpp"
#include "relay/saved_state.hpp"
#include "sync/config_paths.hpp"
#include "sync/config_sync.hpp"
#include "sync/guarded_files.hpp"

namespace {

namespace fs = std::filesystem;
using zt::Json;

constexpr const char* kService = "https://relay.example.test";
// A made-up key in the relay's format.
constexpr const char* kKey = "sk-bench-0000000000000000000000000000000000";
// What the sync may read of a file, less room for what the edit adds.
constexpr std::size_t kInputBudget = zt::sync::kMaxConfigFileBytes - 64 * 1024;
constexpr int kRuns = 5;

// A config.toml of MCP servers and profiles, each a table of its own.
std::string large_config_toml() {
    std::string text = "# generated for the sync benchmark\nmodel = \"o3\"\napproval_policy = \"on-request\"\n";
    for (int i = 0;; ++i) {
        char block[512];
        std::snprintf(block, sizeof block,
                      "\n[mcp_servers.server_%06d]\ncommand = \"npx\"\nargs = [\"-y\", \"@example/server-%06d\"]\n"
                      "env = { API_TOKEN = \"token-%06d\", LOG_LEVEL = \"info\" }\n"
                      "\n[profiles.profile_%06d]\nmodel = \"o3\"\nmodel_reasoning_effort = \"high\" # deep work\n",
                      i, i, i, i);
        if (text.size() + std::char_traits<char>::length(block) > kInputBudget)
            return text;
        text += block;
    }
}

// A settings.json with many remembered projects, written in the program's own form.
std::string large_settings_json() {
    auto settings_of = [](int projects) {
        Json settings = {{"language", "zh"}, {"codexConfigDir", ""}, {"currentProviderCodex", "openai-official"}};
        Json& recent = settings["recentProjects"] = Json::object();
        for (int k = 0; k < projects; ++k)
            recent["/home/user/projects/repository-" + std::to_string(k)] =
                Json{{"lastOpened", 1700000000 + k}, {"pinned", k % 7 == 0}, {"label", "项目 " + std::to_string(k)}};
        return *zt::sync::json_file_bytes(settings);
    };
    const std::size_t per_project = (settings_of(2000).size() - settings_of(1000).size()) / 1000;
    int projects = static_cast<int>((kInputBudget - settings_of(0).size()) / per_project);
    std::string bytes = settings_of(projects);
    while (bytes.size() > kInputBudget)
        bytes = settings_of(projects -= 100);
    return bytes;
}

Json model(int index) {
    char slug[32];
    std::snprintf(slug, sizeof slug, "gpt-5.%d-codex-%06d", index % 10, index);
    return Json{{"slug", slug},
                {"display_name", "GPT-5 Codex variant " + std::to_string(index)},
                {"description", "A coding model tuned for long agentic tasks in large repositories, with tool use."},
                {"context_window", 272000},
                {"default_reasoning_level", "medium"},
                {"supported_reasoning_levels",
                 Json::array({{{"effort", "low"}, {"description", "Fast answers"}},
                              {{"effort", "medium"}, {"description", "Balanced"}},
                              {{"effort", "high"}, {"description", "Deep reasoning"}}})},
                {"input_modalities", Json::array({"text", "image"})},
                {"supports_parallel_tool_calls", true},
                {"priority", index}};
}

// A policy whose catalog makes the state file (the larger of the two files
// that carry it) come just under the limit the next sync will read it with.
zt::Policy large_policy() {
    zt::Policy policy;
    policy.schema = 1;
    policy.service_url = kService;
    policy.codex_base_url = std::string(kService) + "/v1";
    policy.default_model = "gpt-5.0-codex-000000";
    policy.revision = std::string(64, 'b');
    policy.catalog = Json{{"models", Json::array({model(0)})}};
    const std::size_t one = zt::saved_state_bytes({std::string(64, '0'), policy})->size();
    policy.catalog["models"].push_back(model(1));
    const std::size_t per_model = zt::saved_state_bytes({std::string(64, '0'), policy})->size() - one;
    const std::size_t models = (kInputBudget - one) / per_model;
    for (std::size_t i = 2; i < models; ++i)
        policy.catalog["models"].push_back(model(static_cast<int>(i)));
    return policy;
}

void write_plain(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

fs::path fresh_folder(const char* what) {
    std::string pattern = (fs::temp_directory_path() / (std::string("zt-sync-bench-") + what + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Processor time this process has used, user and system together.
double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main() {
    const std::string config = large_config_toml();
    const std::string settings = large_settings_json();
    const zt::Policy policy = large_policy();

    zt::platform::PosixFileSystem files;
    zt::platform::SystemClock clock;
    std::vector<double> sync_ms, sync_cpu_ms, plain_ms;
    std::size_t peak_heap = 0;
    std::vector<std::size_t> written_sizes;
    std::uintmax_t database_size = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A home with the user's own config.toml and settings.json, nothing else.
        const fs::path home = fresh_folder("home");
        const auto paths = zt::sync::config_paths(home, home / ".codex");
        write_plain(paths.codex_config, config);
        write_plain(paths.settings, settings);

        zt::bench::mark_heap();
        const double cpu_start = cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        auto synced = zt::sync::sync_configuration(zt::sync::SyncServices{files, clock, kService}, home,
                                                   paths.codex_folder, kKey, policy);
        const auto end = std::chrono::steady_clock::now();
        if (!synced) {
            std::fprintf(stderr, "the sync failed: %s\n", synced.error().text.c_str());
            return 1;
        }
        peak_heap = std::max(peak_heap, zt::bench::heap_peak_since_mark());
        sync_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        sync_cpu_ms.push_back(cpu_ms() - cpu_start);

        // The same four files written plainly: create, write, flush each, then flush the folders.
        std::vector<std::string> outputs;
        for (const auto& path : {paths.codex_config, paths.model_catalog, paths.settings, paths.state}) {
            std::ifstream in(path, std::ios::binary);
            outputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        written_sizes.clear();
        for (const auto& bytes : outputs)
            written_sizes.push_back(bytes.size());
        database_size = fs::file_size(paths.database);
        const fs::path plain = fresh_folder("plain");
        const auto plain_start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            auto file = files.create_new_file(plain / ("file-" + std::to_string(i)), zt::platform::Privacy::OwnerOnly);
            if (!file || !(*file)->write_all(outputs[i]) || !(*file)->flush_to_disk()) {
                std::fprintf(stderr, "the plain write failed\n");
                return 1;
            }
        }
        (void)files.flush_folder(plain);
        const auto plain_end = std::chrono::steady_clock::now();
        plain_ms.push_back(std::chrono::duration<double, std::milli>(plain_end - plain_start).count());

        fs::remove_all(home);
        fs::remove_all(plain);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("inputs: config.toml %.2f MiB, settings.json %.2f MiB, catalog of %zu models\n", mib(config.size()),
                mib(settings.size()), policy.catalog["models"].size());
    std::printf("written: config.toml %.2f MiB, zentrel-models.json %.2f MiB, settings.json %.2f MiB,"
                " zentrel-state.json %.2f MiB, cc-switch.db %.2f MiB, plus the backup set\n",
                mib(written_sizes[0]), mib(written_sizes[1]), mib(written_sizes[2]), mib(written_sizes[3]),
                mib(static_cast<std::size_t>(database_size)));
    std::printf("first sync: median %.1f ms, fastest %.1f ms (%d runs)\n", median(sync_ms),
                *std::min_element(sync_ms.begin(), sync_ms.end()), kRuns);
    std::printf("processor time of the sync: median %.1f ms (the rest is waiting for the disk)\n",
                median(sync_cpu_ms));
    std::printf("plain write + flush of the same four files: median %.1f ms, fastest %.1f ms\n", median(plain_ms),
                *std::min_element(plain_ms.begin(), plain_ms.end()));
    std::printf("peak heap during the sync (operator new; SQLite's own malloc not counted): %.1f MiB\n",
                mib(peak_heap));
    std::printf("process peak resident set: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
