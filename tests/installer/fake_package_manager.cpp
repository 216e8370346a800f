#include "installer/fake_package_manager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace zt::testing {

// One record type serves every fake object, and only the fields that suit its Kind are used.
// Several references can share one Node, for instance the result of query_interface and the object
// it was asked of.
struct FakePackageManager::Node {
    enum class Kind {
        PackageManager,
        CatalogReference,
        ConnectOperation,
        ConnectResult,
        Catalog,
        FindOptions,
        FilterList,
        MatchFilter,
        FindOperation,
        FindResult,
        MatchList,
        Match,
        Package,
        InstallOptions,
        InstallOperation,
        InstallResult,
    };
    Kind kind;
    std::string what;
    std::optional<std::string> source;  // catalogs: the source's name, none for the installed list
    // Find options and their filter list (which points back at the options).
    std::vector<std::shared_ptr<Node>> filters;
    // Set on a filter list to the options node it came from, so that append_filter adds to those
    // options' filters.
    std::shared_ptr<Node> owner;
    // A match filter.
    std::optional<pm::PackageMatchField> field;
    std::optional<pm::PackageFieldMatchOption> option;
    std::optional<std::string> value;
    // Operations.
    int reads = 0;
    int reads_before_done = 0;
    // Set by get_results for connect and find operations, and by async_status once an install
    // finishes; results_of wraps it in a new reference.
    std::shared_ptr<Node> result;
    // Search results, packages.
    std::vector<FakePackage> matches;
    FakePackage package;
    // Filled by the put_* setters on an InstallOptions node and copied into `install` when the
    // installation starts.
    InstallSettings settings;
};

// The one object type this fake hands out. Its index into m_references lets its destructor record
// a release against the right entry.
class FakePackageManager::FakeObject final : public pm::Object {
public:
    FakeObject(FakePackageManager& fake, int index, std::shared_ptr<Node> shared)
        : m_fake(fake), m_index(index), node(std::move(shared)) {}
    // Holds the fake by reference, so the fake must outlive every object it handed out.
    ~FakeObject() override { m_fake.released(m_index); }

private:
    FakePackageManager& m_fake;
    int m_index;

public:
    std::shared_ptr<Node> node;
};

namespace {

using Kind = FakePackageManager::Node::Kind;

// Lowers byte by byte through unsigned char, so bytes above 127 (such as UTF-8) never reach
// tolower as negative values. Under the default C locale only ASCII letters change.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A field value outside the three cases falls through to an empty string.
std::string field_of(const FakePackage& package, pm::PackageMatchField field) {
    switch (field) {
    case pm::PackageMatchField::Id: return package.id;
    case pm::PackageMatchField::Name: return package.name;
    case pm::PackageMatchField::PackageFamilyName: return package.family;
    }
    return {};
}

// A filter missing its field or value matches nothing, so options holding such a filter find no
// packages. Any option other than EqualsCaseInsensitive, including none, compares exactly. For
// example, a case-insensitive value of "git.git" matches the id "Git.Git".
bool package_matches(const FakePackage& package, const FakePackageManager::Node& filter) {
    if (!filter.field || !filter.value)
        return false;
    std::string have = field_of(package, *filter.field);
    if (filter.option == pm::PackageFieldMatchOption::EqualsCaseInsensitive)
        return lower(have) == lower(*filter.value);
    return have == *filter.value;
}

// Enums and indexes go into the call log as plain numbers; index 3 logs as "GetAt 3".
std::string number(auto value) { return std::to_string(static_cast<long long>(value)); }

// Lists which node kinds answer a query for one interface id; the name is used both in the log and
// for matching faults.
struct Interface {
    pm::Guid id;
    const char* name;
    std::vector<Kind> answered_by;
};

// InstallOptions answers three interface ids, and IAsyncInfo is answered by all three operation
// kinds. A query for a listed id on any other kind fails with kENoInterface.
const std::vector<Interface>& interfaces() {
    static const std::vector<Interface> table = {
        {pm::PackageManager::kInterfaceId, "IPackageManager", {Kind::PackageManager}},
        {pm::FindPackagesOptions::kInterfaceId, "IFindPackagesOptions", {Kind::FindOptions}},
        {pm::PackageMatchFilter::kInterfaceId, "IPackageMatchFilter", {Kind::MatchFilter}},
        {pm::InstallOptions::kInterfaceId, "IInstallOptions", {Kind::InstallOptions}},
        {pm::InstallOptions5::kInterfaceId, "IInstallOptions5", {Kind::InstallOptions}},
        {pm::InstallOptions4::kInterfaceId, "IInstallOptions4", {Kind::InstallOptions}},
        {pm::PackageCatalogReference3::kInterfaceId, "IPackageCatalogReference3", {Kind::CatalogReference}},
        {pm::AsyncInfo::kInterfaceId,
         "IAsyncInfo",
         {Kind::ConnectOperation, Kind::FindOperation, Kind::InstallOperation}},
    };
    return table;
}

}  // namespace

// A count of 0 means the reference was never released; above 1, it was released more than once.
std::vector<std::string> FakePackageManager::unbalanced_references() const {
    std::vector<std::string> out;
    for (const auto& reference : m_references)
        if (reference.releases != 1)
            out.push_back(reference.what + " ×" + std::to_string(reference.releases));
    return out;
}

std::string FakePackageManager::package_id(const pm::Ref<pm::CatalogPackage>& package) {
    return node_of(package).package.id;
}

// Calls are counted per name and not per argument, so a Fault on "GetAt" with occurrence 2 fires
// on the second GetAt whatever its index. The call is logged and counted even when it faults, and
// the first matching fault in `faults` wins.
std::optional<pm::HResult> FakePackageManager::enter(const std::string& name, const std::string& argument) {
    calls.push_back(argument.empty() ? name : name + " " + argument);
    int count = ++m_counts[name];
    for (const Fault& fault : faults)
        if (fault.call == name && fault.occurrence == count)
            return fault.code;
    return std::nullopt;
}

// The entry is pushed before the object is made, so the object's index is the last slot. m_live
// rises here and falls in released.
std::unique_ptr<pm::Object> FakePackageManager::reference_to(std::shared_ptr<Node> node) {
    m_references.push_back({node->what, 0});
    ++m_live;
    return std::make_unique<FakeObject>(*this, static_cast<int>(m_references.size()) - 1, std::move(node));
}

void FakePackageManager::released(int index) {
    ++m_references[static_cast<std::size_t>(index)].releases;
    --m_live;
}

// A null reference records a test failure and returns a shared static dummy node, so the calling
// method carries on instead of crashing. Writes through it land in that dummy. Otherwise the cast
// assumes every non-null Ref was made by this fake.
template <class T>
FakePackageManager::Node& FakePackageManager::node_of(const pm::Ref<T>& ref) {
    if (!ref) {
        ADD_FAILURE() << "a call was given a null reference";
        static Node nothing{Kind::Package, "nothing"};
        return nothing;
    }
    return *static_cast<const FakeObject*>(ref.get())->node;
}

pm::HResult FakePackageManager::initialize_runtime() {
    if (auto fault = enter("RoInitialize"))
        return *fault;
    return pm::kSOk;
}

// Does not go through enter, so it cannot be faulted and is not counted. It snapshots m_live so a
// test can check that every reference was released before the runtime shut down.
void FakePackageManager::uninitialize_runtime() {
    calls.push_back("RoUninitialize");
    ++uninitialized;
    live_at_uninitialize = m_live;
}

// Only the four listed classes can be created, and their fault names are "CoCreateInstance " plus
// the class name. An unknown class is logged but not counted, so it cannot be faulted.
pm::Answer<pm::Ref<pm::Unknown>> FakePackageManager::activate(const pm::Guid& class_id) {
    struct Class {
        pm::Guid id;
        const char* name;
        Kind kind;
    };
    static const Class classes[] = {
        {pm::PackageManager::kClassId, "PackageManager", Kind::PackageManager},
        {pm::FindPackagesOptions::kClassId, "FindPackagesOptions", Kind::FindOptions},
        {pm::PackageMatchFilter::kClassId, "PackageMatchFilter", Kind::MatchFilter},
        {pm::InstallOptions::kClassId, "InstallOptions", Kind::InstallOptions},
    };
    for (const Class& c : classes) {
        if (c.id != class_id)
            continue;
        if (auto fault = enter(std::string("CoCreateInstance ") + c.name))
            return {*fault, {}};
        auto node = std::make_shared<Node>(Node{c.kind, c.name});
        return {pm::kSOk, make<pm::Unknown>(node)};
    }
    calls.push_back("CoCreateInstance unknown class");
    return {static_cast<pm::HResult>(0x80040154u), {}};  // REGDB_E_CLASSNOTREG
}

// The new reference shares the queried object's Node, so state set through one interface is seen
// through the other. It still counts as a separate reference that needs its own release. The fault
// check comes before the kind check, so a fault with a success code yields success with no object.
pm::Answer<std::unique_ptr<pm::Object>> FakePackageManager::query_interface(const pm::Object& object,
                                                                            const pm::Guid& interface_id) {
    const auto& node = static_cast<const FakeObject&>(object).node;
    for (const Interface& i : interfaces()) {
        if (i.id != interface_id)
            continue;
        if (auto fault = enter(std::string("QueryInterface ") + i.name))
            return {*fault, nullptr};
        if (std::find(i.answered_by.begin(), i.answered_by.end(), node->kind) == i.answered_by.end())
            return {pm::kENoInterface, nullptr};
        return {pm::kSOk, reference_to(node)};
    }
    calls.push_back("QueryInterface unknown interface");
    return {pm::kENoInterface, nullptr};
}

pm::Answer<pm::Ref<pm::PackageCatalogReference>> FakePackageManager::get_local_package_catalog(
    const pm::Ref<pm::PackageManager>& manager, pm::LocalPackageCatalog which) {
    // Called here only to report a null manager.
    node_of(manager);
    if (auto fault = enter("GetLocalPackageCatalog", number(which)))
        return {*fault, {}};
    auto node = std::make_shared<Node>(Node{Kind::CatalogReference, "installed catalog reference"});
    return {pm::kSOk, make<pm::PackageCatalogReference>(node)};
}

pm::Answer<pm::Ref<pm::PackageCatalogReference>> FakePackageManager::get_package_catalog_by_name(
    const pm::Ref<pm::PackageManager>& manager, std::string_view name) {
    node_of(manager);
    if (auto fault = enter("GetPackageCatalogByName", std::string(name)))
        return {*fault, {}};
    // Checked after enter, so an unknown source is still logged and counted before it fails.
    if (!sources.contains(std::string(name)))
        return {static_cast<pm::HResult>(0x8A15000Fu), {}};  // no such source
    auto node = std::make_shared<Node>(Node{Kind::CatalogReference, "source reference"});
    node->source = std::string(name);
    return {pm::kSOk, make<pm::PackageCatalogReference>(node)};
}

pm::Answer<pm::Ref<pm::InstallOperation>> FakePackageManager::install_package_async(
    const pm::Ref<pm::PackageManager>& manager, const pm::Ref<pm::CatalogPackage>& package,
    const pm::Ref<pm::InstallOptions>& options) {
    node_of(manager);
    Node& package_node = node_of(package);
    Node& options_node = node_of(options);
    if (auto fault = enter("InstallPackageAsync", package_node.package.id))
        return {*fault, {}};
    // Snapshots the options as they are at this call, so setters called later do not show in
    // `install`. package_id records which package was asked for.
    install = options_node.settings;
    install->package_id = package_node.package.id;
    auto node = std::make_shared<Node>(Node{Kind::InstallOperation, "install operation"});
    // Copied when the operation is made, so later changes to install_reads_before_done affect only
    // later installs.
    node->reads_before_done = install_reads_before_done;
    node->package = package_node.package;
    return {pm::kSOk, make<pm::InstallOperation>(node)};
}

pm::Answer<pm::Ref<pm::ConnectOperation>> FakePackageManager::connect_async(
    const pm::Ref<pm::PackageCatalogReference>& reference) {
    Node& reference_node = node_of(reference);
    // A local catalog reference has no source and logs as "installed". The source is copied on to
    // the operation, its result and the catalog.
    if (auto fault = enter("ConnectAsync", reference_node.source.value_or("installed")))
        return {*fault, {}};
    auto node = std::make_shared<Node>(Node{Kind::ConnectOperation, "connect operation"});
    node->reads_before_done = catalog_reads_before_done;
    node->source = reference_node.source;
    return {pm::kSOk, make<pm::ConnectOperation>(node)};
}

pm::HResult FakePackageManager::put_accept_source_agreements(const pm::Ref<pm::PackageCatalogReference3>& reference,
                                                             bool accept) {
    node_of(reference);
    if (auto fault = enter("put_AcceptSourceAgreements", accept ? "true" : "false"))
        return *fault;
    return pm::kSOk;
}

pm::Answer<pm::ConnectResultStatus> FakePackageManager::connect_result_status(const pm::Ref<pm::ConnectResult>& result) {
    node_of(result);
    if (auto fault = enter("ConnectResult.Status"))
        return {*fault, {}};
    return {pm::kSOk, connect_status};
}

pm::Answer<pm::Ref<pm::PackageCatalog>> FakePackageManager::connect_result_catalog(
    const pm::Ref<pm::ConnectResult>& result) {
    Node& result_node = node_of(result);
    if (auto fault = enter("ConnectResult.PackageCatalog"))
        return {*fault, {}};
    auto node = std::make_shared<Node>(Node{Kind::Catalog, "catalog"});
    node->source = result_node.source;
    return {pm::kSOk, make<pm::PackageCatalog>(node)};
}

pm::Answer<pm::Ref<pm::FindPackagesOperation>> FakePackageManager::find_packages_async(
    const pm::Ref<pm::PackageCatalog>& catalog, const pm::Ref<pm::FindPackagesOptions>& options) {
    Node& catalog_node = node_of(catalog);
    Node& options_node = node_of(options);
    if (auto fault = enter("FindPackagesAsync"))
        return {*fault, {}};
    // The filters are applied now and a package must pass all of them; with no filters, every
    // package matches. operator[] gives an empty list for a source erased from `sources` after the
    // reference was made.
    const std::vector<FakePackage>& packages = catalog_node.source ? sources[*catalog_node.source] : installed;
    auto node = std::make_shared<Node>(Node{Kind::FindOperation, "find operation"});
    node->reads_before_done = catalog_reads_before_done;
    for (const FakePackage& package : packages)
        if (std::all_of(options_node.filters.begin(), options_node.filters.end(),
                        [&](const auto& filter) { return package_matches(package, *filter); }))
            node->matches.push_back(package);
    return {pm::kSOk, make<pm::FindPackagesOperation>(node)};
}

pm::Answer<pm::Ref<pm::PackageMatchFilterList>> FakePackageManager::get_filters(
    const pm::Ref<pm::FindPackagesOptions>& options) {
    Node& options_node = node_of(options);
    if (auto fault = enter("get_Filters"))
        return {*fault, {}};
    auto node = std::make_shared<Node>(Node{Kind::FilterList, "filter list"});
    // The list keeps the options node itself and not a copy, so filters appended later reach that
    // options' searches. options_node is read only to report a null reference.
    node->owner = static_cast<const FakeObject*>(options.get())->node;
    (void)options_node;
    return {pm::kSOk, make<pm::PackageMatchFilterList>(node)};
}

pm::HResult FakePackageManager::append_filter(const pm::Ref<pm::PackageMatchFilterList>& filters,
                                              const pm::Ref<pm::PackageMatchFilter>& filter) {
    Node& list = node_of(filters);
    node_of(filter);
    if (auto fault = enter("Append"))
        return *fault;
    // Stores the filter's own Node, so a field, option or value set after appending still takes
    // effect.
    list.owner->filters.push_back(static_cast<const FakeObject*>(filter.get())->node);
    return pm::kSOk;
}

pm::HResult FakePackageManager::put_filter_field(const pm::Ref<pm::PackageMatchFilter>& filter,
                                                 pm::PackageMatchField field) {
    Node& node = node_of(filter);
    if (auto fault = enter("put_Field", number(field)))
        return *fault;
    node.field = field;
    return pm::kSOk;
}

pm::HResult FakePackageManager::put_filter_option(const pm::Ref<pm::PackageMatchFilter>& filter,
                                                  pm::PackageFieldMatchOption option) {
    Node& node = node_of(filter);
    if (auto fault = enter("put_Option", number(option)))
        return *fault;
    node.option = option;
    return pm::kSOk;
}

pm::HResult FakePackageManager::put_filter_value(const pm::Ref<pm::PackageMatchFilter>& filter,
                                                 std::string_view value) {
    Node& node = node_of(filter);
    if (auto fault = enter("put_Value", std::string(value)))
        return *fault;
    node.value = std::string(value);
    return pm::kSOk;
}

pm::Answer<pm::FindPackagesResultStatus> FakePackageManager::find_result_status(
    const pm::Ref<pm::FindPackagesResult>& result) {
    node_of(result);
    if (auto fault = enter("FindPackagesResult.Status"))
        return {*fault, {}};
    return {pm::kSOk, find_status};
}

pm::Answer<pm::Ref<pm::MatchResultList>> FakePackageManager::find_result_matches(
    const pm::Ref<pm::FindPackagesResult>& result) {
    Node& result_node = node_of(result);
    if (auto fault = enter("FindPackagesResult.Matches"))
        return {*fault, {}};
    auto node = std::make_shared<Node>(Node{Kind::MatchList, "match list"});
    node->matches = result_node.matches;
    return {pm::kSOk, make<pm::MatchResultList>(node)};
}

pm::Answer<std::uint32_t> FakePackageManager::match_list_size(const pm::Ref<pm::MatchResultList>& list) {
    Node& node = node_of(list);
    if (auto fault = enter("Size"))
        return {*fault, 0};
    return {pm::kSOk, static_cast<std::uint32_t>(node.matches.size())};
}

pm::Answer<pm::Ref<pm::MatchResult>> FakePackageManager::match_list_get_at(const pm::Ref<pm::MatchResultList>& list,
                                                                           std::uint32_t index) {
    Node& list_node = node_of(list);
    if (auto fault = enter("GetAt", number(index)))
        return {*fault, {}};
    // Checked after enter, so an index equal to the size, such as 2 on a two-match list, is logged
    // and then fails.
    if (index >= list_node.matches.size())
        return {static_cast<pm::HResult>(0x8000000Bu), {}};  // E_BOUNDS
    auto node = std::make_shared<Node>(Node{Kind::Match, "match"});
    node->package = list_node.matches[index];
    return {pm::kSOk, make<pm::MatchResult>(node)};
}

pm::Answer<pm::Ref<pm::CatalogPackage>> FakePackageManager::match_catalog_package(
    const pm::Ref<pm::MatchResult>& match) {
    Node& match_node = node_of(match);
    if (auto fault = enter("MatchResult.CatalogPackage"))
        return {*fault, {}};
    // The id in the description makes unbalanced_references name the package.
    auto node = std::make_shared<Node>(Node{Kind::Package, "package " + match_node.package.id});
    node->package = match_node.package;
    return {pm::kSOk, make<pm::CatalogPackage>(node)};
}

pm::HResult FakePackageManager::put_install_mode(const pm::Ref<pm::InstallOptions>& options,
                                                 pm::PackageInstallMode mode) {
    Node& node = node_of(options);
    if (auto fault = enter("put_PackageInstallMode", number(mode)))
        return *fault;
    node.settings.mode = mode;
    return pm::kSOk;
}

pm::HResult FakePackageManager::put_install_scope(const pm::Ref<pm::InstallOptions>& options,
                                                  pm::PackageInstallScope scope) {
    Node& node = node_of(options);
    if (auto fault = enter("put_PackageInstallScope", number(scope)))
        return *fault;
    node.settings.scope = scope;
    return pm::kSOk;
}

pm::HResult FakePackageManager::put_allow_hash_mismatch(const pm::Ref<pm::InstallOptions>& options, bool allow) {
    Node& node = node_of(options);
    if (auto fault = enter("put_AllowHashMismatch", allow ? "true" : "false"))
        return *fault;
    node.settings.allow_hash_mismatch = allow;
    return pm::kSOk;
}

pm::HResult FakePackageManager::put_accept_package_agreements(const pm::Ref<pm::InstallOptions5>& options,
                                                              bool accept) {
    Node& node = node_of(options);
    if (auto fault = enter("put_AcceptPackageAgreements", accept ? "true" : "false"))
        return *fault;
    node.settings.accept_package_agreements = accept;
    return pm::kSOk;
}

pm::HResult FakePackageManager::put_force(const pm::Ref<pm::InstallOptions4>& options, bool force) {
    Node& node = node_of(options);
    if (auto fault = enter("put_Force", force ? "true" : "false"))
        return *fault;
    node.settings.force = force;
    return pm::kSOk;
}

// With reads_before_done at 2, reads 1 and 2 answer Started and read 3 answers finished_status. At
// 0 the first read finishes; at -1 the operation answers Started forever.
pm::AsyncStatus FakePackageManager::advance(Node& operation) {
    ++operation.reads;
    if (operation.reads_before_done < 0 || operation.reads <= operation.reads_before_done)
        return pm::AsyncStatus::Started;
    return finished_status;
}

pm::Answer<pm::AsyncStatus> FakePackageManager::async_status(const pm::Ref<pm::AsyncInfo>& info) {
    Node& operation = node_of(info);
    if (auto fault = enter("IAsyncInfo.Status"))
        return {*fault, {}};
    if (operation.kind == Kind::InstallOperation) {
        // Reports keyed n are handed over before the n-th read is counted, so reports at key 1
        // arrive on the first status call. Several reports under one key go out in the order they
        // were added. Keys never reached are never sent, and without a handler the reports are
        // dropped.
        auto [first, last] = progress_at_read.equal_range(operation.reads + 1);
        for (auto it = first; it != last; ++it)
            if (handler)
                handler->invoke(it->second);
    }
    pm::AsyncStatus status = advance(operation);
    // A finished installation is on the machine from then on.
    if (operation.kind == Kind::InstallOperation && status != pm::AsyncStatus::Started && !operation.result) {
        operation.result = std::make_shared<Node>(Node{Kind::InstallResult, "install result"});
        if (install_status == pm::InstallResultStatus::Ok && installation_registers)
            installed.push_back(operation.package);
    }
    return {pm::kSOk, status};
}

pm::HResult FakePackageManager::async_cancel(const pm::Ref<pm::AsyncInfo>& info) {
    node_of(info);
    // Counted before enter, so a cancel that a fault answers still counts. Cancelling does not
    // change what later status reads answer.
    ++cancels;
    if (auto fault = enter("IAsyncInfo.Cancel"))
        return *fault;
    return pm::kSOk;
}

// Uses the same test as advance but counts no read. Results are available only once the reads so
// far exceed reads_before_done; otherwise the test fails and the call answers an error.
template <class T>
pm::Answer<pm::Ref<T>> FakePackageManager::results_of(Node& operation) {
    if (operation.reads_before_done < 0 || operation.reads <= operation.reads_before_done) {
        ADD_FAILURE() << "GetResults on an operation that has not finished";
        return {static_cast<pm::HResult>(0x8000000Eu), {}};  // E_ILLEGAL_METHOD_CALL
    }
    return {pm::kSOk, make<T>(operation.result)};
}

pm::Answer<pm::Ref<pm::ConnectResult>> FakePackageManager::get_results(const pm::Ref<pm::ConnectOperation>& operation) {
    Node& node = node_of(operation);
    if (auto fault = enter("ConnectOperation.GetResults"))
        return {*fault, {}};
    // A new result node replaces the old one on every call, including a call that then fails the
    // finished check.
    node.result = std::make_shared<Node>(Node{Kind::ConnectResult, "connect result"});
    node.result->source = node.source;
    return results_of<pm::ConnectResult>(node);
}

pm::Answer<pm::Ref<pm::FindPackagesResult>> FakePackageManager::get_results(
    const pm::Ref<pm::FindPackagesOperation>& operation) {
    Node& node = node_of(operation);
    if (auto fault = enter("FindPackagesOperation.GetResults"))
        return {*fault, {}};
    node.result = std::make_shared<Node>(Node{Kind::FindResult, "find result"});
    node.result->matches = node.matches;
    return results_of<pm::FindPackagesResult>(node);
}

// The result node comes from async_status, so repeated calls hand out new references to the same
// node.
pm::Answer<pm::Ref<pm::InstallResult>> FakePackageManager::get_results(const pm::Ref<pm::InstallOperation>& operation) {
    Node& node = node_of(operation);
    if (auto fault = enter("InstallOperation.GetResults"))
        return {*fault, {}};
    return results_of<pm::InstallResult>(node);
}

pm::HResult FakePackageManager::put_progress(const pm::Ref<pm::InstallOperation>& operation,
                                             std::shared_ptr<pm::InstallProgressHandler> new_handler) {
    node_of(operation);
    if (auto fault = enter("put_Progress"))
        return *fault;
    // The handler is kept on the fake and not on the operation, so it stays held until replaced
    // and serves any install operation that follows.
    handler = std::move(new_handler);
    return pm::kSOk;
}

pm::Answer<pm::InstallResultStatus> FakePackageManager::install_result_status(const pm::Ref<pm::InstallResult>& result) {
    node_of(result);
    if (auto fault = enter("InstallResult.Status"))
        return {*fault, {}};
    // The install result calls answer the scripted values fixed on the fake, the same for every
    // result node.
    return {pm::kSOk, install_status};
}

pm::Answer<pm::HResult> FakePackageManager::install_result_extended_error(const pm::Ref<pm::InstallResult>& result) {
    node_of(result);
    if (auto fault = enter("InstallResult.ExtendedErrorCode"))
        return {*fault, {}};
    return {pm::kSOk, extended_error};
}

pm::Answer<bool> FakePackageManager::install_result_reboot_required(const pm::Ref<pm::InstallResult>& result) {
    node_of(result);
    if (auto fault = enter("InstallResult.RebootRequired"))
        return {*fault, {}};
    return {pm::kSOk, reboot_required};
}

}  // namespace zt::testing
