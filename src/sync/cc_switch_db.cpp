#include "sync/cc_switch_db.hpp"

#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "relay/model_catalog.hpp"
#include "sync/sync_messages.hpp"

namespace zt::sync {
namespace {

// Read-write with creation; URI names are allowed by the flags, but
// sqlite_file_name below makes sure no path of ours is ever read as one.
// NOMUTEX because one sync owns the connection on one thread.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Long enough for CC Switch's own short writes, short enough that a program
// holding the database open shows up as a message rather than a hang.
constexpr int kBusyTimeoutMs = 3000;

constexpr int kBackupPagesPerStep = 100;

constexpr const char* kProviderId = "zentrel-api-codex";

constexpr const char* kProxyConfigExistsSql =
    "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='proxy_config')";
constexpr const char* kLiveTakeoverColumnSql =
    "SELECT EXISTS(SELECT 1 FROM pragma_table_info('proxy_config') WHERE name='live_takeover_active')";
// Newer CC Switch keeps its per-application routing switch in `enabled`;
// `proxy_enabled` only says whether its proxy server runs.
constexpr const char* kEnabledColumnSql =
    "SELECT EXISTS(SELECT 1 FROM pragma_table_info('proxy_config') WHERE name='enabled')";

// One fixed text per combination of the optional columns, so nothing read from
// the database ever becomes part of a statement.
const char* proxy_state_sql(bool has_live_takeover, bool has_enabled) {
    if (has_live_takeover && has_enabled)
        return "SELECT (proxy_enabled OR live_takeover_active OR enabled) FROM proxy_config WHERE app_type='codex'";
    if (has_live_takeover)
        return "SELECT (proxy_enabled OR live_takeover_active) FROM proxy_config WHERE app_type='codex'";
    if (has_enabled)
        return "SELECT (proxy_enabled OR enabled) FROM proxy_config WHERE app_type='codex'";
    return "SELECT proxy_enabled FROM proxy_config WHERE app_type='codex'";
}

constexpr const char* kCurrentProviderSql =
    "SELECT settings_config FROM providers WHERE id=?1 AND app_type='codex' AND is_current=1";

// The shape CC Switch expects of a database it did not create itself.
constexpr const char* kCreateTablesSql =
    "CREATE TABLE IF NOT EXISTS providers (\n"
    "id TEXT NOT NULL, app_type TEXT NOT NULL, name TEXT NOT NULL, settings_config TEXT NOT NULL,\n"
    "website_url TEXT, category TEXT, created_at INTEGER, sort_index INTEGER, notes TEXT, icon TEXT,\n"
    "icon_color TEXT, meta TEXT NOT NULL DEFAULT '{}', is_current BOOLEAN NOT NULL DEFAULT 0,\n"
    "in_failover_queue BOOLEAN NOT NULL DEFAULT 0, PRIMARY KEY(id,app_type));\n"
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);";

constexpr const char* kClearCurrentSql = "UPDATE providers SET is_current=0 WHERE app_type='codex'";

// An existing row keeps what the user arranged in CC Switch (its order, notes,
// category, icon, failover place); only what we own is replaced.
constexpr const char* kUpsertProviderSql =
    "INSERT INTO providers (id,app_type,name,settings_config,website_url,category,is_current,meta)\n"
    "VALUES (?1,'codex','Zentrel',?2,?3,'custom',1,'{}')\n"
    "ON CONFLICT(id,app_type) DO UPDATE SET name=excluded.name, settings_config=excluded.settings_config,\n"
    "website_url=excluded.website_url, is_current=1";

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// SQLite reads a name that begins with "file:" as a URI under SQLITE_OPEN_URI,
// and a URI's query could change how the file is opened. The paths we are given
// are absolute and never begin so; should a relative one, "./" in front names
// the same file as a plain path. Prefixing "file:" ourselves was rejected: then
// every "?" and "#" in a folder name would need escaping.
std::string sqlite_file_name(const platform::Path& path) {
    const std::u8string utf8 = path.u8string();
    std::string name(utf8.begin(), utf8.end());
    if (name.starts_with("file:"))
        name.insert(0, "./");
    return name;
}

// SQLite usually hands back a handle even when opening fails; it is closed
// here either way.
Connection open_connection(const platform::Path& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(sqlite_file_name(path).c_str(), &raw, kOpenFlags, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK)
        return nullptr;
    return db;
}

// Creates the file empty and readable by its owner only when nothing is there
// yet: the database will hold the API key, SQLite takes an empty file for a new
// database, and its journal takes the database file's mode. True when created,
// false when a file was already there (it keeps its mode).
platform::Outcome<bool> create_owner_only_file(platform::FileSystem& files, const platform::Path& path) {
    auto created = files.create_new_file(path, platform::Privacy::OwnerOnly);
    if (created.has_value())
        return true;
    if (created.error().kind == platform::ErrorKind::AlreadyExists)
        return false;
    return unexpected(std::move(created).error());
}

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return Statement(raw);
}

// Runs one statement or a batch; SQLite's error text is not asked for.
bool run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The text outlives the statement's one step, so SQLite need not copy it. An
// empty view may carry a null pointer, which SQLite would bind as NULL.
bool bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const char* data = text.data() != nullptr ? text.data() : "";
    return sqlite3_bind_text(statement, index, data, static_cast<int>(text.size()), SQLITE_STATIC) == SQLITE_OK;
}

// The single integer a one-row query answers, as a flag; no value on any failure.
std::optional<bool> query_flag(sqlite3* db, const char* sql) {
    const Statement statement = prepare(db, sql);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW ||
        sqlite3_column_type(statement.get(), 0) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_column_int64(statement.get(), 0) != 0;
}

bool upsert_provider(sqlite3* db, std::string_view settings_config, std::string_view website_url) {
    const Statement statement = prepare(db, kUpsertProviderSql);
    return statement && bind_text(statement.get(), 1, kProviderId) &&
           bind_text(statement.get(), 2, settings_config) && bind_text(statement.get(), 3, website_url) &&
           sqlite3_step(statement.get()) == SQLITE_DONE;
}

// Copies the main database of `source` into that of `destination`, 100 pages a
// step and without pausing: a busy or locked source ends the copy at once.
bool copy_database(sqlite3* source, sqlite3* destination) {
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    if (backup == nullptr)
        return false;
    int step = SQLITE_OK;
    while (step == SQLITE_OK)
        step = sqlite3_backup_step(backup, kBackupPagesPerStep);
    const int finished = sqlite3_backup_finish(backup);
    return step == SQLITE_DONE && finished == SQLITE_OK;
}

}  // namespace

// The file system is the caller's and outlives the connection: one sync owns both.
struct CcSwitchDatabase::State {
    platform::FileSystem* files = nullptr;
    Connection db;

    bool in_transaction() const { return sqlite3_get_autocommit(db.get()) == 0; }
};

Result<CcSwitchDatabase> CcSwitchDatabase::open(platform::FileSystem& files, const platform::Path& path) {
    const auto created = create_owner_only_file(files, path);
    if (!created.has_value())
        return fail(msg::kCcSwitchDbOpen);
    Connection db = open_connection(path);
    if (!db) {
        // An empty file of our own making is not worth leaving behind.
        if (*created)
            (void)files.remove_file(path);
        return fail(msg::kCcSwitchDbOpen);
    }
    if (sqlite3_busy_timeout(db.get(), kBusyTimeoutMs) != SQLITE_OK)
        return fail(msg::kCcSwitchDbBusyTimeout);
    auto state = std::make_unique<State>();
    state->files = &files;
    state->db = std::move(db);
    return CcSwitchDatabase(std::move(state));
}

CcSwitchDatabase::CcSwitchDatabase(std::unique_ptr<State> state) : m_state(std::move(state)) {}

CcSwitchDatabase::CcSwitchDatabase(CcSwitchDatabase&&) noexcept = default;

CcSwitchDatabase& CcSwitchDatabase::operator=(CcSwitchDatabase&& other) noexcept {
    if (this != &other) {
        rollback();
        m_state = std::move(other.m_state);
    }
    return *this;
}

// Closing would roll back an open transaction by itself; saying so keeps the
// intent visible and does not depend on close succeeding.
CcSwitchDatabase::~CcSwitchDatabase() { rollback(); }

Result<void> CcSwitchDatabase::check_codex_takeover() {
    sqlite3* db = m_state->db.get();
    const std::optional<bool> has_proxy_config = query_flag(db, kProxyConfigExistsSql);
    if (!has_proxy_config)
        return fail(msg::kCcSwitchDbCheckTables);
    if (!*has_proxy_config)
        return {};  // an older CC Switch without a proxy cannot route Codex

    const std::optional<bool> has_live_takeover = query_flag(db, kLiveTakeoverColumnSql);
    if (!has_live_takeover)
        return fail(msg::kCcSwitchDbCheckTakeoverColumn);
    const std::optional<bool> has_enabled = query_flag(db, kEnabledColumnSql);
    if (!has_enabled)
        return fail(msg::kCcSwitchDbCheckTakeoverColumn);

    const Statement statement = prepare(db, proxy_state_sql(*has_live_takeover, *has_enabled));
    if (!statement)
        return fail(msg::kCcSwitchDbVersion);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE)
        return {};  // CC Switch has never configured a proxy for Codex
    // NULL, text or a real number are values we do not know how to read.
    if (step != SQLITE_ROW || sqlite3_column_type(statement.get(), 0) != SQLITE_INTEGER)
        return fail(msg::kCcSwitchDbVersion);
    if (sqlite3_column_int64(statement.get(), 0) != 0)
        return fail(msg::kCcSwitchTakeoverActive);
    return {};
}

Result<std::optional<std::string>> CcSwitchDatabase::read_current_provider_config() {
    const Statement statement = prepare(m_state->db.get(), kCurrentProviderSql);
    if (!statement || !bind_text(statement.get(), 1, kProviderId))
        return fail(msg::kCcSwitchDbFormat);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE)
        return std::optional<std::string>();
    if (step != SQLITE_ROW || sqlite3_column_type(statement.get(), 0) != SQLITE_TEXT)
        return fail(msg::kCcSwitchDbFormat);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    const int size = sqlite3_column_bytes(statement.get(), 0);
    if (text == nullptr)
        return fail(msg::kCcSwitchDbFormat);
    return std::optional<std::string>(std::string(text, static_cast<std::size_t>(size)));
}

Result<void> CcSwitchDatabase::backup_database(const platform::Path& destination) {
    // The set is fresh, so something already there is not ours to overwrite.
    const auto created = create_owner_only_file(*m_state->files, destination);
    if (!created.has_value() || !*created)
        return fail(msg::kCcSwitchDbBackup);
    const Connection copy = open_connection(destination);
    if (!copy || !copy_database(m_state->db.get(), copy.get()))
        return fail(msg::kCcSwitchDbBackup);
    return {};
}

Result<void> CcSwitchDatabase::stage_provider(std::string_view settings_config, std::string_view website_url) {
    sqlite3* db = m_state->db.get();
    // Deferred: the write lock is taken only by the first write, so a reader in
    // CC Switch is not shut out while the tables are checked.
    if (!run(db, "BEGIN DEFERRED"))
        return fail(msg::kCcSwitchDbBegin);
    const char* failure = nullptr;
    if (!run(db, kCreateTablesSql))
        failure = msg::kCcSwitchDbFormat;
    else if (!run(db, kClearCurrentSql))
        failure = msg::kCcSwitchDbSwitchProvider;
    else if (!upsert_provider(db, settings_config, website_url))
        failure = msg::kCcSwitchDbSaveProvider;
    if (failure != nullptr) {
        rollback();
        return fail(failure);
    }
    return {};
}

Result<void> CcSwitchDatabase::commit() {
    if (run(m_state->db.get(), "COMMIT"))
        return {};
    // A busy COMMIT leaves the transaction open; some errors have ended it already.
    rollback();
    return fail(msg::kCcSwitchDbCommit);
}

void CcSwitchDatabase::rollback() {
    if (m_state && m_state->db && m_state->in_transaction())
        (void)run(m_state->db.get(), "ROLLBACK");
}

Result<void> CcSwitchDatabase::restore_from(const platform::Path& backup) {
    // Without SQLITE_OPEN_CREATE a missing copy is an error rather than a new
    // empty database copied over CC Switch's. Read-write all the same: a copy
    // in WAL mode cannot always be opened read-only, and nothing here writes to it.
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(sqlite_file_name(backup).c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    const Connection source(raw);
    if (rc != SQLITE_OK || sqlite3_busy_timeout(source.get(), kBusyTimeoutMs) != SQLITE_OK)
        return fail(msg::kBackupDatabaseNotRestored);
    // The online backup holds the live database's write lock from its first
    // step until it is done and commits only then, so CC Switch finds either
    // the whole old content or its own; a failed step is rolled back.
    if (m_state->in_transaction() || !copy_database(source.get(), m_state->db.get()))
        return fail(msg::kBackupDatabaseNotRestored);
    return {};
}

Result<void> CcSwitchDatabase::remove_provider() {
    sqlite3* db = m_state->db.get();
    const std::optional<bool> has_providers =
        query_flag(db, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='providers')");
    if (!has_providers)
        return fail(msg::kBackupDatabaseNotRestored);
    if (!*has_providers)
        return {};
    const Statement statement = prepare(db, "DELETE FROM providers WHERE id=?1 AND app_type='codex'");
    if (!statement || !bind_text(statement.get(), 1, kProviderId) || sqlite3_step(statement.get()) != SQLITE_DONE)
        return fail(msg::kBackupDatabaseNotRestored);
    return {};
}

std::optional<std::string> build_settings_config(std::string_view api_key, std::string_view config_text,
                                                 const Json& catalog) {
    Json document = Json::object();
    document["auth"]["OPENAI_API_KEY"] = std::string(api_key);
    document["config"] = std::string(config_text);
    document["modelCatalog"] = modelCatalog(catalog);
    return write_compact_json(document);
}

}  // namespace zt::sync
