/*
 * Connects to package catalogs and looks up one package by an exact, case-insensitive match,
 * waiting on the asynchronous operations by polling. Each api call passes through take_object,
 * take_value, take_interface or check_call, which turn a failure into a fixed Message. The first
 * failure returns through the Result macros. connect_catalog feeds find_single_package.
 * is_installed uses the local catalog of installed packages, and find_in_source uses a named
 * source after accepting its agreements.
 */
#include "installer/catalogs.hpp"

namespace zt::installer {
namespace {

// Shared by both operation kinds. The return type is whatever take_object yields for that
// operation's results, a Result holding a reference to the result object.
template <class Operation>
auto wait_until_done(const PackageManagerContext& context, const pm::Ref<Operation>& operation)
    -> decltype(take_object(context.api.get_results(operation), "")) {
    // The deadline and every sleep go through the context's clock, so the whole wait depends on
    // that one object.
    const auto deadline = context.clock.now() + kCatalogDeadline;
    for (;;) {
        // The async-info interface is queried again on every pass.
        ASSIGN_OR_RETURN(pm::Ref<pm::AsyncInfo> info,
                         take_interface(context.api.query<pm::AsyncInfo>(operation), msg::kSourceStatusUnreadable));
        ASSIGN_OR_RETURN(pm::AsyncStatus status,
                         take_value(context.api.async_status(info), msg::kSourceStatusUnreadable));
        // Completed, cancelled and failed alike: GetResults tells which.
        if (status != pm::AsyncStatus::Started)
            return take_object(context.api.get_results(operation), msg::kSourceUnreadable);
        // The deadline is checked only after the status, so an operation that finishes at the last
        // poll still yields its result. The outcome of the cancel is ignored, and the timeout
        // message is returned either way.
        if (context.clock.now() >= deadline) {
            (void)context.api.async_cancel(info);
            return fail(msg::kSourceTimedOut);
        }
        context.clock.sleep_for(kCatalogPollInterval);
    }
}

}  // namespace

// These two overloads fix the operation types that the template may be used with.
Result<pm::Ref<pm::ConnectResult>> wait_for_operation(const PackageManagerContext& context,
                                                      const pm::Ref<pm::ConnectOperation>& operation) {
    return wait_until_done(context, operation);
}

Result<pm::Ref<pm::FindPackagesResult>> wait_for_operation(const PackageManagerContext& context,
                                                           const pm::Ref<pm::FindPackagesOperation>& operation) {
    return wait_until_done(context, operation);
}

Result<pm::Ref<pm::PackageCatalog>> connect_catalog(const PackageManagerContext& context,
                                                    const pm::Ref<pm::PackageCatalogReference>& reference) {
    pm::PackageManagerApi& api = context.api;
    ASSIGN_OR_RETURN(pm::Ref<pm::ConnectOperation> operation,
                     take_object(api.connect_async(reference), msg::kSourceNotOpened));
    ASSIGN_OR_RETURN(pm::Ref<pm::ConnectResult> result, wait_for_operation(context, operation));
    // Any connect status other than Ok gives one message, without telling which status it was.
    ASSIGN_OR_RETURN(pm::ConnectResultStatus status,
                     take_value(api.connect_result_status(result), msg::kSourceStatusUnreadable));
    if (status != pm::ConnectResultStatus::Ok)
        return fail(msg::kSourceUnavailable);
    return take_object(api.connect_result_catalog(result), msg::kCatalogUnreadable);
}

Result<std::optional<pm::Ref<pm::CatalogPackage>>> find_single_package(const PackageManagerContext& context,
                                                                       const pm::Ref<pm::PackageCatalog>& catalog,
                                                                       pm::PackageMatchField field,
                                                                       std::string_view value) {
    using Found = std::optional<pm::Ref<pm::CatalogPackage>>;
    pm::PackageManagerApi& api = context.api;
    // Both option objects are activated fresh for each search.
    ASSIGN_OR_RETURN(pm::Ref<pm::FindPackagesOptions> options, create_object<pm::FindPackagesOptions>(api));
    ASSIGN_OR_RETURN(pm::Ref<pm::PackageMatchFilter> filter, create_object<pm::PackageMatchFilter>(api));
    // Field, match option and value are set in this order, and each failure has its own message.
    RETURN_IF_ERROR(check_call(api.put_filter_field(filter, field), msg::kFilterFieldNotSet));
    RETURN_IF_ERROR(check_call(api.put_filter_option(filter, pm::PackageFieldMatchOption::EqualsCaseInsensitive),
                               msg::kFilterOptionNotSet));
    RETURN_IF_ERROR(check_call(api.put_filter_value(filter, value), msg::kFilterValueNotSet));
    {
        // Filters, not Selectors: a selector would also match packages that
        // merely contain the value in another field. No result limit is set,
        // so that a second match is seen and refused.
        ASSIGN_OR_RETURN(pm::Ref<pm::PackageMatchFilterList> filters,
                         take_object(api.get_filters(options), msg::kFiltersUnreadable));
        // The list reference lives only in this block, so it is released before the search starts.
        RETURN_IF_ERROR(check_call(api.append_filter(filters, filter), msg::kFilterNotAppended));
    }
    ASSIGN_OR_RETURN(pm::Ref<pm::FindPackagesOperation> operation,
                     take_object(api.find_packages_async(catalog, options), msg::kSearchNotStarted));
    // A search that runs past kCatalogDeadline is cancelled and reported as timed out.
    ASSIGN_OR_RETURN(pm::Ref<pm::FindPackagesResult> result, wait_for_operation(context, operation));
    ASSIGN_OR_RETURN(pm::FindPackagesResultStatus status,
                     take_value(api.find_result_status(result), msg::kSearchStatusUnreadable));
    // Any status other than Ok gives kSearchFailed.
    if (status != pm::FindPackagesResultStatus::Ok)
        return fail(msg::kSearchFailed);
    ASSIGN_OR_RETURN(pm::Ref<pm::MatchResultList> matches,
                     take_object(api.find_result_matches(result), msg::kMatchesUnreadable));
    ASSIGN_OR_RETURN(std::uint32_t size, take_value(api.match_list_size(matches), msg::kMatchesUnreadable));
    // No match is a success with an empty optional, not an error.
    if (size == 0)
        return Found{};
    // Several matches are refused rather than choosing one.
    if (size > 1)
        return fail(msg::kAmbiguousMatch);
    // Index 0 is the only element, since the size is exactly 1 here.
    ASSIGN_OR_RETURN(pm::Ref<pm::MatchResult> match,
                     take_object(api.match_list_get_at(matches, 0), msg::kMatchUnreadable));
    ASSIGN_OR_RETURN(pm::Ref<pm::CatalogPackage> package,
                     take_object(api.match_catalog_package(match), msg::kMatchUnreadable));
    return Found{std::move(package)};
}

// True for one match and false for none. Several matches, or any failing step, give an error.
Result<bool> is_installed(const PackageManagerContext& context, const pm::Ref<pm::PackageManager>& manager,
                          pm::PackageMatchField field, std::string_view value) {
    // The local catalog of installed packages is connected for every call, so nothing is cached
    // between calls.
    ASSIGN_OR_RETURN(pm::Ref<pm::PackageCatalogReference> reference,
                     take_object(context.api.get_local_package_catalog(manager,
                                                                       pm::LocalPackageCatalog::InstalledPackages),
                                 msg::kInstalledCatalogUnavailable));
    ASSIGN_OR_RETURN(pm::Ref<pm::PackageCatalog> catalog, connect_catalog(context, reference));
    ASSIGN_OR_RETURN(std::optional<pm::Ref<pm::CatalogPackage>> package,
                     find_single_package(context, catalog, field, value));
    return package.has_value();
}

Result<std::optional<pm::Ref<pm::CatalogPackage>>> find_in_source(const PackageManagerContext& context,
                                                                  const pm::Ref<pm::PackageManager>& manager,
                                                                  std::string_view source_name,
                                                                  std::string_view package_id) {
    pm::PackageManagerApi& api = context.api;
    ASSIGN_OR_RETURN(pm::Ref<pm::PackageCatalogReference> reference,
                     take_object(api.get_package_catalog_by_name(manager, source_name), msg::kSourceNotFound));
    {
        // Failing to obtain this interface gives the same message as failing to set the flag. The
        // block releases the interface before connecting.
        ASSIGN_OR_RETURN(pm::Ref<pm::PackageCatalogReference3> reference3,
                         take_interface(api.query<pm::PackageCatalogReference3>(reference),
                                        msg::kSourceAgreementsNotAccepted));
        RETURN_IF_ERROR(check_call(api.put_accept_source_agreements(reference3, true),
                                   msg::kSourceAgreementsNotAccepted));
    }
    ASSIGN_OR_RETURN(pm::Ref<pm::PackageCatalog> catalog, connect_catalog(context, reference));
    // A source is always searched by Id, whereas is_installed takes the field from its caller.
    return find_single_package(context, catalog, pm::PackageMatchField::Id, package_id);
}

}  // namespace zt::installer
