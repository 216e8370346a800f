// The two products the installer knows, with their identities from the outside
// programs' header. Included by the installer, its callers and their tests.
#pragma once

#include <string_view>

#include "installer/installer_messages.hpp"
#include "outside/outside_programs.hpp"
#include "platform/package_manager.hpp"

namespace zt::installer {

enum class Product { Codex, CcSwitch };

struct InstallTarget {
    Product product;
    std::string_view display_name;    // the `product` of events, the name in messages
    std::string_view source_name;     // GetPackageCatalogByName
    std::string_view package_id;      // field Id in that source
    platform::pm::PackageMatchField installed_field;
    std::string_view installed_value;
    std::string_view installing_phase;  // the phase while the server reports Installing
};

inline constexpr InstallTarget kCodexTarget{
    Product::Codex,
    outside::kCodexDisplayName,
    outside::kCodexStoreSource,
    outside::kCodexStoreId,
    platform::pm::PackageMatchField::PackageFamilyName,
    outside::kCodexPackageFamily,
    msg::kPhaseDownloadingAndInstalling,  // a Store package downloads while it installs
};

inline constexpr InstallTarget kCcSwitchTarget{
    Product::CcSwitch,
    outside::kCcSwitchDisplayName,
    outside::kCcSwitchWingetSource,
    outside::kCcSwitchWingetId,
    platform::pm::PackageMatchField::Name,
    outside::kCcSwitchInstalledName,
    msg::kPhaseInstalling,
};

}  // namespace zt::installer
