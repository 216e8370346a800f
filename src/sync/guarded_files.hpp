// The only way the sync touches a configuration file: the path rule, a bounded
// reader, a JSON object reader and an atomic replacement, each answering its
// one message. Included by every part of the sync and by the restore.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/files.hpp"

namespace zt::sync {

inline constexpr std::uint64_t kMaxConfigFileBytes = 8388608;

// Which operating system's rules a path is read by. The running program uses
// kNativePathStyle; the pure rules are tested in both forms.
enum class PathStyle { Windows, Posix };
extern const PathStyle kNativePathStyle;

// Windows: a drive letter, a colon and a separator; a UNC path (two
// separators, server, share); or a device or verbatim path ("\\.\", "\\?\").
// POSIX: a leading "/".
bool is_absolute_config_path(std::string_view path, PathStyle style);

// "配置目录必须是绝对路径。" — not absolute;
// "配置路径包含链接，请使用普通本地目录。" — the path or any folder above it,
//     up to the root, is a link (a symbolic link, junction or other reparse point);
// "无法检查配置目录权限。" — an existing entry cannot be inspected.
// Entries that do not exist yet are fine.
Result<void> check_config_path(platform::FileSystem& files, const platform::Path& path);

// No value when the file (or a folder on its way) does not exist. Messages:
// those of check_config_path; "无法读取已有配置。"; "配置文件过大或不是普通文件。"
// for a folder, a link or more than 8,388,608 bytes.
Result<std::optional<std::string>> read_existing_file(platform::FileSystem& files,
                                                      const platform::Path& path);

// An absent file is an empty object. Messages: those of read_existing_file;
// "已有 JSON 配置损坏，请先修复。"; "已有 JSON 配置格式不正确。" (not an object).
Result<Json> read_json_object_file(platform::FileSystem& files, const platform::Path& path);

// Afterwards the file holds exactly `bytes`, or, on any failure, it is as it
// was and no temporary file is left. A new file, and the folders created for
// it, get `privacy`; an existing file keeps its mode. After the rename the
// folder (and every folder created for the file) is flushed so that the new
// name survives a power cut; a failure of that flush is not reported, since the
// file already holds the new bytes and claiming otherwise would mislead a
// caller into restoring what is not broken. Messages: those of
// check_config_path; "无效的配置路径。"; "无法创建配置目录。"; "无法创建配置暂存文件。";
// "无法保存配置暂存文件。"; "无法替换配置文件，请关闭正在使用配置的软件。".
Result<void> replace_file_atomically(platform::FileSystem& files, const platform::Path& path,
                                     std::string_view bytes,
                                     platform::Privacy privacy = platform::Privacy::Inherit);

// The JSON written form of every file the sync writes: pretty, two spaces,
// sorted members (or a fixed-order record's own order), no trailing newline.
// No value when a text is not valid UTF-8.
std::optional<std::string> json_file_bytes(const Json& value);

}  // namespace zt::sync
