// Catalog operations on an open package manager: the time-limited wait for an
// asynchronous catalog call, connecting a catalog, finding exactly one package,
// the installed-status check and the search of a named source. Included by the
// installation and the entry.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "installer/access.hpp"

namespace zt::installer {

inline constexpr std::chrono::seconds kCatalogDeadline{120};
inline constexpr std::chrono::milliseconds kCatalogPollInterval{100};

// Waits for ConnectAsync or FindPackagesAsync: the status is read at once and
// then every 100 ms; an operation still running after 120 s is cancelled.
// Messages: coded "无法读取安装源状态" and "无法读取安装源，请检查网络后重试";
// "连接安装源超时，请检查网络后重试。".
Result<pm::Ref<pm::ConnectResult>> wait_for_operation(const PackageManagerContext& context,
                                                      const pm::Ref<pm::ConnectOperation>& operation);
Result<pm::Ref<pm::FindPackagesResult>> wait_for_operation(const PackageManagerContext& context,
                                                           const pm::Ref<pm::FindPackagesOperation>& operation);

// Messages: coded "无法打开安装源", "无法读取安装源状态", "无法读取安装目录";
// "安装源暂不可用，请检查网络和 Windows 应用安装程序。"; those of wait_for_operation.
Result<pm::Ref<pm::PackageCatalog>> connect_catalog(const PackageManagerContext& context,
                                                    const pm::Ref<pm::PackageCatalogReference>& reference);

// The one package whose `field` equals `value` (case-insensitively); no value
// when none does. More than one is refused: "软件匹配结果不唯一，已停止安装。".
Result<std::optional<pm::Ref<pm::CatalogPackage>>> find_single_package(const PackageManagerContext& context,
                                                                       const pm::Ref<pm::PackageCatalog>& catalog,
                                                                       pm::PackageMatchField field,
                                                                       std::string_view value);

// Whether the list of installed software holds the one package whose `field` is `value`.
// Messages: coded "无法检查已安装软件"; those of connect_catalog and find_single_package.
Result<bool> is_installed(const PackageManagerContext& context, const pm::Ref<pm::PackageManager>& manager,
                          pm::PackageMatchField field, std::string_view value);

// The package `package_id` of the source `source_name`, whose agreements are
// accepted unread. Messages: coded "找不到软件安装源", "无法确认安装源协议"; those
// of connect_catalog and find_single_package.
Result<std::optional<pm::Ref<pm::CatalogPackage>>> find_in_source(const PackageManagerContext& context,
                                                                  const pm::Ref<pm::PackageManager>& manager,
                                                                  std::string_view source_name,
                                                                  std::string_view package_id);

}  // namespace zt::installer
