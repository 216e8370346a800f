// CC Switch's SQLite database: the takeover check, our provider row, the online
// backup and the transaction the sync keeps open while it replaces files. The
// one place that includes sqlite3.h. Included by the sync and the restore.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/files.hpp"

namespace zt::sync {

class CcSwitchDatabase {
public:
    // Opens (creating an empty database when there is none) with a 3-second busy
    // timeout. The caller has checked the path. A file that does not exist yet
    // is created readable by its owner only first, since the database will
    // hold the API key. Messages: "无法打开 CC Switch 配置数据库。", "无法锁定 CC Switch 配置。".
    static Result<CcSwitchDatabase> open(platform::FileSystem& files, const platform::Path& path);

    CcSwitchDatabase(CcSwitchDatabase&&) noexcept;
    CcSwitchDatabase& operator=(CcSwitchDatabase&&) noexcept;
    ~CcSwitchDatabase();  // rolls back an open transaction and closes the connection

    // Refuses while CC Switch routes Codex itself: a non-zero `proxy_enabled`,
    // `live_takeover_active` (where that column exists) or `enabled` (where that
    // column exists) in the "codex" row of `proxy_config`. Messages:
    // "无法检查 CC Switch 配置。", "无法检查 CC Switch 接管设置。",
    // "CC Switch 数据库版本不兼容。", "请先关闭 CC Switch 的 Codex 路由接管，再保存 ZT 设置。".
    Result<void> check_codex_takeover();

    // settings_config of our current "codex" row; no value when there is none.
    // Message "CC Switch 数据库格式不兼容。".
    Result<std::optional<std::string>> read_current_provider_config();

    // An online copy into a new file at `destination`, readable by its owner
    // only. Message "无法备份 CC Switch 数据库。".
    Result<void> backup_database(const platform::Path& destination);

    // BEGIN DEFERRED, the table batch, every other "codex" row not current, our
    // row upserted. After a message the transaction is already rolled back.
    // Messages: "请退出 CC Switch 后重试。", "CC Switch 数据库格式不兼容。",
    // "无法切换 CC Switch 供应商。", "无法保存 CC Switch 供应商。".
    Result<void> stage_provider(std::string_view settings_config, std::string_view website_url);

    // Message "无法提交 CC Switch 设置。" (the transaction is then rolled back).
    Result<void> commit();

    // Ends an open transaction without keeping it; nothing when none is open.
    void rollback();

    // Restoring a backup set. Both are one atomic change under SQLite's
    // locking and need no open transaction.
    //
    // The whole content of the database at `backup` (a copy made by
    // backup_database) copied over this one with the online backup, so CC
    // Switch sees either all of the old database or none of it. The backup is
    // only read. Message "无法恢复 CC Switch 数据库。".
    Result<void> restore_from(const platform::Path& backup);

    // Our provider row deleted; nothing else changes, and a database without
    // a `providers` table is left as it is. Message "无法恢复 CC Switch 数据库。".
    Result<void> remove_provider();

private:
    struct State;
    explicit CcSwitchDatabase(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// The compact settings_config text: {"auth":{"OPENAI_API_KEY":key},
// "config":config_text,"modelCatalog":modelCatalog(catalog)}.
// No value when a text is not valid UTF-8.
std::optional<std::string> build_settings_config(std::string_view api_key, std::string_view config_text,
                                                 const Json& catalog);

}  // namespace zt::sync
