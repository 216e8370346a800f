// What the tests of the installer's Windows layer share: the scripted package
// manager with a small world (an installed list, the "winget" and "msstore"
// sources), a fake clock, a folder whose metadata file is already in place, and
// an application handle that records events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "installer/fake_package_manager.hpp"
#include "installer/metadata_file.hpp"
#include "installer/package_manager_installer.hpp"
#include "support/test_host.hpp"

namespace zt::testing {

// A folder on which only the metadata file exists, with the given bytes.
class MetadataOnlyFileSystem final : public platform::FileSystem {
public:
    std::string content;
    std::vector<platform::Path> inspected;

    platform::Outcome<std::optional<platform::EntryInfo>> inspect(const platform::Path& path) override {
        inspected.push_back(path);
        if (path.filename() != installer::kMetadataFileName)
            return std::optional<platform::EntryInfo>{};
        return std::optional<platform::EntryInfo>{platform::EntryInfo{platform::EntryKind::File, content.size()}};
    }
    platform::Outcome<std::string> read_file(const platform::Path&, std::uint64_t) override { return content; }
    platform::Outcome<void> create_folders(const platform::Path&, platform::Privacy) override { return refused(); }
    platform::Outcome<std::unique_ptr<platform::NewFile>> create_new_file(const platform::Path&,
                                                                          platform::Privacy) override {
        return refused();
    }
    platform::Outcome<void> replace(const platform::Path&, const platform::Path&) override { return refused(); }
    platform::Outcome<void> rename_no_replace(const platform::Path&, const platform::Path&) override {
        return refused();
    }
    platform::Outcome<void> remove_file(const platform::Path&) override { return refused(); }
    platform::Outcome<void> flush_folder(const platform::Path&) override { return refused(); }
    platform::Outcome<std::vector<std::string>> list_folder(const platform::Path&) override { return refused(); }

private:
    static Unexpected<platform::Error> refused() { return platform::platform_error(platform::ErrorKind::AccessDenied); }
};

inline const FakePackage kCcSwitchPackage{"farion1231.CC-Switch", "CC Switch", ""};
inline const FakePackage kCodexPackage{"9PLM9XGG6VKS", "Codex", "OpenAI.Codex_2p2nqsd0c76g0"};

struct InstallerRig {
    FakePackageManager api;
    FakeClock clock;
    MetadataOnlyFileSystem files;
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::string held = "MZ\x90 the held metadata";
    platform::Outcome<platform::Path> executable = platform::Path("C:/Program Files/ZT/zt-agent.exe");

    InstallerRig() {
        files.content = held;
        // Neighbours whose fields resemble the products', so a search that
        // forgets its filter or compares the wrong field finds too much.
        api.installed = {{"Git.Git", "Git", ""}, {"Microsoft.WindowsTerminal", "Windows Terminal", "Microsoft.WindowsTerminal_8wekyb3d8bbwe"}};
        api.sources["winget"] = {kCcSwitchPackage, {"farion1231.CC-Switch.Beta", "CC Switch Beta", ""}, {"Git.Git", "Git", ""}};
        api.sources["msstore"] = {kCodexPackage, {"9NBLGGH4NNS1", "App Installer", "Microsoft.DesktopAppInstaller_8wekyb3d8bbwe"}};
    }

    installer::PackageManagerDependencies dependencies() {
        return {api, clock, files, held, [this] { return executable; }};
    }
    Result<void> ensure(const installer::InstallTarget& target) {
        return installer::ensure_installed(dependencies(), target, host);
    }
    // The JSON of every install-progress event so far.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& event : host->events()) {
            EXPECT_EQ(event.name, "install-progress");
            out.push_back(event.payload.dump());
        }
        return out;
    }
};

// The message, or "" for success.
inline std::string outcome(const Result<void>& result) { return result ? std::string() : result.error().text; }

}  // namespace zt::testing
