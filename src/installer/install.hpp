// Installing one found package: the install options, the installation with its
// 20-minute limit and progress events, and the judgement of its outcome.
// Included by the entry and its tests.
#pragma once

#include <chrono>

#include "base/result.hpp"
#include "commands/events.hpp"
#include "installer/access.hpp"
#include "installer/install_target.hpp"

namespace zt::installer {

inline constexpr std::chrono::seconds kInstallDeadline{1200};
inline constexpr std::chrono::milliseconds kInstallPollInterval{200};

// Options for a silent installation for this user, with package agreements
// accepted and the installer's hash check on. Messages (coded): the activation
// and interface messages, "无法设置安装方式", "无法设置安装范围", "无法确认软件协议",
// "无法启用安装校验", "无法设置安装保护".
Result<pm::Ref<pm::InstallOptions>> make_install_options(pm::PackageManagerApi& api);

// Installs `package` and waits for the end, forwarding progress to `app` while
// it watches. Success only when the installed-status check then finds the
// product. Releases the package and the options on every path.
// Messages: coded "无法开始安装", "无法读取安装状态", "安装未完成，请检查网络或安装权限",
// "无法读取安装结果", "无法读取重启状态"; the time-out, failure and restart messages
// that begin with the display name; "尚未确认 " + name + " 安装完成，请稍后重试。";
// those of is_installed.
Result<void> run_install(const PackageManagerContext& context, const pm::Ref<pm::PackageManager>& manager,
                         pm::Ref<pm::CatalogPackage>&& package, pm::Ref<pm::InstallOptions>&& options,
                         const InstallTarget& target, const AppHandle& app);

}  // namespace zt::installer
