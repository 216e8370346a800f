// The installer on Linux, which has no Windows Package Manager: a product
// counts as installed when its program is found, and a missing one is left to
// the user with a message that says how to install it. Included by the Linux
// composition root and its tests.
#pragma once

#include "installer/installer.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"

namespace zt::installer {

// Codex: an executable "codex" in a folder of PATH (where npm puts it).
// CC Switch: an executable "cc-switch" in a folder of PATH, or its desktop
// entry, named after its program ("cc-switch.desktop") or after the product
// ("CC Switch.desktop"), in the folder "applications" of an XDG data folder:
// $XDG_DATA_HOME (default ~/.local/share), then each of $XDG_DATA_DIRS
// (default /usr/local/share:/usr/share).
// Emits no event: nothing is installed here.
// Messages: "未找到 Codex，请先在终端运行“npm install -g @openai/codex”安装后再点击启动GPT。",
// "未找到 CC Switch，请从 CC Switch 的 GitHub 发布页下载 Linux 安装包（.deb 或 .rpm；AppImage 请以
// cc-switch 为名放入 PATH）安装后再点击启动GPT。".
class LinuxInstaller final : public Installer {
public:
    LinuxInstaller(const platform::Environment& environment, platform::FileSystem& files)
        : m_environment(environment), m_files(files) {}

    Result<void> ensure_installed(const InstallTarget& target, const AppHandle& app) override;

private:
    bool on_path(std::string_view program) const;
    bool has_desktop_entry() const;

    const platform::Environment& m_environment;
    platform::FileSystem& m_files;
};

}  // namespace zt::installer
