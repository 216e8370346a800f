// Reaching the Windows Package Manager: the Windows Runtime for the calling
// thread, the activated package manager and its option objects. Included by
// the catalog operations, the installation and the entry.
#pragma once

#include <utility>

#include "base/result.hpp"
#include "installer/coded_message.hpp"
#include "installer/installer_messages.hpp"
#include "platform/clock.hpp"
#include "platform/package_manager.hpp"

namespace zt::installer {

namespace pm = platform::pm;

// What every operation of one installation request works with.
struct PackageManagerContext {
    pm::PackageManagerApi& api;
    platform::Clock& clock;
};

// One successful Windows Runtime initialisation of the calling thread, undone
// (RoUninitialize) when the scope ends. Declared before the objects of a
// request, so that they are all released first.
class RuntimeScope {
public:
    explicit RuntimeScope(pm::PackageManagerApi& api) : m_api(&api) {}
    RuntimeScope(RuntimeScope&& other) noexcept : m_api(std::exchange(other.m_api, nullptr)) {}
    RuntimeScope& operator=(RuntimeScope&&) = delete;
    RuntimeScope(const RuntimeScope&) = delete;
    ~RuntimeScope() {
        if (m_api != nullptr)
            m_api->uninitialize_runtime();
    }

private:
    pm::PackageManagerApi* m_api;
};

// The package manager of one request. Members are released in reverse order:
// the manager first, then the runtime.
struct OpenPackageManager {
    RuntimeScope runtime;
    pm::Ref<pm::PackageManager> manager;
};

// Initialises the Windows Runtime for the multithreaded apartment and activates
// the package manager. On failure nothing is left initialised or held.
// Messages (coded): "无法初始化安装服务", "无法连接 Windows 安装服务，请在微软商店更新“应用安装程序”后重试",
// "无法读取 Windows 安装接口".
Result<OpenPackageManager> open_package_manager(pm::PackageManagerApi& api);

// Activates one of the option classes and asks for its interface `Class`.
// Messages (coded): the activation and interface messages of open_package_manager.
template <class Class>
Result<pm::Ref<Class>> create_object(pm::PackageManagerApi& api) {
    ASSIGN_OR_RETURN(pm::Ref<pm::Unknown> unknown,
                     take_object(api.template activate<Class>(), msg::kActivationFailed));
    return take_interface(api.template query<Class>(unknown), msg::kInterfaceUnavailable);
}

}  // namespace zt::installer
