/*
 * Implements the Windows Package Manager path of the installer. It resolves the executable's
 * folder, places the metadata file there and opens the package manager. Only when the
 * installed-status check does not find the product does it find the package in its source and
 * install it. The result macros return the first failure unchanged, so later steps never run after
 * an error.
 */
#include "installer/package_manager_installer.hpp"

#include <optional>
#include <string>

#include "installer/catalogs.hpp"
#include "installer/install.hpp"
#include "installer/metadata_file.hpp"
#include "installer/progress.hpp"

namespace zt::installer {

Result<void> ensure_installed(const PackageManagerDependencies& dependencies, const InstallTarget& target,
                              const AppHandle& app) {
    auto executable = dependencies.executable_path();
    if (!executable)
        return fail(msg::kExecutableNotFound);
    // An executable path without a parent yields an empty folder, which is refused before any file
    // is placed.
    const platform::Path folder = executable->parent_path();
    if (folder.empty())
        return fail(msg::kExecutableFolderNotFound);
    // The metadata file is placed before open_package_manager runs, so a failure here ends the
    // call before the runtime is initialised.
    RETURN_IF_ERROR(place_metadata_file(dependencies.files, folder, dependencies.held_metadata));

    // Everything obtained below is declared after `open`, so it is released
    // first, in reverse order of creation, and the runtime is uninitialised last.
    ASSIGN_OR_RETURN(OpenPackageManager open, open_package_manager(dependencies.api));
    const PackageManagerContext context{dependencies.api, dependencies.clock};

    // When the product is already installed, the call succeeds without emitting any progress.
    ASSIGN_OR_RETURN(bool installed, is_installed(context, open.manager, target.installed_field, target.installed_value));
    if (installed)
        return {};

    emit_install_progress(*app, InstallProgressPayload{target.display_name, msg::kPhasePreparing, std::nullopt});

    ASSIGN_OR_RETURN(std::optional<pm::Ref<pm::CatalogPackage>> package,
                     find_in_source(context, open.manager, target.source_name, target.package_id));
    if (!package)
        return fail(std::string(msg::kNotInSourceBeforeName) + std::string(target.display_name) +
                    msg::kNotInSourceAfterName);
    ASSIGN_OR_RETURN(pm::Ref<pm::InstallOptions> options, make_install_options(dependencies.api));
    return run_install(context, open.manager, std::move(*package), std::move(options), target, app);
}

}  // namespace zt::installer
