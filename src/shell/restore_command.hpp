// The command restore_backup: the backup sets a user can choose from, and
// putting one back while neither Codex nor CC Switch runs. Included by the
// composition root and its tests.
#pragma once

#include "base/json.hpp"
#include "base/result.hpp"
#include "commands/command_table.hpp"
#include "commands/operation_gate.hpp"
#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "shell/probes.hpp"

namespace zt {

struct RestoreServices {
    OperationGate& gate;
    platform::FileSystem& files;
    platform::Clock& clock;
    const platform::Environment& environment;
    platform::ProcessRunner& runner;
    const ProbeSet& probes;
};

// Without `name`: {"backups": [{"name", "time_ns", "made_by"}, ...]}, the
// complete sets newest first, `made_by` "sync" or "restore". With `name` a
// string: the gate ("请等待当前操作完成。"), the home folder ("无法读取当前用户
// 目录。"), Codex and then CC Switch not running (the probes' messages), then
// restore_backup_set; {"message": "备份已恢复，恢复前的配置已另存为一个新备份。",
// "backup": the set that holds the state before the restore}. Any other
// `name` answers "找不到这个备份。". Listing takes no gate and runs no probe.
Result<OrderedJson> restore_backup(const RestoreServices& services, const Json& args);

// Registers restore_backup on a blocking worker; an abnormal end answers
// "恢复过程意外结束，请重试。". Everything `services` refers to must outlive the table.
void register_restore_backup(CommandTable& table, const RestoreServices& services);

}  // namespace zt
