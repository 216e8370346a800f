// Listing and restoring backup sets on real folders and SQLite files: the
// order of the list, a restore that puts back files and database rows and
// can itself be undone, refusals that change nothing, and failed restores
// that return to the state before them.
#include "sync/restore_backup.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/failing_files.hpp"
#include "sync_fixture.hpp"

namespace zt::sync {
namespace {

using namespace zt::testing;

constexpr std::int64_t kT0 = 1'765'000'000'000'000'000;
constexpr std::int64_t kSecond = 1'000'000'000;

std::string name_at(std::int64_t ns) { return std::to_string(ns); }

// A user's machine with a config.toml and CC Switch of their own, synced with
// key A at kT0 and key B at kT0 + 1 s.
struct History {
    Home home;
    Machine machine;
    WorldState before_syncs;
    WorldState after_a;
    WorldState after_b;

    explicit History(bool with_cc_switch = true) {
        write_text(home.paths.codex_config, kUserConfig);
        if (with_cc_switch)
            make_cc_switch_database(home.paths.database);
        before_syncs = world_state(home);
        sync_at(kT0, kKeyA);
        after_a = world_state(home);
        sync_at(kT0 + kSecond, kKeyB);
        after_b = world_state(home);
    }
    void sync_at(std::int64_t ns, const char* key) {
        machine.clock.set_system_time_ns(ns);
        EXPECT_EQ(message_of(machine.sync(home, key)), "(ok)");
    }
    Result<std::string> restore(const std::string& name, std::int64_t at, platform::FileSystem* files = nullptr) {
        machine.clock.set_system_time_ns(at);
        return restore_backup_set(files != nullptr ? *files : machine.disk, machine.clock, home.home, name);
    }
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        auto sets = list_backup_sets(machine.disk, home.home);
        EXPECT_TRUE(sets.has_value());
        if (sets)
            for (const auto& set : *sets)
                names.push_back(set.name + (set.made_by == BackupMadeBy::Sync ? " sync" : " restore"));
        return names;
    }
};

TEST(ListBackupSets, CompleteSetsNewestFirst) {
    History history;
    // What a crash leaves, what is not a set, and a set without its manifest.
    const fs::path root = history.home.paths.backup_root;
    fs::create_directories(root / name_at(kT0 + 5 * kSecond));
    write_text(root / name_at(kT0 + 5 * kSecond) / "zentrel-backup.json", "");
    write_text(root / name_at(kT0 + 6 * kSecond) / "0.bak", "x");
    fs::create_directories(root / "notes");
    fs::create_directories(root / "0012");
    EXPECT_EQ(history.listed(), (std::vector<std::string>{name_at(kT0 + kSecond) + " sync", name_at(kT0) + " sync"}));

    auto sets = list_backup_sets(history.machine.disk, history.home.home);
    ASSERT_TRUE(sets.has_value());
    EXPECT_EQ(sets->at(0).time_ns, kT0 + kSecond);

    Home empty;
    auto none = list_backup_sets(history.machine.disk, empty.home);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST(RestoreBackupSet, PutsFilesAndDatabaseBackAndCanBeUndone) {
    History history;
    // The set written by the first sync holds the state before any sync.
    auto undo = history.restore(name_at(kT0), kT0 + 2 * kSecond);
    ASSERT_EQ(message_of(undo), "(ok)");
    EXPECT_EQ(*undo, name_at(kT0 + 2 * kSecond));
    EXPECT_TRUE(same_world(world_state(history.home), history.before_syncs));
    // The files that did not exist then are gone; the user's own config.toml is back.
    EXPECT_FALSE(fs::exists(history.home.paths.settings));
    EXPECT_FALSE(fs::exists(history.home.paths.state));
    EXPECT_FALSE(fs::exists(history.home.paths.model_catalog));
    EXPECT_EQ(read_text(history.home.paths.codex_config), kUserConfig);
    EXPECT_EQ(integrity(history.home.paths.database), "ok");
    EXPECT_EQ(history.listed(), (std::vector<std::string>{name_at(kT0 + 2 * kSecond) + " restore",
                                                          name_at(kT0 + kSecond) + " sync", name_at(kT0) + " sync"}));

    // Restoring the set the restore wrote returns to the state before it.
    ASSERT_EQ(message_of(history.restore(*undo, kT0 + 3 * kSecond)), "(ok)");
    EXPECT_TRUE(same_world(world_state(history.home), history.after_b));
    // And the state after the first sync can be had as well.
    ASSERT_EQ(message_of(history.restore(name_at(kT0 + kSecond), kT0 + 4 * kSecond)), "(ok)");
    EXPECT_TRUE(same_world(world_state(history.home), history.after_a));
}

TEST(RestoreBackupSet, ASetWithoutDatabaseRemovesOnlyOurProvider) {
    // No CC Switch database before the first sync: its set holds none.
    History history(false);
    // CC Switch was used since: a provider of the user's own.
    sqlite_exec(history.home.paths.database,
                "INSERT INTO providers (id,app_type,name,settings_config) VALUES ('packy','codex','PackyCode','{}')");
    const WorldState present = world_state(history.home);

    ASSERT_EQ(message_of(history.restore(name_at(kT0), kT0 + 2 * kSecond)), "(ok)");
    const WorldState now = world_state(history.home);
    for (std::size_t i = 0; i < kPlannedFileCount; ++i)
        EXPECT_TRUE(same_bytes(now.files[i], history.before_syncs.files[i])) << i;
    EXPECT_EQ(sqlite_rows(history.home.paths.database, "SELECT id FROM providers ORDER BY id"),
              Json::parse(R"([{"id": "packy"}])"));

    // The restore's own set holds the database as it was, our row included.
    ASSERT_EQ(message_of(history.restore(name_at(kT0 + 2 * kSecond), kT0 + 3 * kSecond)), "(ok)");
    EXPECT_TRUE(same_world(world_state(history.home), present));
}

TEST(RestoreBackupSet, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::string set;
        std::function<void(const Home&)> spoil;
        std::string message;
    };
    const std::string t0 = name_at(kT0);
    const std::vector<Case> cases = {
        {"no such set", name_at(kT0 + 9 * kSecond), [](const Home&) {}, "找不到这个备份。"},
        {"a name that climbs out of the backup folder", "../zentrel-backups/" + t0, [](const Home&) {},
         "找不到这个备份。"},
        {"a name with a leading zero", "0" + t0, [](const Home&) {}, "找不到这个备份。"},
        {"a set cut short before its manifest",
         t0,
         [&](const Home& h) { write_text(h.paths.backup_root / t0 / "zentrel-backup.json", ""); },
         "这个备份不完整，无法恢复。"},
        {"a copy missing", name_at(kT0 + kSecond),
         [](const Home& h) { fs::remove(h.paths.backup_root / name_at(kT0 + kSecond) / "2.bak"); },
         "这个备份不完整，无法恢复。"},
        {"a database copy missing", t0,
         [&](const Home& h) { fs::remove(h.paths.backup_root / t0 / "cc-switch.db"); }, "这个备份不完整，无法恢复。"},
        {"a manifest naming a file that is not the sync's",
         t0,
         [&](const Home& h) {
             const fs::path manifest = h.paths.backup_root / t0 / "zentrel-backup.json";
             std::string text = read_text(manifest);
             const std::string settings = h.paths.settings.string();
             text.replace(text.find(settings), settings.size(), (h.home / ".bashrc").string());
             write_text(manifest, text);
         },
         "这个备份不完整，无法恢复。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        History history;
        c.spoil(history.home);
        const auto sets_before = tree(history.home.paths.backup_root);
        const WorldState before = world_state(history.home);
        EXPECT_EQ(message_of(history.restore(c.set, kT0 + 2 * kSecond)), c.message);
        EXPECT_TRUE(same_world(world_state(history.home), before));
        EXPECT_EQ(tree(history.home.paths.backup_root), sets_before);
    }
}

TEST(RestoreBackupSet, AFailedRestoreReturnsToThePresentState) {
    struct Case {
        const char* name;
        std::string set;
        std::function<void(const Home&, FailingFileSystem&)> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"settings.json cannot be replaced", name_at(kT0 + kSecond),
         [](const Home&, FailingFileSystem& files) {
             // Replacements: the undo set's 0.bak to 3.bak and manifest, then config.toml, the catalog, settings.json.
             files.fail_call(FileOp::Replace, 8, platform::ErrorKind::AccessDenied);
         },
         "无法替换配置文件，请关闭正在使用配置的软件。"},
        {"a file that did not exist then cannot be deleted", name_at(kT0),
         [](const Home&, FailingFileSystem& files) { files.fail_call(FileOp::RemoveFile, 1); },
         "无法删除备份时还不存在的配置文件。"},
        {"the set's database is damaged", name_at(kT0),
         [](const Home& h, FailingFileSystem&) {
             write_text(h.paths.backup_root / name_at(kT0) / "cc-switch.db", std::string(8192, 'x'));
         },
         "无法恢复 CC Switch 数据库。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        History history;
        platform::PosixFileSystem disk;
        FailingFileSystem files(disk);
        c.spoil(history.home, files);
        EXPECT_EQ(message_of(history.restore(c.set, kT0 + 2 * kSecond, &files)), c.message);
        EXPECT_TRUE(same_world(world_state(history.home), history.after_b));
        EXPECT_FALSE(has_temporary_files(history.home.home));
        // The undo set was written in full before anything changed.
        EXPECT_EQ(history.listed().front(), name_at(kT0 + 2 * kSecond) + " restore");
    }
}

}  // namespace
}  // namespace zt::sync
