// CC Switch's database against real SQLite files: the takeover check, the
// provider row, the backup, the transaction and what a lock held by another
// connection does to each step. Fixtures are made and inspected through a
// connection of the test's own.
#include "sync/cc_switch_db.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/linux/files_linux.hpp"
#include "support/temp_dir.hpp"

namespace zt::sync {
namespace {

namespace fs = std::filesystem;
using zt::testing::TempDir;

// Passed as the website to stage_provider; the provider-row tests expect it back verbatim in
// website_url.
constexpr const char* kWebsite = "https://api.zentrel.ai";
// One line of JSON that tests compare byte for byte with what read_current_provider_config
// returns, so any edit must keep the exact same text on both sides.
constexpr const char* kSettings = R"({"auth":{"OPENAI_API_KEY":"sk-test-0123"},"config":"model = \"gpt-5\"\n","modelCatalog":{"models":[]}})";

// The two tables as CC Switch creates them.
constexpr const char* kCcSwitchTables =
    "CREATE TABLE providers (id TEXT NOT NULL, app_type TEXT NOT NULL, name TEXT NOT NULL,"
    " settings_config TEXT NOT NULL, website_url TEXT, category TEXT, created_at INTEGER, sort_index INTEGER,"
    " notes TEXT, icon TEXT, icon_color TEXT, meta TEXT NOT NULL DEFAULT '{}',"
    " is_current BOOLEAN NOT NULL DEFAULT 0, in_failover_queue BOOLEAN NOT NULL DEFAULT 0,"
    " PRIMARY KEY(id,app_type));"
    "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);";

// A database a user of CC Switch might have: providers of several apps, one
// of them current for Codex, and a proxy that routes nothing.
const std::string kUsedDatabase = std::string(kCcSwitchTables) +
    "INSERT INTO providers (id,app_type,name,settings_config,website_url,category,created_at,sort_index,is_current)"
    " VALUES ('openai-official','codex','OpenAI Official','{\"auth\":{}}','https://openai.com','official',1700000000,0,1),"
    " ('packy','codex','PackyCode','{}',NULL,'third_party',1700000001,1,0),"
    " ('aihubmix','codex','AiHubMix','{}',NULL,'aggregator',1700000002,2,0),"
    " ('claude-official','claude','Claude Official','{}',NULL,'official',1700000003,0,1),"
    " ('zentrel-api-codex','claude','Zentrel for Claude','{\"env\":{}}',NULL,'custom',1700000004,1,1);"
    "INSERT INTO settings VALUES ('language','zh');";

// The shape of proxy_config in current CC Switch: a row per application,
// `enabled` as the routing switch.
constexpr const char* kCurrentProxyConfig =
    "CREATE TABLE proxy_config (app_type TEXT PRIMARY KEY, proxy_enabled INTEGER NOT NULL DEFAULT 0,"
    " listen_address TEXT NOT NULL DEFAULT '127.0.0.1', listen_port INTEGER NOT NULL DEFAULT 15721,"
    " enable_logging INTEGER NOT NULL DEFAULT 1, enabled INTEGER NOT NULL DEFAULT 0,"
    " live_takeover_active INTEGER NOT NULL DEFAULT 0, updated_at TEXT);"
    "INSERT INTO proxy_config (app_type) VALUES ('claude'),('codex'),('gemini'),('grokbuild');";

// The test's own connection to a database file.
class TestDb {
public:
    // Opens read-write and creates the file if absent, so make_database on a fresh path yields a
    // new database; a failed open throws rather than leaving m_db null.
    explicit TestDb(const fs::path& path) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the test's connection");
    }
    ~TestDb() { sqlite3_close(m_db); }
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    // Runs any number of semicolon-separated statements; a failure is a non-fatal expectation, so
    // the test goes on, and the error text is freed whether or not SQLite set it.
    void exec(const std::string& sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << sql << "\n" << (error != nullptr ? error : "");
        sqlite3_free(error);
    }

    // Each row as its cells joined by "|": NULL as "NULL", a blob by size and hash.
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << "\n" << sqlite3_errmsg(m_db);
            return out;
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i > 0)
                    row += '|';
                // Taking each cell's bytes together with sqlite3_column_bytes keeps text with
                // embedded NUL bytes whole; numbers come out as their text, e.g. integer 1 as "1",
                // and a NULL gives a null pointer, hence the empty fallback.
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
                const std::string cell(bytes != nullptr ? bytes : "",
                                       static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
                switch (sqlite3_column_type(statement, i)) {
                case SQLITE_NULL: row += "NULL"; break;
                case SQLITE_BLOB:
                    // A blob is printed as size and std::hash, so tables of random blobs compare
                    // between two snapshots without dumping bytes; the hash only has to agree
                    // within one run, and both sides come from the same test.
                    row += "blob(" + std::to_string(cell.size()) + "," +
                           std::to_string(std::hash<std::string>{}(cell)) + ")";
                    break;
                default: row += cell; break;
                }
            }
            out.push_back(row);
        }
        // A step that ends in an error such as a lock or a non-database file is recorded as a
        // failure, but the rows read before it are still returned.
        EXPECT_EQ(rc, SQLITE_DONE) << sql << "\n" << sqlite3_errmsg(m_db);
        sqlite3_finalize(statement);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// The schema and every row of every table, to compare a database with itself.
std::vector<std::string> snapshot(const fs::path& path) {
    // Uses a connection of its own, so it sees only committed data; schema rows come first, then
    // every row prefixed with its table's name.
    TestDb db(path);
    std::vector<std::string> out = db.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    // A virtual table's rows belong to its module, which may not be loaded here.
    for (const std::string& table : db.rows("SELECT name FROM sqlite_master WHERE type='table'"
                                            " AND sql NOT LIKE 'CREATE VIRTUAL TABLE%' ORDER BY name"))
        for (const std::string& row : db.rows("SELECT * FROM \"" + table + "\" ORDER BY rowid"))
            out.push_back(table + ": " + row);
    return out;
}

// The connection closes when db leaves scope, before the code under test opens the file.
void make_database(const fs::path& path, const std::string& sql) {
    TestDb db(path);
    db.exec(sql);
}

// A fresh folder for "cc-switch.db", made from the fixture's statements unless
// there are none (then there is no file yet), and the file system we open it through.
struct Rig {
    // Members initialize in declaration order, so dir exists and path is set before the body runs
    // make_database; an empty fixture leaves no file at all.
    explicit Rig(const std::string& fixture = {}) {
        if (!fixture.empty())
            make_database(path, fixture);
    }
    // Each call opens a new connection to the same path.
    Result<CcSwitchDatabase> open() { return CcSwitchDatabase::open(files, path); }

    TempDir dir;
    fs::path path = dir / "cc-switch.db";
    platform::PosixFileSystem files;
};

// Masks to the nine permission bits so other bits never enter the comparison; a file with mode
// 0600 compares equal to kOwnerOnly.
fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

// 0600: read and write for the owner, nothing for group or others.
constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// A success maps to a placeholder, so an expected failure that unexpectedly succeeds shows up as a
// mismatched string instead of calling error() on a success.
std::string message_of(const Result<void>& result) { return result.has_value() ? "(no message)" : result.error().text; }

// ---------------------------------------------------------------------------
// The takeover check

struct TakeoverCase {
    const char* name;
    std::string fixture;
    const char* message;  // nullptr: the check passes
};

// Each case builds its own file; a "codex" row with proxy_enabled, live_takeover_active or enabled
// set to 1 refuses, 0 passes, a NULL, text or real value gives the version message, and a missing
// table or missing "codex" row passes.
TEST(CcSwitchTakeover, RefusesOnlyWhileCcSwitchRoutesCodex) {
    // The three narrow shapes each add one flag column, so every flag is tested alone against
    // proxy_enabled.
    const std::string older = "CREATE TABLE proxy_config (app_type TEXT PRIMARY KEY, proxy_enabled INTEGER);";
    const std::string with_live =
        "CREATE TABLE proxy_config (app_type TEXT PRIMARY KEY, proxy_enabled INTEGER, live_takeover_active INTEGER);";
    const std::string with_enabled =
        "CREATE TABLE proxy_config (app_type TEXT PRIMARY KEY, proxy_enabled INTEGER, enabled INTEGER);";
    const std::string current = kCurrentProxyConfig;
    // Both expected texts must match the code under test character for character.
    const char* takeover = "请先关闭 CC Switch 的 Codex 路由接管，再保存 ZT 设置。";
    const char* version = "CC Switch 数据库版本不兼容。";

    // The last case writes a virtual-table entry straight into sqlite_master through
    // writable_schema, so the table is listed but reading its columns fails.
    const std::vector<TakeoverCase> cases = {
        {"no proxy_config table", kCcSwitchTables, nullptr},
        {"proxy_config without a codex row", older + "INSERT INTO proxy_config VALUES ('claude',1);", nullptr},
        {"proxy_enabled 1", older + "INSERT INTO proxy_config VALUES ('codex',1);", takeover},
        {"proxy_enabled 0", older + "INSERT INTO proxy_config VALUES ('codex',0);", nullptr},
        {"proxy_enabled NULL", older + "INSERT INTO proxy_config VALUES ('codex',NULL);", version},
        {"proxy_enabled as text", older + "INSERT INTO proxy_config VALUES ('codex','on');", version},
        {"proxy_enabled as a real", older + "INSERT INTO proxy_config VALUES ('codex',0.5);", version},
        {"live_takeover_active 1, proxy_enabled 0", with_live + "INSERT INTO proxy_config VALUES ('codex',0,1);",
         takeover},
        {"live_takeover_active 0, proxy_enabled 0", with_live + "INSERT INTO proxy_config VALUES ('codex',0,0);",
         nullptr},
        {"live_takeover_active NULL", with_live + "INSERT INTO proxy_config VALUES ('codex',0,NULL);", version},
        {"enabled 1 without live_takeover_active", with_enabled + "INSERT INTO proxy_config VALUES ('codex',0,1);",
         takeover},
        {"enabled 0 without live_takeover_active", with_enabled + "INSERT INTO proxy_config VALUES ('codex',0,0);",
         nullptr},
        {"enabled NULL", with_enabled + "INSERT INTO proxy_config VALUES ('codex',0,NULL);", version},
        {"current shape, nothing routed", current, nullptr},
        {"current shape, enabled on codex only", current + "UPDATE proxy_config SET enabled=1 WHERE app_type='codex';",
         takeover},
        {"current shape, enabled on the others only",
         current + "UPDATE proxy_config SET enabled=1, proxy_enabled=1 WHERE app_type<>'codex';", nullptr},
        {"current shape, proxy server running for codex",
         current + "UPDATE proxy_config SET proxy_enabled=1 WHERE app_type='codex';", takeover},
        {"current shape, old takeover flag left on codex",
         current + "UPDATE proxy_config SET live_takeover_active=1 WHERE app_type='codex';", takeover},
        {"proxy_config without proxy_enabled",
         "CREATE TABLE proxy_config (app_type TEXT PRIMARY KEY, enabled INTEGER);"
         "INSERT INTO proxy_config VALUES ('codex',0);",
         version},
        // A virtual table whose module this connection lacks: it is listed, but
        // its columns cannot be read.
        {"proxy_config that cannot be inspected",
         "CREATE TABLE t(a); PRAGMA writable_schema=ON; INSERT INTO sqlite_master VALUES ('table','proxy_config',"
         "'proxy_config',0,'CREATE VIRTUAL TABLE proxy_config USING zt_missing_module(app_type)');",
         "无法检查 CC Switch 接管设置。"},
    };

    for (const TakeoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Rig per case, so no case sees another's rows.
        Rig rig(c.fixture);
        const fs::path& path = rig.path;
        // Taken before open, so the comparison at the end covers open and the check together.
        const std::vector<std::string> before = snapshot(path);

        auto db = rig.open();
        ASSERT_TRUE(db.has_value()) << db.error().text;
        const Result<void> checked = db->check_codex_takeover();
        // gtest evaluates the streamed error() only when the expectation fails, which is exactly
        // when checked holds an error.
        if (c.message == nullptr)
            EXPECT_TRUE(checked.has_value()) << checked.error().text;
        else
            EXPECT_EQ(message_of(checked), c.message);
        EXPECT_EQ(snapshot(path), before);  // the check only reads
    }
}

// A file that is not an SQLite database opens (SQLite reads lazily) and then
// fails each step with that step's own sentence.
TEST(CcSwitchDatabase, AFileThatIsNotADatabaseFailsEachStepWithItsMessage) {
    Rig rig;
    const fs::path& path = rig.path;
    // 4096 bytes that are not an SQLite header; nothing is read at open, so only the later steps
    // discover it.
    zt::testing::write_text(path, std::string(4096, 'x'));
    auto db = rig.open();
    ASSERT_TRUE(db.has_value()) << db.error().text;

    EXPECT_EQ(message_of(db->check_codex_takeover()), "无法检查 CC Switch 配置。");
    // Reading the current row and staging both report the format message, while the takeover check
    // and the backup each have their own.
    const auto current = db->read_current_provider_config();
    ASSERT_FALSE(current.has_value());
    EXPECT_EQ(current.error().text, "CC Switch 数据库格式不兼容。");
    EXPECT_EQ(message_of(db->backup_database(rig.dir / "copy.db")), "无法备份 CC Switch 数据库。");
    EXPECT_EQ(message_of(db->stage_provider(kSettings, kWebsite)), "CC Switch 数据库格式不兼容。");
    // The file is byte-for-byte unchanged, so no failing step wrote into it.
    EXPECT_EQ(zt::testing::read_text(path), std::string(4096, 'x'));
}

// A missing parent folder and a path that is itself a folder both fail at open with the same
// message.
TEST(CcSwitchDatabase, OpenFailsWhereNoFileCanBeMade) {
    TempDir dir;
    platform::PosixFileSystem files;
    // The missing folder is never created.
    const auto missing_folder = CcSwitchDatabase::open(files, dir / "missing" / "cc-switch.db");
    ASSERT_FALSE(missing_folder.has_value());
    EXPECT_EQ(missing_folder.error().text, "无法打开 CC Switch 配置数据库。");

    fs::create_directory(dir / "folder.db");
    const auto a_folder = CcSwitchDatabase::open(files, dir / "folder.db");
    ASSERT_FALSE(a_folder.has_value());
    EXPECT_EQ(a_folder.error().text, "无法打开 CC Switch 配置数据库。");
}

// ---------------------------------------------------------------------------
// The provider row

TEST(CcSwitchDatabase, ANewDatabaseIsOwnerOnlyAndHoldsExactlyOurProvider) {
    // With no fixture, open creates the file; it must come out with exactly mode 0600.
    Rig rig;
    const fs::path& path = rig.path;
    auto db = rig.open();
    ASSERT_TRUE(db.has_value()) << db.error().text;
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(mode_of(path), kOwnerOnly);

    // Staging creates the tables on an empty file inside the transaction.
    ASSERT_TRUE(db->stage_provider(kSettings, kWebsite).has_value());
    // The open transaction's journal holds the same secrets and must be as private.
    const fs::path journal = rig.dir / "cc-switch.db-journal";
    ASSERT_TRUE(fs::exists(journal));
    EXPECT_EQ(mode_of(journal), kOwnerOnly);
    ASSERT_TRUE(db->commit().has_value());

    // A separate connection after commit sees only what was committed.
    TestDb look(path);
    EXPECT_EQ(look.rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              (std::vector<std::string>{"providers", "settings"}));
    // Expected: our id, app_type "codex", the settings and website verbatim, category custom, NULL
    // for the optional columns, meta at its '{}' default, current and not in the failover queue.
    EXPECT_EQ(look.rows("SELECT id, app_type, name, settings_config, website_url, category, created_at, sort_index,"
                        " notes, icon, icon_color, meta, is_current, in_failover_queue FROM providers"),
              (std::vector<std::string>{std::string("zentrel-api-codex|codex|Zentrel|") + kSettings +
                                        "|https://api.zentrel.ai|custom|NULL|NULL|NULL|NULL|NULL|{}|1|0"}));
    // The settings table is created but stays empty.
    EXPECT_TRUE(look.rows("SELECT * FROM settings").empty());

    // Read back through the same connection after commit.
    const auto current = db->read_current_provider_config();
    ASSERT_TRUE(current.has_value()) << current.error().text;
    EXPECT_EQ(current->value_or("(none)"), kSettings);
}

// 0640 on an existing file survives a stage and commit; only a newly made file is forced to
// owner-only.
TEST(CcSwitchDatabase, AnExistingDatabaseKeepsItsMode) {
    Rig rig(kUsedDatabase);
    const fs::path& path = rig.path;
    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(path, shared);

    auto db = rig.open();
    ASSERT_TRUE(db.has_value()) << db.error().text;
    ASSERT_TRUE(db->stage_provider(kSettings, kWebsite).has_value());
    ASSERT_TRUE(db->commit().has_value());
    EXPECT_EQ(mode_of(path), shared);
}

// Among "codex" rows only ours ends current; the Claude rows, including one carrying our id under
// app_type "claude" (a separate key, since the primary key is id and app_type), stay byte-for-byte
// the same.
TEST(CcSwitchDatabase, OurProviderBecomesTheOnlyCurrentCodexProvider) {
    Rig rig(kUsedDatabase);
    const fs::path& path = rig.path;
    const std::string claude_rows = "SELECT * FROM providers WHERE app_type='claude' ORDER BY id";
    // The temporary TestDb closes before rig.open.
    const std::vector<std::string> claude_before = TestDb(path).rows(claude_rows);

    auto db = rig.open();
    ASSERT_TRUE(db.has_value()) << db.error().text;
    // Passes because this fixture has no proxy_config table.
    ASSERT_TRUE(db->check_codex_takeover().has_value());
    ASSERT_TRUE(db->stage_provider(kSettings, kWebsite).has_value());
    ASSERT_TRUE(db->commit().has_value());

    TestDb look(path);
    EXPECT_EQ(look.rows("SELECT id, is_current FROM providers WHERE app_type='codex' ORDER BY id"),
              (std::vector<std::string>{"aihubmix|0", "openai-official|0", "packy|0", "zentrel-api-codex|1"}));
    EXPECT_EQ(look.rows(claude_rows), claude_before);
    EXPECT_EQ(look.rows("SELECT * FROM settings"), (std::vector<std::string>{"language|zh"}));
}

// On a second stage, name, settings_config, website_url and is_current are written again, while
// category, created_at, sort_index, notes, icon, icon_color, meta and in_failover_queue keep the
// values set in between, and the other current "codex" row is cleared.
TEST(CcSwitchDatabase, ASecondStageUpdatesOurRowInPlaceKeepingWhatCcSwitchStored) {
    Rig rig;
    const fs::path& path = rig.path;
    {
        auto db = rig.open();
        ASSERT_TRUE(db.has_value()) << db.error().text;
        ASSERT_TRUE(db->stage_provider(kSettings, kWebsite).has_value());
        ASSERT_TRUE(db->commit().has_value());
    }
    // Meanwhile the user arranged our row in CC Switch and switched to another provider.
    TestDb(path).exec(
        "UPDATE providers SET name='Mine', category='cn_official', meta='{\"pinned\":true}', created_at=1700000000,"
        " sort_index=3, notes='work', icon='openai', icon_color='#00A67E', in_failover_queue=1, is_current=0"
        " WHERE id='zentrel-api-codex';"
        "INSERT INTO providers (id,app_type,name,settings_config,is_current) VALUES ('packy','codex','PackyCode','{}',1);");

    // A different key and an empty config, so the update is visible in the row.
    const std::string second = R"({"auth":{"OPENAI_API_KEY":"sk-test-4567"},"config":"","modelCatalog":{"models":[]}})";
    auto db = rig.open();
    ASSERT_TRUE(db.has_value()) << db.error().text;
    ASSERT_TRUE(db->stage_provider(second, "https://relay.example").has_value());
    ASSERT_TRUE(db->commit().has_value());

    // SELECT * lists columns in table order, matching the fixture's CREATE TABLE.
    EXPECT_EQ(TestDb(path).rows("SELECT * FROM providers ORDER BY app_type, id"),
              (std::vector<std::string>{
                  "packy|codex|PackyCode|{}|NULL|NULL|NULL|NULL|NULL|NULL|NULL|{}|0|0",
                  "zentrel-api-codex|codex|Zentrel|" + second +
                      "|https://relay.example|cn_official|1700000000|3|work|openai|#00A67E|{\"pinned\":true}|1|1",
              }));
}

// ---------------------------------------------------------------------------
// The transaction

TEST(CcSwitchDatabase, AStagedProviderIsSeenByNobodyElseAndIsGoneAfterRollback) {
    // The staged row is invisible to other connections, is discarded by rollback, and is discarded
    // when the connection is replaced without a commit.
    Rig rig(kUsedDatabase);
    const fs::path& path = rig.path;
    const std::vector<std::string> before = snapshot(path);
    auto db = rig.open();
    ASSERT_TRUE(db.has_value()) << db.error().text;

    ASSERT_TRUE(db->stage_provider(kSettings, kWebsite).has_value());
    // snapshot's connection sees only committed data, so the staged row must not appear.
    EXPECT_EQ(snapshot(path), before);  // another connection still reads the old rows
    db->rollback();
    EXPECT_EQ(snapshot(path), before);
    // Nothing is open any more, so there is nothing to commit.
    EXPECT_EQ(message_of(db->commit()), "无法提交 CC Switch 设置。");

    // Closing the connection without a commit keeps nothing either.
    ASSERT_TRUE(db->stage_provider(kSettings, kWebsite).has_value());
    // Replacing db drops the connection that still had a transaction open.
    db = rig.open();
    ASSERT_TRUE(db.has_value()) << db.error().text;
    // SQLite discards an uncommitted transaction when its connection closes.
    EXPECT_EQ(snapshot(path), before);
}

// Creating the tables was part of the discarded transaction, so not even a schema entry remains.
TEST(CcSwitchDatabase, ARolledBackStageLeavesANewDatabaseWithoutTables) {
    Rig rig;
    const fs::path& path = rig.path;
    {
        auto db = rig.open();
        ASSERT_TRUE(db.has_value()) << db.error().text;
        ASSERT_TRUE(db->stage_provider(kSettings, kWebsite).has_value());
    }
    EXPECT_TRUE(snapshot(path).empty());
}

struct LockCase {
    const char* name;
    std::string fixture;
    const char* lock;       // what the other connection holds
    const char* message;    // of the first step that needs more than the other connection allows
    bool waits_for_timeout;  // whether SQLite waits out the busy timeout before giving up
};

// Another program keeps the database locked for longer than the busy timeout:
// the step that first needs the lock fails, and nothing of ours is left behind,
// not even an open transaction.
TEST(CcSwitchDatabase, ALockHeldByAnotherConnectionFailsTheStepThatNeedsIt) {
    // The three cases differ in which step first needs more than the other connection allows.
    const std::vector<LockCase> cases = {
        // Tables present: the batch only reads, so the write lock is first
        // needed by clearing is_current. SQLite does not wait there: a
        // connection that already reads is not given the busy handler when it
        // asks to write, since two such connections could wait on each other
        // for ever. So even a short write by CC Switch fails this step at once.
        {"write lock, tables present", kUsedDatabase, "BEGIN IMMEDIATE", "无法切换 CC Switch 供应商。", false},
        // An exclusive lock shuts out readers too, and the batch reads the schema.
        {"exclusive lock, tables present", kUsedDatabase, "BEGIN EXCLUSIVE", "CC Switch 数据库格式不兼容。", true},
        // Missing tables: the batch itself is the first write.
        {"write lock, no providers table", kCurrentProxyConfig, "BEGIN IMMEDIATE", "CC Switch 数据库格式不兼容。",
         true},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.fixture);
        const fs::path& path = rig.path;
        const std::vector<std::string> before = snapshot(path);
        auto db = rig.open();
        ASSERT_TRUE(db.has_value()) << db.error().text;

        Result<void> staged;
        std::chrono::steady_clock::duration waited{};
        {
            // The other connection lives in its own scope; ROLLBACK releases its lock before it
            // closes.
            TestDb other(path);
            // BEGIN IMMEDIATE takes the write lock at once; BEGIN EXCLUSIVE also shuts out
            // readers.
            other.exec(c.lock);
            const auto start = std::chrono::steady_clock::now();
            staged = db->stage_provider(kSettings, kWebsite);
            waited = std::chrono::steady_clock::now() - start;
            other.exec("ROLLBACK");
        }
        EXPECT_EQ(message_of(staged), c.message);
        // A waiting case must take at least 2900 ms; a non-waiting one must return sooner, showing
        // it did not sit out the busy timeout.
        if (c.waits_for_timeout)
            EXPECT_GE(waited, std::chrono::milliseconds(2900));
        else
            EXPECT_LT(waited, std::chrono::milliseconds(2900));
        // After the failure, the file matches its earlier state.
        EXPECT_EQ(snapshot(path), before);

        // The same connection can stage and commit once the lock is gone, so the failed stage left
        // no transaction open.
        ASSERT_TRUE(db->stage_provider(kSettings, kWebsite).has_value());
        EXPECT_TRUE(db->commit().has_value());
    }
}

// A reader that stays in its transaction keeps COMMIT from taking the
// exclusive lock; after the timeout the transaction is rolled back.
TEST(CcSwitchDatabase, ACommitThatCannotGetTheLockRollsBack) {
    // A reader keeps its shared lock until it ends its transaction, so the commit cannot get the
    // exclusive lock it needs.
    Rig rig(kUsedDatabase);
    const fs::path& path = rig.path;
    const std::vector<std::string> before = snapshot(path);
    auto db = rig.open();
    ASSERT_TRUE(db.has_value()) << db.error().text;
    ASSERT_TRUE(db->stage_provider(kSettings, kWebsite).has_value());
    {
        TestDb reader(path);
        // A bare BEGIN is deferred and takes no lock; the SELECT inside it is what takes the
        // shared lock.
        reader.exec("BEGIN; SELECT count(*) FROM providers;");
        EXPECT_EQ(message_of(db->commit()), "无法提交 CC Switch 设置。");
        reader.exec("COMMIT");
    }
    // The staged row was rolled back, so the file matches its state before staging.
    EXPECT_EQ(snapshot(path), before);
    // The failed commit left no transaction behind.
    ASSERT_TRUE(db->stage_provider(kSettings, kWebsite).has_value());
    EXPECT_TRUE(db->commit().has_value());
}

// ---------------------------------------------------------------------------
// Reading our current row

struct CurrentCase {
    const char* name;
    std::string fixture;
    std::optional<std::string> text;  // the row's settings_config, when one is expected
    const char* message;              // or the failure
};

// A value is returned only for our id under "codex" with is_current 1; no matching row is success
// with no value, and a missing table or a non-text settings_config gives the format message.
TEST(CcSwitchDatabase, ReadsTheSettingsOfOurCurrentCodexRowOnly) {
    const std::string ours = "INSERT INTO providers (id,app_type,name,settings_config,is_current) VALUES ";
    // Untyped columns let NULL and an integer be stored as such; under the fixture's TEXT NOT
    // NULL, NULL is refused and 42 would become the text "42".
    const std::string loose = "CREATE TABLE providers (id, app_type, settings_config, is_current);";
    const char* format = "CC Switch 数据库格式不兼容。";
    const std::vector<CurrentCase> cases = {
        {"no providers table", "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);", std::nullopt, format},
        {"no rows", kCcSwitchTables, std::nullopt, nullptr},
        {"ours but not current", kCcSwitchTables + ours + "('zentrel-api-codex','codex','Z','{\"a\":1}',0);",
         std::nullopt, nullptr},
        {"our id current for Claude", kCcSwitchTables + ours + "('zentrel-api-codex','claude','Z','{\"a\":1}',1);",
         std::nullopt, nullptr},
        {"another provider current", kCcSwitchTables + ours + "('packy','codex','P','{\"a\":1}',1);", std::nullopt,
         nullptr},
        {"ours current", kCcSwitchTables + ours + "('zentrel-api-codex','codex','Z','{\"a\":\n1}',1);",
         std::string("{\"a\":\n1}"), nullptr},
        {"a blob", kCcSwitchTables + ours + "('zentrel-api-codex','codex','Z',X'7B7D',1);", std::nullopt, format},
        {"NULL", loose + "INSERT INTO providers VALUES ('zentrel-api-codex','codex',NULL,1);", std::nullopt, format},
        {"a number", loose + "INSERT INTO providers VALUES ('zentrel-api-codex','codex',42,1);", std::nullopt,
         format},
    };
    for (const CurrentCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.fixture);
        auto db = rig.open();
        ASSERT_TRUE(db.has_value()) << db.error().text;
        const auto current = db->read_current_provider_config();
        if (c.message != nullptr) {
            ASSERT_FALSE(current.has_value());
            EXPECT_EQ(current.error().text, c.message);
        } else {
            ASSERT_TRUE(current.has_value()) << current.error().text;
            // Compares optionals, so an expected nullopt must also come back empty.
            EXPECT_EQ(*current, c.text);
        }
    }
}

// ---------------------------------------------------------------------------
// The backup

TEST(CcSwitchDatabase, TheBackupIsAnOwnerOnlyCopyOfEveryRow) {
    Rig rig;
    const fs::path& path = rig.path;
    // Enough pages that the copy takes several steps of 100.
    make_database(path, kUsedDatabase + kCurrentProxyConfig +
                            "CREATE TABLE usage_log (data BLOB);"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000)"
                            " INSERT INTO usage_log SELECT randomblob(1000) FROM n;");
    // 0644 on the source; the copy must still come out 0600, so the mode is not copied from the
    // source.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    const std::vector<std::string> before = snapshot(path);
    // More than 200 pages guarantees at least three steps of 100.
    ASSERT_GT(std::stoi(TestDb(path).rows("PRAGMA page_count").at(0)), 200);

    auto db = rig.open();
    ASSERT_TRUE(db.has_value()) << db.error().text;
    // The folders are made first; a missing folder makes the backup fail, as the next test shows.
    const fs::path copy = rig.dir / "zentrel-backups" / "1700000000000000000" / "cc-switch.db";
    fs::create_directories(copy.parent_path());
    ASSERT_TRUE(db->backup_database(copy).has_value());

    EXPECT_EQ(mode_of(copy), kOwnerOnly);
    // The copy matches the source row for row, blob hashes included, passes integrity_check, and
    // the source is unchanged.
    EXPECT_EQ(snapshot(copy), before);
    EXPECT_EQ(TestDb(copy).rows("PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(snapshot(path), before);
}

TEST(CcSwitchDatabase, ABackupThatCannotBeMadeFailsWithItsMessage) {
    Rig rig(kUsedDatabase);
    const fs::path& path = rig.path;
    auto db = rig.open();
    ASSERT_TRUE(db.has_value()) << db.error().text;

    // Something already there is never overwritten.
    zt::testing::write_text(rig.dir / "taken.db", "keep me");
    // An existing file at the target makes the backup fail and keeps its content.
    EXPECT_EQ(message_of(db->backup_database(rig.dir / "taken.db")), "无法备份 CC Switch 数据库。");
    EXPECT_EQ(zt::testing::read_text(rig.dir / "taken.db"), "keep me");

    // The missing folder is never created.
    EXPECT_EQ(message_of(db->backup_database(rig.dir / "missing" / "cc-switch.db")), "无法备份 CC Switch 数据库。");

    // A writer that holds the exclusive lock keeps the copy from reading.
    TestDb other(path);
    // An exclusive lock shuts out reading, so the copy cannot start.
    other.exec("BEGIN EXCLUSIVE");
    EXPECT_EQ(message_of(db->backup_database(rig.dir / "locked.db")), "无法备份 CC Switch 数据库。");
    other.exec("ROLLBACK");
}

// ---------------------------------------------------------------------------
// The settings_config document

TEST(CcSwitchSettingsConfig, IsOneLineOfSortedJsonWhoseConfigIsTheTextItself) {
    // Non-ASCII text, a tab, CRLF, quotes and escaped quotes exercise every kind of JSON escaping.
    const std::string config =
        "model = \"gpt-5\"\n# 中转站\n[model_providers.custom]\n\tbase_url = 'https://api.zentrel.ai/v1'\r\n"
        "name = \"Zentrel \\\"ZT\\\"\"\n";
    const Json catalog = Json::parse(R"({"models": [
        {"slug": "gpt-5", "display_name": "GPT-5", "context_window": 272000, "default_reasoning_level": "high",
         "supported_reasoning_levels": [{"effort": "low"}, {"effort": "high"}], "extra": true},
        {"slug": "gpt-5-mini"}]})");

    // From each model, slug becomes model, display_name becomes displayName, or the slug when
    // absent, and the efforts become a list in order; absent fields become null and unknown keys
    // such as extra are dropped.
    const std::optional<std::string> text = build_settings_config("sk-test-0123", config, catalog);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text,
              R"({"auth":{"OPENAI_API_KEY":"sk-test-0123"},)"
              R"("config":"model = \"gpt-5\"\n# 中转站\n[model_providers.custom]\n\tbase_url = 'https://api.zentrel.ai/v1'\r\nname = \"Zentrel \\\"ZT\\\"\"\n",)"
              R"("modelCatalog":{"models":[)"
              R"({"baseInstructions":null,"contextWindow":272000,"defaultReasoningLevel":"high","displayName":"GPT-5",)"
              R"("inputModalities":null,"model":"gpt-5","reasoningLevels":["low","high"],"supportsParallelToolCalls":null},)"
              R"({"baseInstructions":null,"contextWindow":null,"defaultReasoningLevel":null,"displayName":"gpt-5-mini",)"
              R"("inputModalities":null,"model":"gpt-5-mini","reasoningLevels":null,"supportsParallelToolCalls":null}]}})");
    // The output is compact: newlines inside config are escaped, so none appears raw.
    EXPECT_EQ(text->find('\n'), std::string::npos);
    // Parsing the text back yields the config exactly.
    EXPECT_EQ(Json::parse(*text).at("config").get<std::string>(), config);

    // Stored and read back byte for byte.
    Rig rig;
    auto db = rig.open();
    ASSERT_TRUE(db.has_value()) << db.error().text;
    // Stored and read back through a fresh file, the text must come back unchanged.
    ASSERT_TRUE(db->stage_provider(*text, kWebsite).has_value());
    ASSERT_TRUE(db->commit().has_value());
    const auto stored = db->read_current_provider_config();
    ASSERT_TRUE(stored.has_value()) << stored.error().text;
    EXPECT_EQ(*stored, text);
}

TEST(CcSwitchSettingsConfig, HasNoTextForInvalidUtf8) {
    const Json catalog = Json::parse(R"({"models": []})");
    // A lone 0xFF byte is never valid UTF-8, so no text is built; an empty config is still
    // accepted.
    EXPECT_FALSE(build_settings_config("sk-test-0123", "model = \"\xff\"\n", catalog).has_value());
    EXPECT_TRUE(build_settings_config("sk-test-0123", "", catalog).has_value());
}

}  // namespace
}  // namespace zt::sync
