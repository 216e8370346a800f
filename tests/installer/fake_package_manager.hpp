// A scripted Windows Package Manager for the installer's tests: an installed
// list and named sources to search, operations that finish after a given number
// of status reads (or never), a fault that can be put into any one call, a log
// of every call in order, and a count of every reference handed out and
// released.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/package_manager.hpp"

namespace zt::testing {

namespace pm = platform::pm;

struct FakePackage {
    std::string id;
    std::string name;
    std::string family;
};

// The `occurrence`-th call named `call` answers `code`. A code that is not a
// failure means "succeeded without handing back an object".
struct Fault {
    std::string call;
    int occurrence = 1;
    pm::HResult code = 0;
};

// What InstallPackageAsync saw in the options.
struct InstallSettings {
    std::optional<pm::PackageInstallMode> mode;
    std::optional<pm::PackageInstallScope> scope;
    std::optional<bool> accept_package_agreements;
    std::optional<bool> allow_hash_mismatch;
    std::optional<bool> force;
    std::string package_id;
};

class FakePackageManager final : public pm::PackageManagerApi {
public:
    struct Node;

    // --- the world ---
    std::vector<FakePackage> installed;
    std::map<std::string, std::vector<FakePackage>> sources;
    // Status reads that answer Started before an operation finishes; -1: never.
    int catalog_reads_before_done = 0;
    int install_reads_before_done = 0;
    pm::AsyncStatus finished_status = pm::AsyncStatus::Completed;
    pm::ConnectResultStatus connect_status = pm::ConnectResultStatus::Ok;
    pm::FindPackagesResultStatus find_status = pm::FindPackagesResultStatus::Ok;
    pm::InstallResultStatus install_status = pm::InstallResultStatus::Ok;
    pm::HResult extended_error = 0;
    bool reboot_required = false;
    // Whether a successful installation shows up in the installed list.
    bool installation_registers = true;
    // Reports handed to the progress handler just before the n-th status read
    // (counted from 1) of the installation answers.
    std::multimap<int, pm::InstallProgress> progress_at_read;
    std::vector<Fault> faults;

    // --- what happened ---
    std::vector<std::string> calls;  // "name" or "name argument", in order
    std::optional<InstallSettings> install;
    std::shared_ptr<pm::InstallProgressHandler> handler;  // as the server holds it
    int uninitialized = 0;
    int live_at_uninitialize = -1;
    int cancels = 0;

    // Every reference handed out whose release count is not exactly 1, as
    // "what ×count"; empty when all were released once.
    std::vector<std::string> unbalanced_references() const;
    int live_references() const { return m_live; }
    // The identifier of the package a reference stands for.
    std::string package_id(const pm::Ref<pm::CatalogPackage>& package);

    // --- the API ---
    pm::HResult initialize_runtime() override;
    void uninitialize_runtime() override;
    pm::Answer<pm::Ref<pm::Unknown>> activate(const pm::Guid& class_id) override;
    pm::Answer<std::unique_ptr<pm::Object>> query_interface(const pm::Object& object,
                                                            const pm::Guid& interface_id) override;
    pm::Answer<pm::Ref<pm::PackageCatalogReference>> get_local_package_catalog(
        const pm::Ref<pm::PackageManager>& manager, pm::LocalPackageCatalog which) override;
    pm::Answer<pm::Ref<pm::PackageCatalogReference>> get_package_catalog_by_name(
        const pm::Ref<pm::PackageManager>& manager, std::string_view name) override;
    pm::Answer<pm::Ref<pm::InstallOperation>> install_package_async(const pm::Ref<pm::PackageManager>& manager,
                                                                    const pm::Ref<pm::CatalogPackage>& package,
                                                                    const pm::Ref<pm::InstallOptions>& options) override;
    pm::Answer<pm::Ref<pm::ConnectOperation>> connect_async(const pm::Ref<pm::PackageCatalogReference>& reference) override;
    pm::HResult put_accept_source_agreements(const pm::Ref<pm::PackageCatalogReference3>& reference,
                                             bool accept) override;
    pm::Answer<pm::ConnectResultStatus> connect_result_status(const pm::Ref<pm::ConnectResult>& result) override;
    pm::Answer<pm::Ref<pm::PackageCatalog>> connect_result_catalog(const pm::Ref<pm::ConnectResult>& result) override;
    pm::Answer<pm::Ref<pm::FindPackagesOperation>> find_packages_async(
        const pm::Ref<pm::PackageCatalog>& catalog, const pm::Ref<pm::FindPackagesOptions>& options) override;
    pm::Answer<pm::Ref<pm::PackageMatchFilterList>> get_filters(const pm::Ref<pm::FindPackagesOptions>& options) override;
    pm::HResult append_filter(const pm::Ref<pm::PackageMatchFilterList>& filters,
                              const pm::Ref<pm::PackageMatchFilter>& filter) override;
    pm::HResult put_filter_field(const pm::Ref<pm::PackageMatchFilter>& filter, pm::PackageMatchField field) override;
    pm::HResult put_filter_option(const pm::Ref<pm::PackageMatchFilter>& filter,
                                  pm::PackageFieldMatchOption option) override;
    pm::HResult put_filter_value(const pm::Ref<pm::PackageMatchFilter>& filter, std::string_view value) override;
    pm::Answer<pm::FindPackagesResultStatus> find_result_status(const pm::Ref<pm::FindPackagesResult>& result) override;
    pm::Answer<pm::Ref<pm::MatchResultList>> find_result_matches(const pm::Ref<pm::FindPackagesResult>& result) override;
    pm::Answer<std::uint32_t> match_list_size(const pm::Ref<pm::MatchResultList>& list) override;
    pm::Answer<pm::Ref<pm::MatchResult>> match_list_get_at(const pm::Ref<pm::MatchResultList>& list,
                                                           std::uint32_t index) override;
    pm::Answer<pm::Ref<pm::CatalogPackage>> match_catalog_package(const pm::Ref<pm::MatchResult>& match) override;
    pm::HResult put_install_mode(const pm::Ref<pm::InstallOptions>& options, pm::PackageInstallMode mode) override;
    pm::HResult put_install_scope(const pm::Ref<pm::InstallOptions>& options, pm::PackageInstallScope scope) override;
    pm::HResult put_allow_hash_mismatch(const pm::Ref<pm::InstallOptions>& options, bool allow) override;
    pm::HResult put_accept_package_agreements(const pm::Ref<pm::InstallOptions5>& options, bool accept) override;
    pm::HResult put_force(const pm::Ref<pm::InstallOptions4>& options, bool force) override;
    pm::Answer<pm::AsyncStatus> async_status(const pm::Ref<pm::AsyncInfo>& info) override;
    pm::HResult async_cancel(const pm::Ref<pm::AsyncInfo>& info) override;
    pm::Answer<pm::Ref<pm::ConnectResult>> get_results(const pm::Ref<pm::ConnectOperation>& operation) override;
    pm::Answer<pm::Ref<pm::FindPackagesResult>> get_results(const pm::Ref<pm::FindPackagesOperation>& operation) override;
    pm::Answer<pm::Ref<pm::InstallResult>> get_results(const pm::Ref<pm::InstallOperation>& operation) override;
    pm::HResult put_progress(const pm::Ref<pm::InstallOperation>& operation,
                             std::shared_ptr<pm::InstallProgressHandler> handler) override;
    pm::Answer<pm::InstallResultStatus> install_result_status(const pm::Ref<pm::InstallResult>& result) override;
    pm::Answer<pm::HResult> install_result_extended_error(const pm::Ref<pm::InstallResult>& result) override;
    pm::Answer<bool> install_result_reboot_required(const pm::Ref<pm::InstallResult>& result) override;

private:
    class FakeObject;
    struct Reference {
        std::string what;
        int releases = 0;
    };

    // Logs the call and answers the fault put into it, if any.
    std::optional<pm::HResult> enter(const std::string& name, const std::string& argument = {});
    std::unique_ptr<pm::Object> reference_to(std::shared_ptr<Node> node);
    template <class T>
    pm::Ref<T> make(std::shared_ptr<Node> node) {
        return pm::Ref<T>(reference_to(std::move(node)));
    }
    void released(int index);
    template <class T>
    Node& node_of(const pm::Ref<T>& ref);
    pm::AsyncStatus advance(Node& operation);
    template <class T>
    pm::Answer<pm::Ref<T>> results_of(Node& operation);

    std::map<std::string, int> m_counts;
    std::vector<Reference> m_references;
    int m_live = 0;
    int m_install_reads = 0;
};

// A monotonic clock that moves only when the code under test sleeps.
class FakeClock final : public platform::Clock {
public:
    std::chrono::steady_clock::time_point now() const override { return m_now; }
    std::optional<std::int64_t> system_time_ns() const override { return 0; }
    void sleep_for(std::chrono::milliseconds duration) override {
        sleeps.push_back(duration);
        m_now += duration;
    }
    std::chrono::milliseconds elapsed() const { return std::chrono::duration_cast<std::chrono::milliseconds>(m_now - kStart); }

    std::vector<std::chrono::milliseconds> sleeps;

private:
    static constexpr std::chrono::steady_clock::time_point kStart{std::chrono::hours(1)};
    std::chrono::steady_clock::time_point m_now = kStart;
};

}  // namespace zt::testing
