#include "installer/access.hpp"

namespace zt::installer {

Result<OpenPackageManager> open_package_manager(pm::PackageManagerApi& api) {
    pm::HResult initialized = api.initialize_runtime();
    if (pm::failed(initialized))
        return unexpected(coded_message(msg::kRuntimeNotInitialized, initialized));
    // From here a failure leaves through the scope, which undoes the initialisation
    // after the objects obtained so far (declared below it) are released.
    RuntimeScope runtime(api);
    ASSIGN_OR_RETURN(pm::Ref<pm::PackageManager> manager, create_object<pm::PackageManager>(api));
    return OpenPackageManager{std::move(runtime), std::move(manager)};
}

}  // namespace zt::installer
