/*
 * Builds the install options one setting at a time and runs one installation. run_install starts
 * the asynchronous install and attaches a progress forwarder gated by a shared alive flag. It then
 * polls the operation's status until it leaves Started or the deadline passes, cancelling on
 * time-out. Only after watching stops does it read the result status, extended error and restart
 * flag. It confirms the product through is_installed before reporting success.
 */
#include "installer/install.hpp"

#include <memory>
#include <string>

#include "installer/catalogs.hpp"
#include "installer/progress.hpp"

namespace zt::installer {
namespace {

// Clears the alive flag on every way out of watching, so that reports arriving
// later (the server may still hold the forwarder) emit nothing.
class StopForwarding {
public:
    explicit StopForwarding(AliveFlag alive) : m_alive(std::move(alive)) {}
    StopForwarding(const StopForwarding&) = delete;
    StopForwarding& operator=(const StopForwarding&) = delete;
    ~StopForwarding() { now(); }
    // Storing false twice is harmless, so the explicit call before judging the outcome and the
    // destructor's call can both run.
    void now() { m_alive->store(false); }

private:
    AliveFlag m_alive;
};

std::string with_name(const InstallTarget& target, std::string_view after) {
    return std::string(target.display_name) + std::string(after);
}

}  // namespace

Result<pm::Ref<pm::InstallOptions>> make_install_options(pm::PackageManagerApi& api) {
    ASSIGN_OR_RETURN(pm::Ref<pm::InstallOptions> options, create_object<pm::InstallOptions>(api));
    RETURN_IF_ERROR(check_call(api.put_install_mode(options, pm::PackageInstallMode::Silent),
                               msg::kInstallModeNotSet));
    RETURN_IF_ERROR(check_call(api.put_install_scope(options, pm::PackageInstallScope::User),
                               msg::kInstallScopeNotSet));
    {
        // The agreements setting lives on a later interface reached by QueryInterface; the block
        // releases it once set, and a failed query reports the agreements message.
        ASSIGN_OR_RETURN(pm::Ref<pm::InstallOptions5> options5,
                         take_interface(api.query<pm::InstallOptions5>(options), msg::kPackageAgreementsNotAccepted));
        RETURN_IF_ERROR(check_call(api.put_accept_package_agreements(options5, true),
                                   msg::kPackageAgreementsNotAccepted));
    }
    // False here keeps the installer's hash check on, so a mismatched download fails instead of
    // installing.
    RETURN_IF_ERROR(check_call(api.put_allow_hash_mismatch(options, false), msg::kHashCheckNotSet));
    {
        ASSIGN_OR_RETURN(pm::Ref<pm::InstallOptions4> options4,
                         take_interface(api.query<pm::InstallOptions4>(options), msg::kForceNotSet));
        RETURN_IF_ERROR(check_call(api.put_force(options4, false), msg::kForceNotSet));
    }
    return options;
}

Result<void> run_install(const PackageManagerContext& context, const pm::Ref<pm::PackageManager>& manager,
                         pm::Ref<pm::CatalogPackage>&& package_in, pm::Ref<pm::InstallOptions>&& options_in,
                         const InstallTarget& target, const AppHandle& app) {
    pm::PackageManagerApi& api = context.api;
    // Held here so that they go in reverse order of creation on every path:
    // the forwarder, the operation, the options, the package.
    pm::Ref<pm::CatalogPackage> package = std::move(package_in);
    pm::Ref<pm::InstallOptions> options = std::move(options_in);

    // If starting fails, the locals above still release the package and options on return.
    ASSIGN_OR_RETURN(pm::Ref<pm::InstallOperation> operation,
                     take_object(api.install_package_async(manager, package, options), msg::kInstallNotStarted));

    // The flag is shared because the server may call the forwarder after this function returns,
    // and the forwarder consults the flag.
    auto alive = std::make_shared<std::atomic<bool>>(true);
    auto forwarder = std::make_shared<ProgressForwarder>(app, alive, target);
    // Without a handler the installation still runs; only the ring stays still.
    (void)api.put_progress(operation, forwarder);
    StopForwarding stop(alive);

    // The deadline comes from the context's clock, so a test clock can drive the time-out without
    // real waiting.
    const auto deadline = context.clock.now() + kInstallDeadline;
    for (;;) {
        pm::AsyncStatus status;
        {
            // The status interface is queried again on each pass and released inside the block,
            // before sleeping.
            ASSIGN_OR_RETURN(pm::Ref<pm::AsyncInfo> info,
                             take_interface(api.query<pm::AsyncInfo>(operation), msg::kInstallStatusUnreadable));
            ASSIGN_OR_RETURN(status, take_value(api.async_status(info), msg::kInstallStatusUnreadable));
        }
        // Completed, Canceled and Error all end the loop alike; the outcome is judged from the
        // results below.
        if (status != pm::AsyncStatus::Started)
            break;
        // The check comes after a status read, so an operation that finished just at the limit is
        // still judged. At 200 ms over 1200 s that is about 6000 polls.
        if (context.clock.now() >= deadline) {
            // Cancelling is best effort: if the interface cannot be had, the time-out message is
            // returned all the same.
            auto info = api.query<pm::AsyncInfo>(operation);
            if (!pm::failed(info.code) && info.value)
                (void)api.async_cancel(info.value);
            return fail(with_name(target, msg::kInstallTimedOutAfterName));
        }
        context.clock.sleep_for(kInstallPollInterval);
    }
    // Watching is over; what follows judges the outcome.
    stop.now();

    // Status other than Ok reads the extended error and reports it as eight hex digits.
    ASSIGN_OR_RETURN(pm::Ref<pm::InstallResult> result,
                     take_object(api.get_results(operation), msg::kInstallNotFinished));
    ASSIGN_OR_RETURN(pm::InstallResultStatus status,
                     take_value(api.install_result_status(result), msg::kInstallResultUnreadable));
    if (status != pm::InstallResultStatus::Ok) {
        ASSIGN_OR_RETURN(pm::HResult code,
                         take_value(api.install_result_extended_error(result), msg::kInstallResultUnreadable));
        // For code 0x80070005 the text is the display name, then " 安装未完成（0x", then "80070005",
        // then the closing advice.
        return fail(with_name(target, msg::kInstallFailedAfterName) + hex_code(code) + msg::kInstallFailedAfterCode);
    }
    ASSIGN_OR_RETURN(bool reboot, take_value(api.install_result_reboot_required(result), msg::kRebootStateUnreadable));
    if (reboot)
        return fail(with_name(target, msg::kRebootRequiredAfterName));
    // Success requires the installed list to show the product afterwards, not just an Ok result
    // without a required restart.
    ASSIGN_OR_RETURN(bool installed, is_installed(context, manager, target.installed_field, target.installed_value));
    if (!installed)
        return fail(std::string(msg::kUnconfirmedBeforeName) + with_name(target, msg::kUnconfirmedAfterName));
    return {};
}

}  // namespace zt::installer
