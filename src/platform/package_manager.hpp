// The Windows Package Manager's COM API (namespace Microsoft.Management.Deployment),
// one member per call the installer makes, so that the Windows implementation is
// a thin adapter over the raw interfaces and the installer is tested against a
// scripted fake. Included by the installer and by its tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

namespace zt::platform::pm {

// A call's result code: an HRESULT, negative for a failure.
using HResult = std::int32_t;

inline constexpr HResult kSOk = 0;
inline constexpr HResult kEPointer = static_cast<HResult>(0x80004003u);
inline constexpr HResult kENoInterface = static_cast<HResult>(0x80004002u);

constexpr bool failed(HResult code) { return code < 0; }

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const Guid&, const Guid&) = default;
};

// One counted reference to a server object (an interface pointer). Destroying
// it releases that reference: the adapter's subclass calls Release there, so a
// reference can never be released twice or forgotten on an early return.
class Object {
public:
    virtual ~Object() = default;
};

// A reference typed by the interface it was obtained as; it may be null, which
// is how a call that succeeded without handing back an object shows. Move-only.
template <class Interface>
class Ref {
public:
    Ref() = default;
    explicit Ref(std::unique_ptr<Object> object) : m_object(std::move(object)) {}

    explicit operator bool() const { return m_object != nullptr; }
    Object* get() const { return m_object.get(); }
    void reset() { m_object.reset(); }

private:
    std::unique_ptr<Object> m_object;
};

// What a call answered: its result code and, where it hands something back, that
// value. The value means nothing when the code is a failure.
template <class T>
struct Answer {
    HResult code = kSOk;
    T value{};
};

// Interfaces, named by what they are. The four activatable classes carry their
// class identifier; interfaces the installer asks for by QueryInterface carry
// their interface identifier. The others are handed back by the server already
// typed.
struct Unknown {};  // IUnknown, as activation hands it back
struct PackageManager {
    static constexpr Guid kClassId{0xC53A4F16, 0x787E, 0x42A4, {0xB3, 0x04, 0x29, 0xEF, 0xFB, 0x4B, 0xF5, 0x97}};
    static constexpr Guid kInterfaceId{0xB375E3B9, 0xF2E0, 0x5C93, {0x87, 0xA7, 0xB6, 0x74, 0x97, 0xF7, 0xE5, 0x93}};
};
struct FindPackagesOptions {
    static constexpr Guid kClassId{0x572DED96, 0x9C60, 0x4526, {0x8F, 0x92, 0xEE, 0x7D, 0x91, 0xD3, 0x8C, 0x1A}};
    static constexpr Guid kInterfaceId{0xA5270EDD, 0x7DA7, 0x57A3, {0xBA, 0xCE, 0xF2, 0x59, 0x35, 0x53, 0x56, 0x1F}};
};
struct PackageMatchFilter {
    static constexpr Guid kClassId{0xD02C9DAF, 0x99DC, 0x429C, {0xB5, 0x03, 0x4E, 0x50, 0x4E, 0x4A, 0xB0, 0x00}};
    static constexpr Guid kInterfaceId{0xD981ECA3, 0x4DE5, 0x5AD7, {0x96, 0x7A, 0x69, 0x8C, 0x7D, 0x60, 0xFC, 0x3B}};
};
struct InstallOptions {
    static constexpr Guid kClassId{0x1095F097, 0xEB96, 0x453B, {0xB4, 0xE6, 0x16, 0x13, 0x63, 0x7F, 0x3B, 0x14}};
    static constexpr Guid kInterfaceId{0x6EE9DB69, 0xAB48, 0x5E72, {0xA4, 0x74, 0x33, 0xA9, 0x24, 0xCD, 0x23, 0xB3}};
};
struct InstallOptions5 {
    static constexpr Guid kInterfaceId{0xCDA16279, 0x1EBE, 0x58E4, {0xB9, 0x76, 0x6C, 0xC9, 0x4D, 0x89, 0x1D, 0xD9}};
};
struct InstallOptions4 {
    static constexpr Guid kInterfaceId{0x50E8D7AD, 0xC7C6, 0x5E78, {0xA7, 0x94, 0x83, 0xF5, 0xEF, 0x04, 0xF1, 0xB9}};
};
struct PackageCatalogReference {};
struct PackageCatalogReference3 {
    static constexpr Guid kInterfaceId{0x10FD6007, 0xDA3D, 0x529C, {0xA9, 0x17, 0x91, 0x38, 0xAA, 0xE3, 0x4C, 0x2E}};
};
struct AsyncInfo {  // IAsyncInfo of the Windows Runtime
    static constexpr Guid kInterfaceId{0x00000036, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
};
struct ConnectOperation {};        // IAsyncOperation<ConnectResult>
struct ConnectResult {};
struct PackageCatalog {};
struct FindPackagesOperation {};   // IAsyncOperation<FindPackagesResult>
struct FindPackagesResult {};
struct PackageMatchFilterList {};  // IVector<PackageMatchFilter>
struct MatchResultList {};         // IVectorView<MatchResult>
struct MatchResult {};
struct CatalogPackage {};
struct InstallOperation {};        // IAsyncOperationWithProgress<InstallResult, InstallProgress>
struct InstallResult {};

// Enumerations, with the server's values. Each has a fixed underlying type, so
// a value the server adds later is still representable.
enum class LocalPackageCatalog : std::int32_t { InstalledPackages = 0 };
enum class PackageMatchField : std::int32_t { Id = 1, Name = 2, PackageFamilyName = 6 };
enum class PackageFieldMatchOption : std::int32_t { EqualsCaseInsensitive = 1 };
enum class PackageInstallMode : std::int32_t { Silent = 1 };
enum class PackageInstallScope : std::int32_t { User = 1 };
enum class AsyncStatus : std::int32_t { Started = 0, Completed = 1, Canceled = 2, Error = 3 };
enum class ConnectResultStatus : std::int32_t { Ok = 0 };
enum class FindPackagesResultStatus : std::int32_t { Ok = 0 };
enum class InstallResultStatus : std::int32_t { Ok = 0 };
enum class PackageInstallProgressState : std::int32_t {
    Queued = 0,
    Downloading = 1,
    Installing = 2,
    PostInstall = 3,
    Finished = 4,
};

// The server's progress record, as far as the installer reads it.
struct InstallProgress {
    PackageInstallProgressState state = PackageInstallProgressState::Queued;
    std::uint64_t bytes_required = 0;
    double download_progress = 0;      // 0 to 1, as the server claims
    double installation_progress = 0;  // 0 to 1, as the server claims
};

// The program's own progress handler. The adapter wraps it in an agile,
// free-threaded COM delegate that keeps it alive for as long as the server
// holds the delegate, which may be after the installation was judged.
class InstallProgressHandler {
public:
    // AsyncOperationProgressHandler<InstallResult, InstallProgress>, the
    // interface the adapter's delegate answers besides IUnknown, IAgileObject
    // and IMarshal.
    static constexpr Guid kDelegateInterfaceId{
        0xDD4C40F3, 0x4D78, 0x5962, {0xA7, 0x5E, 0xAD, 0x28, 0x8B, 0x55, 0x6A, 0x38}};

    virtual ~InstallProgressHandler() = default;
    // Called on any thread, concurrently with the installer's own calls.
    virtual void invoke(const InstallProgress& progress) noexcept = 0;
};

// Every call the installer makes. Each answers its HRESULT; a call that hands
// back an object may succeed with none (a null Ref), which the caller must treat
// as a failure. Arguments that are Refs are never null. Text goes in as UTF-8;
// the adapter makes a Windows Runtime string for the call and frees it after.
// All calls block the calling thread, which must not be a single-threaded
// apartment.
class PackageManagerApi {
public:
    virtual ~PackageManagerApi() = default;

    // RoInitialize(RO_INIT_MULTITHREADED). Each result that is not a failure
    // (S_FALSE for a thread already initialised included) must be paired with
    // one uninitialize_runtime, after every object of the request is released.
    virtual HResult initialize_runtime() = 0;
    // RoUninitialize.
    virtual void uninitialize_runtime() = 0;

    // CoCreateInstance(class_id, no outer object, CLSCTX_LOCAL_SERVER, IID_IUnknown).
    virtual Answer<Ref<Unknown>> activate(const Guid& class_id) = 0;
    // QueryInterface on any object.
    virtual Answer<std::unique_ptr<Object>> query_interface(const Object& object, const Guid& interface_id) = 0;

    // IPackageManager.
    virtual Answer<Ref<PackageCatalogReference>> get_local_package_catalog(const Ref<PackageManager>& manager,
                                                                           LocalPackageCatalog which) = 0;
    virtual Answer<Ref<PackageCatalogReference>> get_package_catalog_by_name(const Ref<PackageManager>& manager,
                                                                             std::string_view name) = 0;
    virtual Answer<Ref<InstallOperation>> install_package_async(const Ref<PackageManager>& manager,
                                                                const Ref<CatalogPackage>& package,
                                                                const Ref<InstallOptions>& options) = 0;

    // IPackageCatalogReference and IPackageCatalogReference3.
    virtual Answer<Ref<ConnectOperation>> connect_async(const Ref<PackageCatalogReference>& reference) = 0;
    virtual HResult put_accept_source_agreements(const Ref<PackageCatalogReference3>& reference, bool accept) = 0;

    // ConnectResult.
    virtual Answer<ConnectResultStatus> connect_result_status(const Ref<ConnectResult>& result) = 0;
    virtual Answer<Ref<PackageCatalog>> connect_result_catalog(const Ref<ConnectResult>& result) = 0;

    // PackageCatalog.
    virtual Answer<Ref<FindPackagesOperation>> find_packages_async(const Ref<PackageCatalog>& catalog,
                                                                   const Ref<FindPackagesOptions>& options) = 0;

    // IFindPackagesOptions (Filters) and IVector<PackageMatchFilter> (Append).
    virtual Answer<Ref<PackageMatchFilterList>> get_filters(const Ref<FindPackagesOptions>& options) = 0;
    virtual HResult append_filter(const Ref<PackageMatchFilterList>& filters,
                                  const Ref<PackageMatchFilter>& filter) = 0;

    // IPackageMatchFilter.
    virtual HResult put_filter_field(const Ref<PackageMatchFilter>& filter, PackageMatchField field) = 0;
    virtual HResult put_filter_option(const Ref<PackageMatchFilter>& filter, PackageFieldMatchOption option) = 0;
    virtual HResult put_filter_value(const Ref<PackageMatchFilter>& filter, std::string_view value) = 0;

    // FindPackagesResult, IVectorView<MatchResult> and MatchResult.
    virtual Answer<FindPackagesResultStatus> find_result_status(const Ref<FindPackagesResult>& result) = 0;
    virtual Answer<Ref<MatchResultList>> find_result_matches(const Ref<FindPackagesResult>& result) = 0;
    virtual Answer<std::uint32_t> match_list_size(const Ref<MatchResultList>& list) = 0;
    virtual Answer<Ref<MatchResult>> match_list_get_at(const Ref<MatchResultList>& list, std::uint32_t index) = 0;
    virtual Answer<Ref<CatalogPackage>> match_catalog_package(const Ref<MatchResult>& match) = 0;

    // IInstallOptions, IInstallOptions5 and IInstallOptions4.
    virtual HResult put_install_mode(const Ref<InstallOptions>& options, PackageInstallMode mode) = 0;
    virtual HResult put_install_scope(const Ref<InstallOptions>& options, PackageInstallScope scope) = 0;
    virtual HResult put_allow_hash_mismatch(const Ref<InstallOptions>& options, bool allow) = 0;
    virtual HResult put_accept_package_agreements(const Ref<InstallOptions5>& options, bool accept) = 0;
    virtual HResult put_force(const Ref<InstallOptions4>& options, bool force) = 0;

    // Asynchronous operations: IAsyncInfo (queried on the operation), GetResults, Progress.
    virtual Answer<AsyncStatus> async_status(const Ref<AsyncInfo>& info) = 0;
    virtual HResult async_cancel(const Ref<AsyncInfo>& info) = 0;
    virtual Answer<Ref<ConnectResult>> get_results(const Ref<ConnectOperation>& operation) = 0;
    virtual Answer<Ref<FindPackagesResult>> get_results(const Ref<FindPackagesOperation>& operation) = 0;
    virtual Answer<Ref<InstallResult>> get_results(const Ref<InstallOperation>& operation) = 0;
    virtual HResult put_progress(const Ref<InstallOperation>& operation,
                                 std::shared_ptr<InstallProgressHandler> handler) = 0;

    // InstallResult.
    virtual Answer<InstallResultStatus> install_result_status(const Ref<InstallResult>& result) = 0;
    virtual Answer<HResult> install_result_extended_error(const Ref<InstallResult>& result) = 0;
    virtual Answer<bool> install_result_reboot_required(const Ref<InstallResult>& result) = 0;

    // Typed forms of the two generic calls.
    template <class Class>
    Answer<Ref<Unknown>> activate() {
        return activate(Class::kClassId);
    }
    template <class To, class From>
    Answer<Ref<To>> query(const Ref<From>& from) {
        auto answer = query_interface(*from.get(), To::kInterfaceId);
        return {answer.code, Ref<To>(std::move(answer.value))};
    }
};

}  // namespace zt::platform::pm
