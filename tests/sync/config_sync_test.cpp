// The sync transaction on real temporary folders and real SQLite files: what a
// first, a repeated and a changed sync leave behind, every refusal, a failed
// replacement and a failed restore, backup set names, and every mutating file
// call failed in turn.
#include "sync/config_sync.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/files_linux.hpp"
#include "relay/model_catalog.hpp"
#include "relay/saved_state.hpp"
#include "support/failing_files.hpp"
#include "support/fake_clock.hpp"
#include "sync_fixture.hpp"

namespace zt::sync {
namespace {

using namespace zt::testing;
using platform::ErrorKind;

constexpr const char* kRestoreMessage = "配置未完成，部分旧文件未能自动恢复；原文件已保存在 .cc-switch/zentrel-backups。";
constexpr std::int64_t kSecond = 1'000'000'000;

bool contains(const std::optional<std::string>& text, const std::string& part) {
    return text && text->find(part) != std::string::npos;
}

// What a complete sync with `key` and the realistic policy writes, besides config.toml.
std::string expected_state_bytes(const char* key) {
    return *saved_state_bytes(SavedState{fingerprint_key(key), realistic_policy()});
}

// The files of a set as "name" → bytes.
std::map<std::string, std::string> set_files(const fs::path& set) {
    std::map<std::string, std::string> files;
    for (const std::string& name : folder_names(set))
        files[name] = read_text(set / name);
    return files;
}

std::optional<BackupManifest> manifest_of(const fs::path& set) {
    return backup_manifest_from_bytes(read_text(set / "zentrel-backup.json"));
}

// --- what a sync leaves behind -----------------------------------------------

TEST(SyncConfiguration, FirstSyncOnAnEmptyHomeWritesEverythingAndAnEmptyBackupSet) {
    Home home;
    Machine machine;
    ASSERT_EQ(message_of(machine.sync(home, kKeyA)), "(ok)");

    const WorldState after = world_state(home);
    // config.toml points Codex at the relay with the key and the catalog beside it.
    const auto& config = after.files[0];
    EXPECT_TRUE(contains(config, "model = \"gpt-5.1-codex\"\n"));
    EXPECT_TRUE(contains(config, "model_provider = \"custom\"\n"));
    EXPECT_TRUE(contains(config, "model_catalog_json = \"" + home.paths.model_catalog.string() + "\"\n"));
    EXPECT_TRUE(contains(config, "base_url = \"https://relay.example.test/v1\"\n"));
    EXPECT_TRUE(contains(config, std::string("experimental_bearer_token = \"") + kKeyA + "\"\n"));
    EXPECT_TRUE(same_bytes(after.files[1], model_catalog_file_bytes(realistic_policy().catalog)));
    EXPECT_TRUE(same_bytes(after.files[2], std::string("{\n  \"currentProviderCodex\": \"zentrel-api-codex\",\n"
                                                       "  \"preserveCodexOfficialAuthOnSwitch\": true\n}")));
    EXPECT_TRUE(same_bytes(after.files[3], expected_state_bytes(kKeyA)));

    // The database holds exactly our row, current, carrying the same config text.
    ASSERT_TRUE(after.database.is_object());
    EXPECT_EQ(after.database["tables"], Json::array({"providers", "settings"}));
    ASSERT_EQ(after.database["providers"].size(), 1u);
    const Json& row = after.database["providers"][0];
    EXPECT_EQ(row["id"], "zentrel-api-codex");
    EXPECT_EQ(row["app_type"], "codex");
    EXPECT_EQ(row["name"], "Zentrel");
    EXPECT_EQ(row["website_url"], kService);
    EXPECT_EQ(row["category"], "custom");
    EXPECT_EQ(row["is_current"], 1);
    const Json settings_config = Json::parse(row["settings_config"].get<std::string>());
    EXPECT_TRUE(settings_config["auth"]["OPENAI_API_KEY"] == kKeyA);
    EXPECT_TRUE(settings_config["config"] == *config);
    EXPECT_EQ(settings_config["modelCatalog"], modelCatalog(realistic_policy().catalog));

    // One backup set, named by the clock, holding nothing but its manifest.
    const auto sets = backup_sets(home);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].filename(), "1700000000000000000");
    EXPECT_EQ(folder_names(sets[0]), std::vector<std::string>{"zentrel-backup.json"});
    auto manifest = manifest_of(sets[0]);
    ASSERT_TRUE(manifest);
    EXPECT_FALSE(manifest->database);
    EXPECT_EQ(manifest->made_by, BackupMadeBy::Sync);
    for (std::size_t i = 0; i < kPlannedFileCount; ++i) {
        EXPECT_EQ(manifest->files[i].path, home.planned()[i]);
        EXPECT_FALSE(manifest->files[i].existed);
    }

    // What holds the key is the owner's only; so are the backup folders.
    EXPECT_EQ(mode_of(home.paths.codex_config), 0600u);
    EXPECT_EQ(mode_of(home.paths.state), 0600u);
    EXPECT_EQ(mode_of(home.paths.database), 0600u);
    EXPECT_EQ(mode_of(home.paths.backup_root), 0700u);
    EXPECT_EQ(mode_of(sets[0]), 0700u);
    EXPECT_EQ(mode_of(sets[0] / "zentrel-backup.json"), 0600u);
    EXPECT_FALSE(has_temporary_files(home.home));
}

TEST(SyncConfiguration, ASecondIdenticalSyncTouchesNothing) {
    Home home;
    Machine machine;
    ASSERT_EQ(message_of(machine.sync(home, kKeyA)), "(ok)");
    auto stamp = [](const fs::path& path) {
        struct stat st{};
        ::stat(path.c_str(), &st);
        return std::make_tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size);
    };
    const auto planned = home.planned();
    std::vector<fs::path> watched(planned.begin(), planned.end());
    watched.push_back(home.paths.database);
    std::vector<decltype(stamp(watched[0]))> before;
    for (const auto& path : watched)
        before.push_back(stamp(path));

    machine.clock.set_system_time_ns(1'700'000'000'000'000'000 + 60 * kSecond);
    ASSERT_EQ(message_of(machine.sync(home, kKeyA)), "(ok)");
    for (std::size_t i = 0; i < watched.size(); ++i)
        EXPECT_EQ(stamp(watched[i]), before[i]) << watched[i];
    EXPECT_EQ(backup_sets(home).size(), 1u);
}

TEST(SyncConfiguration, ANewKeyRunsAFullSyncWithEveryOldFileInTheBackupSet) {
    Home home;
    Machine machine;
    write_text(home.paths.codex_config, kUserConfig);
    make_cc_switch_database(home.paths.database);
    ASSERT_EQ(message_of(machine.sync(home, kKeyA)), "(ok)");
    const WorldState old = world_state(home);

    machine.clock.set_system_time_ns(1'700'000'000'000'000'000 + 60 * kSecond);
    ASSERT_EQ(message_of(machine.sync(home, kKeyB)), "(ok)");
    const WorldState now = world_state(home);
    EXPECT_TRUE(same_bytes(now.files[3], expected_state_bytes(kKeyB)));
    EXPECT_TRUE(our_provider_config(home.paths.database)["auth"]["OPENAI_API_KEY"] == kKeyB);
    // The user's own lines stay in config.toml.
    EXPECT_TRUE(contains(now.files[0], "# my settings\napproval_policy = \"on-request\"\n"));
    EXPECT_TRUE(contains(now.files[0], "[model_providers.other]\n"));

    const auto sets = backup_sets(home);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1].filename(), "1700000060000000000");
    const auto copies = set_files(sets[1]);
    EXPECT_EQ(folder_names(sets[1]),
              (std::vector<std::string>{"0.bak", "1.bak", "2.bak", "3.bak", "cc-switch.db", "zentrel-backup.json"}));
    for (std::size_t i = 0; i < kPlannedFileCount; ++i)
        EXPECT_TRUE(same_bytes(copies.at(backup_copy_name(i)), old.files[i])) << i;
    EXPECT_TRUE(same_database(database_state(sets[1] / "cc-switch.db"), old.database));
    auto manifest = manifest_of(sets[1]);
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->database);
    for (const auto& entry : manifest->files)
        EXPECT_TRUE(entry.existed);
    for (const char* name : {"0.bak", "1.bak", "2.bak", "3.bak", "cc-switch.db"})
        EXPECT_EQ(mode_of(sets[1] / name), 0600u) << name;
    // The other providers stay, no longer current.
    Json others = sqlite_rows(home.paths.database, "SELECT id, app_type, is_current FROM providers"
                                                   " WHERE id != 'zentrel-api-codex' ORDER BY id");
    EXPECT_EQ(others, Json::parse(R"([{"id": "claude-official", "app_type": "claude", "is_current": 1},
                                      {"id": "openai-official", "app_type": "codex", "is_current": 0}])"));
}

TEST(SyncConfiguration, AMigratedCcSwitchKeepsItsOlderConfigJsonAndSyncs) {
    Home home;
    Machine machine;
    write_text(home.paths.legacy_config, "{\"providers\": {}}");
    make_cc_switch_database(home.paths.database);
    ASSERT_EQ(message_of(machine.sync(home, kKeyA)), "(ok)");
    EXPECT_EQ(read_text(home.paths.legacy_config), "{\"providers\": {}}");
}

TEST(SyncConfiguration, AnEmptyDatabaseFileUnderUpToDateFilesIsFilledIn) {
    // What a first sync leaves when it is killed between its last file and its commit.
    Home home;
    Machine machine;
    ASSERT_EQ(message_of(machine.sync(home, kKeyA)), "(ok)");
    fs::resize_file(home.paths.database, 0);
    machine.clock.set_system_time_ns(1'700'000'000'000'000'000 + 60 * kSecond);
    ASSERT_EQ(message_of(machine.sync(home, kKeyA)), "(ok)");
    EXPECT_TRUE(our_provider_config(home.paths.database)["auth"]["OPENAI_API_KEY"] == kKeyA);
}

// --- refusals: nothing written, nothing backed up ------------------------------

struct Refusal {
    const char* name;
    std::function<void(const Home&)> prepare;
    std::string message;
    // Names the sync may leave that were not there: the CC Switch folder and
    // the empty database SQLite makes when it opens a file that was not there.
    std::set<std::string> may_appear;
    std::function<void(Policy&)> change_policy = [](Policy&) {};
    std::optional<std::int64_t> clock_ns = 1'700'000'000'000'000'000;
};

const std::set<std::string> kDatabaseMayAppear = {".cc-switch", ".cc-switch/cc-switch.db"};

TEST(SyncConfiguration, RefusalsChangeNothing) {
    const std::vector<Refusal> cases = {
        {"a policy failing validation", [](const Home&) {}, "中转站的默认模型不在可用模型列表中。", {},
         [](Policy& p) { p.default_model = "gpt-4.1"; }},
        {"CC Switch has never migrated its config.json",
         [](const Home& h) { write_text(h.paths.legacy_config, "{\"providers\": {}}"); },
         "请先打开一次 CC Switch 完成旧配置的迁移，退出后再重新启动。", {}},
        {"the CC Switch folder is a symbolic link",
         [](const Home& h) {
             fs::create_directories(h.home / "elsewhere");
             fs::create_directory_symlink(h.home / "elsewhere", h.paths.cc_switch_folder);
         },
         "配置路径包含链接，请使用普通本地目录。", {}},
        {"the Codex folder is a symbolic link",
         [](const Home& h) {
             write_text(h.home / "real-codex" / "config.toml", kUserConfig);
             fs::create_directory_symlink(h.home / "real-codex", h.paths.codex_folder);
         },
         "配置路径包含链接，请使用普通本地目录。", kDatabaseMayAppear},
        {"config.toml in a legacy code page",
         [](const Home& h) { write_text(h.paths.codex_config, "# \xc4\xe3\xba\xc3\nmodel = \"o3\"\n"); },
         "Codex 配置必须使用 UTF-8 编码。", kDatabaseMayAppear},
        {"config.toml selects a profile",
         [](const Home& h) { write_text(h.paths.codex_config, "profile = \"work\"\n"); },
         "Codex 当前启用了自定义 profile，请先取消该 profile 再应用 ZT 配置。", kDatabaseMayAppear},
        {"a damaged state file",
         [](const Home& h) { write_text(h.paths.state, "{\"key_fingerprint\": \"ab"); },
         "ZT 设置记录损坏，请重新保存 API Key。", kDatabaseMayAppear},
        {"a damaged settings.json", [](const Home& h) { write_text(h.paths.settings, "{\"language\": "); },
         "已有 JSON 配置损坏，请先修复。", kDatabaseMayAppear},
        {"CC Switch routes Codex through its proxy",
         [](const Home& h) {
             make_cc_switch_database(h.paths.database);
             sqlite_exec(h.paths.database, "UPDATE proxy_config SET enabled=1 WHERE app_type='codex'");
         },
         "请先关闭 CC Switch 的 Codex 路由接管，再保存 ZT 设置。", {}},
        {"a clock before 1970", [](const Home& h) { write_text(h.paths.codex_config, kUserConfig); },
         "系统时间异常。", kDatabaseMayAppear, [](Policy&) {}, std::nullopt},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        Machine machine;
        c.prepare(home);
        machine.clock.set_system_time_ns(c.clock_ns);
        Policy policy = realistic_policy();
        c.change_policy(policy);
        const WorldState before = world_state(home);
        const auto tree_before = tree(home.home);

        EXPECT_EQ(message_of(machine.sync(home, kKeyA, policy)), c.message);

        EXPECT_TRUE(same_world(world_state(home), before));
        EXPECT_FALSE(fs::exists(home.paths.backup_root));
        std::set<std::string> appeared;
        for (const auto& name : tree(home.home))
            if (std::find(tree_before.begin(), tree_before.end(), name) == tree_before.end())
                appeared.insert(name);
        EXPECT_TRUE(std::includes(c.may_appear.begin(), c.may_appear.end(), appeared.begin(), appeared.end()))
            << "something new under the home folder";
    }
}

// --- a failed replacement, a failed restore --------------------------------------

// A home after one sync with key A over the user's config.toml and CC Switch's
// own database, and the state it is in.
struct SyncedHome {
    Home home;
    Machine machine;
    WorldState old;

    SyncedHome() {
        write_text(home.paths.codex_config, kUserConfig);
        make_cc_switch_database(home.paths.database);
        EXPECT_EQ(message_of(machine.sync(home, kKeyA)), "(ok)");
        machine.clock.set_system_time_ns(1'700'000'000'000'000'000 + 60 * kSecond);
        old = world_state(home);
    }
};

TEST(SyncConfiguration, AFailedReplacementPutsEverythingBack) {
    struct Case {
        const char* name;
        bool and_later;  // every later replacement fails too: then the restore cannot finish
        std::string message;
    };
    for (const Case& c : {Case{"settings.json refused once", false, "无法替换配置文件，请关闭正在使用配置的软件。"},
                          Case{"every replacement from settings.json on refused", true, kRestoreMessage}}) {
        SCOPED_TRACE(c.name);
        SyncedHome synced;
        platform::PosixFileSystem disk;
        FailingFileSystem files(disk);
        // Replacements: 0.bak to 3.bak, the manifest, config.toml, the catalog, then settings.json.
        files.fail_call(FileOp::Replace, 8, ErrorKind::AccessDenied, c.and_later);
        EXPECT_EQ(message_of(synced.machine.sync(synced.home, kKeyB, realistic_policy(), &files)), c.message);
        ASSERT_TRUE(files.injected());
        ASSERT_EQ(files.paths_of(FileOp::Replace).at(7), synced.home.paths.settings);

        // CC Switch keeps its current provider either way: the row was rolled back.
        EXPECT_TRUE(same_database(database_state(synced.home.paths.database), synced.old.database));
        const WorldState after = world_state(synced.home);
        const auto sets = backup_sets(synced.home);
        ASSERT_EQ(sets.size(), 2u);
        const auto copies = set_files(sets[1]);
        for (std::size_t i = 0; i < kPlannedFileCount; ++i)
            EXPECT_TRUE(same_bytes(copies.at(backup_copy_name(i)), synced.old.files[i])) << i;
        EXPECT_TRUE(manifest_of(sets[1]).has_value());
        if (!c.and_later) {
            EXPECT_TRUE(same_world(after, synced.old));
        } else {
            // config.toml and the catalog could not be put back; the state file was never replaced.
            EXPECT_FALSE(same_bytes(after.files[0], synced.old.files[0]));
            EXPECT_TRUE(same_bytes(after.files[3], synced.old.files[3]));
        }
        EXPECT_FALSE(has_temporary_files(synced.home.home));
    }
}

TEST(SyncConfiguration, AFailureAfterCreatingAFileDeletesItAgain) {
    Home home;
    Machine machine;
    make_cc_switch_database(home.paths.database);
    const WorldState before = world_state(home);
    platform::PosixFileSystem disk;
    FailingFileSystem files(disk);
    // Replacements: the manifest, config.toml, the catalog, settings.json, then the state file.
    files.fail_call(FileOp::Replace, 5);
    EXPECT_EQ(message_of(machine.sync(home, kKeyA, realistic_policy(), &files)),
              "无法替换配置文件，请关闭正在使用配置的软件。");
    ASSERT_EQ(files.paths_of(FileOp::Replace).at(4), home.paths.state);
    EXPECT_TRUE(same_world(world_state(home), before));
    EXPECT_FALSE(fs::exists(home.paths.codex_config));
    EXPECT_FALSE(fs::exists(home.paths.settings));
}

// --- backup set names ---------------------------------------------------------

TEST(SyncConfiguration, BackupSetNamesSortByTimeAndAreNeverReused) {
    Home home;
    Machine machine;
    const std::int64_t t0 = 1'765'000'000'123'456'700;
    const std::vector<std::int64_t> clock_readings = {t0, t0 + kSecond, t0 + kSecond};
    std::vector<std::string> names;
    const char* keys[] = {kKeyA, kKeyB, kKeyA};
    for (std::size_t i = 0; i < clock_readings.size(); ++i) {
        machine.clock.set_system_time_ns(clock_readings[i]);
        ASSERT_EQ(message_of(machine.sync(home, keys[i])), "(ok)");
    }
    for (const auto& set : backup_sets(home))
        names.push_back(set.filename().string());
    // The third sync read the same nanosecond as the second and took the next one.
    EXPECT_EQ(names, (std::vector<std::string>{"1765000000123456700", "1765000001123456700", "1765000001123456701"}));
    // Each set is whole, and the third holds the second's result.
    const auto sets = backup_sets(home);
    EXPECT_TRUE(same_bytes(read_text(sets[2] / "3.bak"), expected_state_bytes(kKeyB)));
}

// --- every mutating call failed in turn -----------------------------------------

// Whether the newest complete backup set holds every old byte and, when there
// was a database, its old rows.
::testing::AssertionResult newest_set_holds(const Home& home, const WorldState& old) {
    const auto sets = backup_sets(home);
    if (sets.empty())
        return ::testing::AssertionFailure() << "no backup set";
    const fs::path& set = sets.back();
    if (!manifest_of(set))
        return ::testing::AssertionFailure() << "the newest set has no manifest";
    for (std::size_t i = 0; i < kPlannedFileCount; ++i)
        if (old.files[i] && !same_bytes(file_bytes(set / backup_copy_name(i)), old.files[i]))
            return ::testing::AssertionFailure() << backup_copy_name(i) << " lacks the old bytes";
    if (!old.database.is_null() && !same_database(database_state(set / "cc-switch.db"), old.database))
        return ::testing::AssertionFailure() << "the set's database differs from the old one";
    return ::testing::AssertionSuccess();
}

class FaultInjection : public ::testing::TestWithParam<Start> {};

TEST_P(FaultInjection, EveryFailedCallLeavesAllNewAllOldOrAWholeBackup) {
    Home home;
    const StartingPoint start(home, GetParam());
    // The outcome without failures, in this very home (config.toml names the catalog by its full path).
    {
        Machine machine;
        ASSERT_EQ(message_of(machine.sync(home, kKeyB)), "(ok)");
    }
    const WorldState all_new = world_state(home);
    start.restore();
    const WorldState old = world_state(home);

    // One failure at a time: the N-th mutating call, for every N the sync reaches.
    for (int n = 1;; ++n) {
        SCOPED_TRACE("mutating call " + std::to_string(n));
        start.restore();
        platform::PosixFileSystem disk;
        FailingFileSystem files(disk);
        files.fail_mutating_call(n);
        Machine machine;
        const auto result = machine.sync(home, kKeyB, realistic_policy(), &files);
        if (!files.injected()) {
            EXPECT_EQ(message_of(result), "(ok)");
            break;
        }
        const WorldState now = world_state(home);
        if (result)
            EXPECT_TRUE(same_world(now, all_new));
        else if (result.error().text == kRestoreMessage)
            EXPECT_TRUE(newest_set_holds(home, old));
        else
            EXPECT_TRUE(same_world(now, old)) << result.error().text;
        EXPECT_FALSE(has_temporary_files(home.home));
    }

    // A failure that stays: from the N-th call of one kind on, every such call
    // fails, as on a disk that turned read-only. The restore may then fail too.
    for (FileOp op : {FileOp::CreateNewFile, FileOp::WriteAll, FileOp::FlushToDisk, FileOp::Replace}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE("call " + std::to_string(n) + " of kind " + std::to_string(static_cast<int>(op)) + " on");
            start.restore();
            platform::PosixFileSystem disk;
            FailingFileSystem files(disk);
            files.fail_call(op, n, ErrorKind::Io, true);
            Machine machine;
            const auto result = machine.sync(home, kKeyB, realistic_policy(), &files);
            if (!files.injected())
                break;
            ASSERT_FALSE(result.has_value());
            if (result.error().text == kRestoreMessage) {
                EXPECT_TRUE(newest_set_holds(home, old));
                EXPECT_TRUE(same_database(database_state(home.paths.database), old.database));
            } else {
                EXPECT_TRUE(same_world(world_state(home), old)) << result.error().text;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sync, FaultInjection, ::testing::Values(Start::EmptyHome, Start::SyncedHome),
                         [](const auto& param_info) { return param_info.param == Start::EmptyHome ? "FirstSync" : "OverOldFiles"; });

}  // namespace
}  // namespace zt::sync
