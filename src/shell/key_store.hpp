// The user's API key in the operating system's credential store: the key
// format rule, the masked display form, reading and storing. Included by the
// commands that read or save the key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/credentials.hpp"

namespace zt {

inline constexpr std::string_view kCredentialService = "Zentrel AI Assistant";
inline constexpr std::string_view kCredentialUser = "codex-api-key";

// The Windows Credential Manager takes at most this many bytes of secret; we
// keep the same limit everywhere so a key that works here works there.
inline constexpr std::size_t kMaxSecretBytes = 2560;

// 12 to 2,048 bytes, each from 0x21 to 0x7E. No trimming.
bool is_valid_key_format(std::string_view key);

// First three characters, "••••", last four; eight bullets for a key shorter
// than 12 bytes or with any byte outside ASCII.
std::string mask_key(std::string_view key);

// The credential of the key, checked against the credential store's length
// limits. Message "无法访问 Windows 凭据管理器。" when a name does not fit.
Result<platform::CredentialName> describe_key_credential();

// The stored key, or no value when none is stored. Messages:
// "无法访问 Windows 凭据管理器。", "无法读取保存的 API Key，请检查系统凭据管理器。"
// (any read failure, a locked store, or a secret that is not valid UTF-16).
Result<std::optional<std::string>> read_saved_key(platform::CredentialStore& store);

// Replaces the stored key. Messages: "无法访问 Windows 凭据管理器。",
// "API Key 无法保存到 Windows 凭据管理器。" (a secret over 2,560 bytes, or any write failure).
Result<void> store_key(platform::CredentialStore& store, std::string_view key);

}  // namespace zt
