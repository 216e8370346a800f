/*
 * Decides on Linux whether a product is present, without installing anything. Codex counts only
 * when its program is on PATH. CC Switch counts when its program is on PATH or a desktop entry is
 * found under an XDG data folder's applications directory. A missing product yields a fixed
 * message saying how to install it.
 */
#include "installer/linux_installer.hpp"

#include <array>
#include <string>
#include <vector>

#include "installer/installer_messages.hpp"
#include "platform/program_search.hpp"

namespace zt::installer {
namespace {

constexpr std::array<std::string_view, 2> kCcSwitchDesktopEntries = {"cc-switch.desktop", "CC Switch.desktop"};
constexpr std::string_view kDefaultDataDirs = "/usr/local/share:/usr/share";

// The XDG base-directory rules: an unset or empty variable takes its default,
// and relative entries are invalid and ignored.
std::vector<platform::Path> data_folders(const platform::Environment& environment) {
    std::vector<platform::Path> folders;
    auto data_home = environment.get("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME drops the user's data folder altogether; only an unset or empty
    // value falls back to the home folder.
    if (data_home && !data_home->empty()) {
        if (data_home->front() == '/')
            folders.emplace_back(*data_home);
    } else if (auto home = environment.home_folder()) {
        folders.push_back(*home / ".local" / "share");
    }
    auto data_dirs = environment.get("XDG_DATA_DIRS");
    // Splitting on ':' keeps absolute entries only: "/a::b:/c" gives "/a" and "/c". The last entry
    // is handled before the npos check ends the loop.
    std::string_view list = data_dirs && !data_dirs->empty() ? std::string_view(*data_dirs) : kDefaultDataDirs;
    while (true) {
        std::size_t end = list.find(':');
        std::string_view entry = list.substr(0, end);
        if (!entry.empty() && entry.front() == '/')
            folders.emplace_back(std::string(entry));
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return folders;
}

}  // namespace

bool LinuxInstaller::on_path(std::string_view program) const {
    auto path = m_environment.get("PATH");
    // An unset PATH means not found.
    return path && platform::find_program_on_path(program, *path).has_value();
}

bool LinuxInstaller::has_desktop_entry() const {
    for (const platform::Path& folder : data_folders(m_environment)) {
        for (std::string_view name : kCcSwitchDesktopEntries) {
            // A failed inspection or an absent entry is skipped, and the search goes on to the
            // next name or folder.
            auto entry = m_files.inspect(folder / "applications" / std::string(name));
            // Package managers that link entries into place (Flatpak exports, Nix
            // profiles) count as much as a copied file. A folder we cannot look
            // into holds nothing we could use.
            if (entry && entry->has_value() &&
                ((*entry)->kind == platform::EntryKind::File || (*entry)->kind == platform::EntryKind::Link))
                return true;
        }
    }
    return false;
}

Result<void> LinuxInstaller::ensure_installed(const InstallTarget& target, const AppHandle&) {
    switch (target.product) {
    case Product::Codex:
        if (on_path(outside::kCodexLinuxProgram))
            return {};
        return fail(msg::kCodexMissingOnLinux);
    case Product::CcSwitch:
        if (on_path(outside::kCcSwitchLinuxProgram) || has_desktop_entry())
            return {};
        return fail(msg::kCcSwitchMissingOnLinux);
    }
    // Reached only for a Product value outside the listed cases.
    return fail(msg::kCcSwitchMissingOnLinux);
}

}  // namespace zt::installer
