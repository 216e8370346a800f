// Putting a backup set back: the sets a user can choose from, and the restore
// of one as a transaction of its own over the files and CC Switch's database.
// Included by the restore command. The caller makes sure that neither Codex
// nor CC Switch runs and that no sync runs at the same time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "sync/backup_set.hpp"

namespace zt::sync {

struct BackupSetInfo {
    std::string name;       // the set's folder name
    std::int64_t time_ns;   // when it was made: nanoseconds since 1970 (the name as a number)
    BackupMadeBy made_by;   // made before a sync or before a restore
};

// The complete sets under ".cc-switch/zentrel-backups" in `home`, newest
// first. Sets whose manifest is missing or unreadable (cut short by a crash or
// a failure) are left out; no backup folder is an empty list. Messages: those
// of check_config_path; "无法读取备份列表。".
Result<std::vector<BackupSetInfo>> list_backup_sets(platform::FileSystem& files, const platform::Path& home);

// Puts the set `name` back as one transaction: first a new backup set of the
// present state (so the restore itself can be undone by restoring that set),
// then every file the set lists gets its old content back, or is deleted when
// it did not exist then, and last CC Switch's database: the set's
// "cc-switch.db" is copied over the live one by SQLite's online backup, in one
// step under SQLite's locking. A set without "cc-switch.db" was made when
// there was no database, which means the sync that followed created it; then
// only our provider row is deleted from the live database, so that providers
// the user added in CC Switch since are kept. When a file or the database
// cannot be put back, every file is returned to its state before the restore.
// Answers the name of the set that holds the state before the restore.
// Messages: "找不到这个备份。" (no such set, or a name that is not a set's);
// "这个备份不完整，无法恢复。" (no complete manifest, a copy missing, or a
// manifest naming files other than the sync's four); those of the guarded
// file operations, write_backup_set and the database; "无法恢复 CC Switch
// 数据库。"; after a failure that could not be undone whole "备份未能完整恢复，
// 部分文件停留在恢复中途；恢复前的配置已保存在 .cc-switch/zentrel-backups。".
Result<std::string> restore_backup_set(platform::FileSystem& files, const platform::Clock& clock,
                                       const platform::Path& home, std::string_view name);

}  // namespace zt::sync
