/*
 * Checks how LinuxInstaller decides that Codex or CC Switch is already there, using real files
 * under a temporary folder and a FakeEnvironment for PATH, the XDG variables and the home folder.
 * outcome_of builds the same layout for every case, lets the case add files or change variables,
 * runs ensure_installed and returns the message, or "" when the product counts as installed. No
 * case installs anything, and none may send an event.
 */
#include "installer/linux_installer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/linux/files_linux.hpp"
#include "support/temp_dir.hpp"
#include "support/test_host.hpp"

namespace zt::installer {
namespace {

using platform::Path;
using testing::TempDir;
using testing::write_text;

class FakeEnvironment final : public platform::Environment {
public:
    // The transparent std::less<> lets find take the string_view passed to get without building a
    // string.
    std::map<std::string, std::string, std::less<>> variables;
    std::optional<Path> home;

    // A missing name gives nullopt, which stays distinct from a variable set to an empty string,
    // as the empty XDG_DATA_HOME case needs.
    std::optional<std::string> get(std::string_view name) const override {
        auto it = variables.find(name);
        if (it == variables.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<Path> home_folder() const override { return home; }
};

// The default owner_all gives the owner read, write and execute; a case passes other bits to make
// a file that cannot be run.
void make_program(const Path& path, std::filesystem::perms mode = std::filesystem::perms::owner_all) {
    write_text(path, "#!/bin/sh\n");
    std::filesystem::permissions(path, mode);
}

constexpr const char* kCodexMissing =
    "未找到 Codex，请先在终端运行“npm install -g @openai/codex”安装后再点击启动GPT。";
constexpr const char* kCcSwitchMissing =
    "未找到 CC Switch，请从 CC Switch 的 GitHub 发布页下载 Linux 安装包（.deb 或 .rpm；AppImage 请以 cc-switch "
    "为名放入 PATH）安装后再点击启动GPT。";

// A home folder, two PATH folders and two system data folders; each case puts
// things in some of them and sets the variables its way.
struct Case {
    const char* what;
    const InstallTarget& target;
    // Runs after the standard layout is made and before the installer is built, so its files and
    // variables are what the installer sees.
    std::function<void(const TempDir&, FakeEnvironment&)> arrange;
    const char* message;  // "" when installed
};

// PATH is bin1 then bin2 and XDG_DATA_DIRS is usr/local/share then usr/share, all absolute under
// the temporary folder; XDG_DATA_HOME starts unset. All five folders exist before the case runs.
std::string outcome_of(const Case& c) {
    TempDir dir;
    FakeEnvironment environment;
    environment.home = dir / "home";
    environment.variables["PATH"] = (dir / "bin1").string() + ":" + (dir / "bin2").string();
    environment.variables["XDG_DATA_DIRS"] = (dir / "usr/local/share").string() + ":" + (dir / "usr/share").string();
    for (const char* folder : {"home", "bin1", "bin2", "usr/local/share", "usr/share"})
        std::filesystem::create_directories(dir / folder);
    c.arrange(dir, environment);
    platform::PosixFileSystem files;
    LinuxInstaller installer(environment, files);
    auto host = std::make_shared<testing::TestHost>();
    auto result = installer.ensure_installed(c.target, host);
    // Checking never reports progress, whatever the result.
    EXPECT_EQ(host->events().size(), 0u) << c.what;
    return result ? std::string() : result.error().text;
}

// Codex counts only as a runnable file, not a folder, reached through an absolute PATH folder; the
// second folder is searched too, and a link counts when its target does.
TEST(LinuxInstaller, CodexCountsAsInstalledWhenItsProgramIsOnThePath) {
    const Case cases[] = {
        {"nothing anywhere", kCodexTarget, [](const TempDir&, FakeEnvironment&) {}, kCodexMissing},
        {"in the second PATH folder", kCodexTarget,
         [](const TempDir& d, FakeEnvironment&) { make_program(d / "bin2/codex"); }, ""},
        {"a link to the program, as npm makes it", kCodexTarget,
         [](const TempDir& d, FakeEnvironment&) {
             make_program(d / "lib/node_modules/@openai/codex/bin/codex.js");
             // The link sits on the PATH while the program lives elsewhere, so the check must
             // follow it.
             std::filesystem::create_symlink(d / "lib/node_modules/@openai/codex/bin/codex.js", d / "bin1/codex");
         },
         ""},
        {"a dangling link", kCodexTarget,
         [](const TempDir& d, FakeEnvironment&) { std::filesystem::create_symlink(d / "gone", d / "bin1/codex"); },
         kCodexMissing},
        {"a file nobody may run", kCodexTarget,
         [](const TempDir& d, FakeEnvironment&) {
             // Read and write for the owner, but no execute bit anywhere.
             make_program(d / "bin1/codex", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
         },
         kCodexMissing},
        {"a folder of that name", kCodexTarget,
         [](const TempDir& d, FakeEnvironment&) { std::filesystem::create_directories(d / "bin1/codex"); },
         kCodexMissing},
        {"in a folder not on the PATH", kCodexTarget,
         [](const TempDir& d, FakeEnvironment&) { make_program(d / "home/codex"); }, kCodexMissing},
        {"no PATH at all", kCodexTarget,
         [](const TempDir& d, FakeEnvironment& e) {
             make_program(d / "bin1/codex");
             // PATH is removed, not emptied, while the program stays in bin1.
             e.variables.erase("PATH");
         },
         kCodexMissing},
        // A relative PATH entry means "wherever we were started": not a place to rely on.
        {"only under a relative PATH entry", kCodexTarget,
         [](const TempDir& d, FakeEnvironment& e) {
             make_program(d / "bin1/codex");
             // Only the relative bin1 and an empty entry could lead to the program; the absolute
             // bin2 holds nothing.
             e.variables["PATH"] = "bin1::" + (d / "bin2").string();
         },
         kCodexMissing},
        // CC Switch's desktop entry says nothing about Codex.
        {"only CC Switch present", kCodexTarget,
         [](const TempDir& d, FakeEnvironment&) {
             make_program(d / "bin1/cc-switch");
             write_text(d / "usr/share/applications/cc-switch.desktop", "[Desktop Entry]\n");
         },
         kCodexMissing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome_of(c), c.message) << c.what;
}

// CC Switch counts when its program is on the PATH, or when a file named cc-switch.desktop or "CC
// Switch.desktop", directly or through a link, is in the applications folder of the user data
// folder or of any XDG_DATA_DIRS folder.
TEST(LinuxInstaller, CcSwitchCountsAsInstalledByItsProgramOrItsDesktopEntry) {
    const Case cases[] = {
        {"nothing anywhere", kCcSwitchTarget, [](const TempDir&, FakeEnvironment&) {}, kCcSwitchMissing},
        {"its program on the PATH", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment&) { make_program(d / "bin1/cc-switch"); }, ""},
        {"its entry in a system data folder", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment&) {
             write_text(d / "usr/share/applications/cc-switch.desktop", "[Desktop Entry]\n");
         },
         ""},
        {"its entry under the product's name, in the first system data folder", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment&) {
             write_text(d / "usr/local/share/applications/CC Switch.desktop", "[Desktop Entry]\n");
         },
         ""},
        {"its entry in XDG_DATA_HOME", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment& e) {
             e.variables["XDG_DATA_HOME"] = (d / "data").string();
             write_text(d / "data/applications/cc-switch.desktop", "[Desktop Entry]\n");
         },
         ""},
        {"its entry in ~/.local/share when XDG_DATA_HOME is unset", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment&) {
             write_text(d / "home/.local/share/applications/cc-switch.desktop", "[Desktop Entry]\n");
         },
         ""},
        {"its entry in ~/.local/share when XDG_DATA_HOME is empty", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment& e) {
             // Set but empty behaves like unset: the home fallback is searched.
             e.variables["XDG_DATA_HOME"] = "";
             write_text(d / "home/.local/share/applications/cc-switch.desktop", "[Desktop Entry]\n");
         },
         ""},
        {"a linked entry, as Flatpak exports it", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment&) {
             write_text(d / "exports/cc-switch.desktop", "[Desktop Entry]\n");
             std::filesystem::create_directories(d / "usr/share/applications");
             // create_symlink makes no parent folders, while the write_text calls here evidently
             // do, hence the folder is made first.
             std::filesystem::create_symlink(d / "exports/cc-switch.desktop",
                                             d / "usr/share/applications/cc-switch.desktop");
         },
         ""},
        // XDG_DATA_DIRS replaces the default list; a relative XDG_DATA_HOME is ignored.
        {"an entry only where XDG_DATA_DIRS no longer points", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment& e) {
             // usr/share drops out of the search once XDG_DATA_DIRS names only usr/local/share.
             e.variables["XDG_DATA_DIRS"] = (d / "usr/local/share").string();
             write_text(d / "usr/share/applications/cc-switch.desktop", "[Desktop Entry]\n");
         },
         kCcSwitchMissing},
        {"an entry only under a relative XDG_DATA_HOME", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment& e) {
             // The entry lies in home/.local/share, the very folder used when the variable is
             // unset, yet it is not found: a relative value is not replaced by that default.
             e.variables["XDG_DATA_HOME"] = "home/.local/share";
             write_text(d / "home/.local/share/applications/cc-switch.desktop", "[Desktop Entry]\n");
         },
         kCcSwitchMissing},
        {"an entry with another name", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment&) {
             // A name that merely begins with cc-switch does not match.
             write_text(d / "usr/share/applications/cc-switch-helper.desktop", "[Desktop Entry]\n");
         },
         kCcSwitchMissing},
        {"a folder where the entry would be", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment&) {
             // A folder carrying the entry's name is not an entry.
             std::filesystem::create_directories(d / "usr/share/applications/cc-switch.desktop");
         },
         kCcSwitchMissing},
        {"only Codex present", kCcSwitchTarget,
         [](const TempDir& d, FakeEnvironment&) { make_program(d / "bin1/codex"); }, kCcSwitchMissing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome_of(c), c.message) << c.what;
}

}  // namespace
}  // namespace zt::installer
