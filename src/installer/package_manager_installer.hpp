// The installer's entry on Windows: ensure_installed over the Windows Package
// Manager, and the Installer that serves it to the launch flow. Portable logic
// over the platform seam; the Windows composition root builds it with the real
// API. Included by composition roots and tests.
#pragma once

#include <functional>
#include <string_view>

#include "base/result.hpp"
#include "commands/events.hpp"
#include "installer/access.hpp"
#include "installer/install_target.hpp"
#include "installer/installer.hpp"
#include "platform/files.hpp"

namespace zt::installer {

struct PackageManagerDependencies {
    pm::PackageManagerApi& api;
    platform::Clock& clock;
    platform::FileSystem& files;
    // The metadata file's bytes as the program holds them.
    std::string_view held_metadata;
    // The path of the program's own executable file.
    std::function<platform::Outcome<platform::Path>()> executable_path;
};

// Makes sure `target` is installed: places the metadata file beside the
// executable, opens the package manager, and when the installed-status check
// does not find the product, emits "准备中", finds the package in its source and
// installs it. Every object obtained is released, and the Windows Runtime
// uninitialised once, on every path after a successful initialisation.
// Messages: "无法定位 ZT 程序。", "无法定位 ZT 文件夹。", "安装源中找不到 " + name +
// "，请稍后重试。", and every message of the operations it calls, unchanged.
Result<void> ensure_installed(const PackageManagerDependencies& dependencies, const InstallTarget& target,
                              const AppHandle& app);

class PackageManagerInstaller final : public Installer {
public:
    explicit PackageManagerInstaller(PackageManagerDependencies dependencies)
        : m_dependencies(std::move(dependencies)) {}

    Result<void> ensure_installed(const InstallTarget& target, const AppHandle& app) override {
        return installer::ensure_installed(m_dependencies, target, app);
    }

private:
    PackageManagerDependencies m_dependencies;
};

}  // namespace zt::installer
