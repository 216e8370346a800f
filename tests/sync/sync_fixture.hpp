// What the tests of the sync transaction and of restoring a backup set share:
// a realistic policy, a home folder in a temporary folder, the state of the
// four files and of CC Switch's database as plain values to compare, and the
// database read through the sqlite3 program (only the database code itself
// includes SQLite's header).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "platform/linux/files_linux.hpp"
#include "relay/policy.hpp"
#include "support/fake_clock.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "sync/backup_set.hpp"
#include "sync/config_paths.hpp"
#include "sync/config_sync.hpp"

namespace zt::testing {

namespace fs = std::filesystem;

inline constexpr const char* kService = "https://relay.example.test";
// Made-up keys in the relay's format; no real key is ever used by a test.
inline constexpr const char* kKeyA = "sk-test-alpha-0000000000000000000000000000";
inline constexpr const char* kKeyB = "sk-test-bravo-1111111111111111111111111111";

// A catalog as the relay publishes it: two models with reasoning levels,
// modalities and instructions.
inline Policy realistic_policy(const std::string& default_model = "gpt-5.1-codex") {
    Policy policy;
    policy.schema = 1;
    policy.service_url = kService;
    policy.codex_base_url = std::string(kService) + "/v1";
    policy.default_model = default_model;
    policy.revision = std::string(64, 'c');
    policy.catalog = Json::parse(R"({"models": [
      {"slug": "gpt-5.1-codex", "display_name": "GPT-5.1 Codex", "context_window": 272000,
       "default_reasoning_level": "medium", "input_modalities": ["text", "image"],
       "supported_reasoning_levels": [{"effort": "low", "description": "快速"}, {"effort": "medium", "description": "均衡"},
                                      {"effort": "high", "description": "深入"}],
       "supports_parallel_tool_calls": true, "base_instructions": "You are Codex, a coding agent.\nBe brief.",
       "shell_type": "shell_command", "visibility": "list", "priority": 1},
      {"slug": "gpt-5.1-codex-mini", "display_name": "GPT-5.1 Codex Mini", "context_window": 128000,
       "default_reasoning_level": "low", "input_modalities": ["text"],
       "supported_reasoning_levels": [{"effort": "low", "description": "快速"}, {"effort": "medium", "description": "均衡"}],
       "supports_parallel_tool_calls": false, "visibility": "list", "priority": 2}
    ]})");
    return policy;
}

// A user's own config.toml: comments, a setting of theirs, another provider.
inline const std::string kUserConfig =
    "# my settings\n"
    "approval_policy = \"on-request\"\n"
    "model = \"o3\"\n"
    "\n"
    "[model_providers.other]\n"
    "name = \"Other\"\n"
    "base_url = \"https://other.example.test/v1\"\n";

// A home folder in a temporary folder, with the sync's paths in it.
struct Home {
    TempDir dir;
    fs::path home = dir.path();
    sync::ConfigPaths paths = sync::config_paths(home, home / ".codex");

    std::array<fs::path, sync::kPlannedFileCount> planned() const {
        return {paths.codex_config, paths.model_catalog, paths.settings, paths.state};
    }
};

// The bytes of a file, or no value when it is absent.
inline std::optional<std::string> file_bytes(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error)))
        return std::nullopt;
    return read_text(path);
}

// Compares bytes without printing them: they hold the test key and may be megabytes.
inline ::testing::AssertionResult same_bytes(const std::optional<std::string>& actual,
                                             const std::optional<std::string>& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    if (!actual || !expected)
        return ::testing::AssertionFailure() << (actual ? "present" : "absent") << ", expected "
                                             << (expected ? "present" : "absent");
    std::size_t at = 0;
    while (at < actual->size() && at < expected->size() && (*actual)[at] == (*expected)[at])
        ++at;
    return ::testing::AssertionFailure() << "differs at byte " << at << " (sizes " << actual->size() << " and "
                                         << expected->size() << ")";
}

// --- CC Switch's database through the sqlite3 program ---

// The rows a query answers, as JSON objects; throws when sqlite3 fails.
inline Json sqlite_rows(const fs::path& db, const std::string& sql) {
    ProgramRun run = run_program({"sqlite3", "-bail", "-batch", "-json", db.string(), sql});
    if (run.exit_code != 0)
        throw std::runtime_error("sqlite3 failed: " + run.err);
    if (run.out.find_first_not_of(" \r\n") == std::string::npos)
        return Json::array();
    return Json::parse(run.out);
}

inline void sqlite_exec(const fs::path& db, const std::string& sql) {
    ProgramRun run = run_program({"sqlite3", "-bail", "-batch", db.string(), sql});
    if (run.exit_code != 0)
        throw std::runtime_error("sqlite3 failed: " + run.err);
}

// The schema and every row of `providers`, or null when there is no database
// file. A file without tables (SQLite's empty database) is an empty object.
inline Json database_state(const fs::path& db) {
    if (!fs::exists(db))
        return nullptr;
    Json state = Json::object();
    bool has_providers = false;
    for (const Json& table : sqlite_rows(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
        state["tables"].push_back(table["name"]);
        has_providers = has_providers || table["name"] == "providers";
    }
    if (has_providers)
        state["providers"] = sqlite_rows(db, "SELECT * FROM providers ORDER BY app_type, id");
    return state;
}

inline std::string integrity(const fs::path& db) {
    Json rows = sqlite_rows(db, "PRAGMA integrity_check");
    return rows.empty() ? "" : rows[0]["integrity_check"].get<std::string>();
}

// The settings_config of our current Codex row, parsed; null when there is none.
inline Json our_provider_config(const fs::path& db) {
    if (!fs::exists(db))
        return nullptr;
    Json rows = sqlite_rows(db, "SELECT settings_config FROM providers WHERE id='zentrel-api-codex'"
                                " AND app_type='codex' AND is_current=1");
    return rows.empty() ? Json(nullptr) : Json::parse(rows[0]["settings_config"].get<std::string>());
}

// A database as CC Switch keeps it: its own Codex provider current, one for
// another application, and a proxy that routes nothing.
inline void make_cc_switch_database(const fs::path& db) {
    fs::create_directories(db.parent_path());
    sqlite_exec(db,
                "CREATE TABLE providers (id TEXT NOT NULL, app_type TEXT NOT NULL, name TEXT NOT NULL,"
                " settings_config TEXT NOT NULL, website_url TEXT, category TEXT, created_at INTEGER,"
                " sort_index INTEGER, notes TEXT, icon TEXT, icon_color TEXT, meta TEXT NOT NULL DEFAULT '{}',"
                " is_current BOOLEAN NOT NULL DEFAULT 0, in_failover_queue BOOLEAN NOT NULL DEFAULT 0,"
                " PRIMARY KEY(id,app_type));"
                "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
                "CREATE TABLE proxy_config (app_type TEXT PRIMARY KEY, proxy_enabled INTEGER NOT NULL DEFAULT 0,"
                " enabled INTEGER NOT NULL DEFAULT 0, live_takeover_active INTEGER NOT NULL DEFAULT 0);"
                "INSERT INTO proxy_config (app_type) VALUES ('claude'),('codex');"
                "INSERT INTO providers (id,app_type,name,settings_config,category,sort_index,is_current) VALUES"
                " ('openai-official','codex','OpenAI Official','{\"auth\":{}}','official',0,1),"
                " ('claude-official','claude','Claude Official','{}','official',0,1);"
                "INSERT INTO settings VALUES ('language','zh');");
}

// --- the whole state a sync may change ---

struct WorldState {
    std::array<std::optional<std::string>, sync::kPlannedFileCount> files;
    Json database;
};

inline WorldState world_state(const Home& home) {
    WorldState state;
    auto planned = home.planned();
    for (std::size_t i = 0; i < planned.size(); ++i)
        state.files[i] = file_bytes(planned[i]);
    state.database = database_state(home.paths.database);
    return state;
}

// The database counts as unchanged when it has the same tables and rows; a
// database file that SQLite created empty counts as no database.
inline bool same_database(const Json& actual, const Json& expected) {
    auto normal = [](const Json& state) { return state.is_object() && state.empty() ? Json(nullptr) : state; };
    return normal(actual) == normal(expected);
}

inline ::testing::AssertionResult same_world(const WorldState& actual, const WorldState& expected) {
    for (std::size_t i = 0; i < sync::kPlannedFileCount; ++i)
        if (auto same = same_bytes(actual.files[i], expected.files[i]); !same)
            return ::testing::AssertionFailure() << sync::planned_file_name(i) << ": " << same.message();
    if (!same_database(actual.database, expected.database))
        return ::testing::AssertionFailure() << "the database differs";
    return ::testing::AssertionSuccess();
}

// --- backup sets on disk ---

// The set folders under the backup folder, oldest first by their names as numbers.
inline std::vector<fs::path> backup_sets(const Home& home) {
    std::vector<fs::path> sets;
    if (!fs::exists(home.paths.backup_root))
        return sets;
    for (const auto& entry : fs::directory_iterator(home.paths.backup_root))
        sets.push_back(entry.path());
    std::sort(sets.begin(), sets.end(), [](const fs::path& a, const fs::path& b) {
        return std::stoll(a.filename().string()) < std::stoll(b.filename().string());
    });
    return sets;
}

inline std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every name under `folder`, at any depth, relative to it.
inline std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether any leftover temporary file (".tmp" and six letters) lies under `folder`.
inline bool has_temporary_files(const fs::path& folder) {
    for (const std::string& name : tree(folder))
        if (fs::path(name).filename().string().starts_with(".tmp"))
            return true;
    return false;
}

inline unsigned mode_of(const fs::path& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// --- running syncs ---

template <class T>
std::string message_of(const Result<T>& result) {
    return result ? std::string("(ok)") : result.error().text;
}

// One machine: the real disk (optionally behind a failing file system) and a clock.
struct Machine {
    platform::PosixFileSystem disk;
    FakeClock clock;

    Result<void> sync(const Home& home, const char* key, const Policy& policy = realistic_policy(),
                      platform::FileSystem* files = nullptr) {
        sync::SyncServices services{files != nullptr ? *files : disk, clock, kService};
        return sync::sync_configuration(services, home.home, home.paths.codex_folder, key, policy);
    }
};

enum class Start { EmptyHome, SyncedHome };

// A home at the start of a scenario, kept aside once so that every run
// starts from the very same files: empty, or synced once with key A over the
// user's config.toml and CC Switch's own database.
class StartingPoint {
public:
    StartingPoint(const Home& home, Start start) : m_home(home) {
        if (start == Start::SyncedHome) {
            write_text(home.paths.codex_config, kUserConfig);
            make_cc_switch_database(home.paths.database);
            Machine machine;
            machine.clock.set_system_time_ns(1'600'000'000'000'000'000);
            EXPECT_EQ(message_of(machine.sync(home, kKeyA)), "(ok)");
        }
        fs::copy(home.home, m_saved.path(), fs::copy_options::recursive);
    }

    // Puts the home back to the starting point.
    void restore() const {
        for (const auto& entry : fs::directory_iterator(m_home.home))
            fs::remove_all(entry.path());
        fs::copy(m_saved.path(), m_home.home, fs::copy_options::recursive);
    }

private:
    const Home& m_home;
    TempDir m_saved;
};

}  // namespace zt::testing
