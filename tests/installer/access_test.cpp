/*
 * Tests open_package_manager against FakePackageManager, which records each call, counts live
 * references and notes how many were live when uninitialisation ran. On success, the returned
 * object holds the manager and the runtime initialisation, and releases both when destroyed. On
 * failure, the function undoes only the steps that had already succeeded.
 */
#include "installer/access.hpp"

#include <gtest/gtest.h>

#include "installer/fake_package_manager.hpp"

namespace zt::installer {
namespace {

using testing::FakePackageManager;

TEST(OpenPackageManager, HandsTheUninitialisationToTheCallerWithTheManager) {
    FakePackageManager api;
    {
        auto opened = open_package_manager(api);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->manager);
        // The activation's IUnknown is gone; only the manager is held.
        EXPECT_EQ(api.live_references(), 1);
        EXPECT_EQ(api.uninitialized, 0);
    }
    // Destroying opened releases the manager before uninitialising, so no reference is live at
    // that moment.
    EXPECT_EQ(api.uninitialized, 1);
    EXPECT_EQ(api.live_at_uninitialize, 0);
    EXPECT_EQ(api.unbalanced_references(), std::vector<std::string>{});
}

TEST(OpenPackageManager, UndoesItsOwnInitialisationOnlyWhenItSucceeded) {
    struct Case {
        testing::Fault fault;
        const char* message;
        std::vector<std::string> calls;
    };
    // Each Fault names a call, which then fails the first time it is made; once RoInitialize has
    // succeeded, the recorded calls end with RoUninitialize.
    const Case cases[] = {
        // A single-threaded apartment refuses the multithreaded initialisation.
        {{"RoInitialize", 1, static_cast<pm::HResult>(0x80010106u)},
         "无法初始化安装服务（0x80010106）。",
         {"RoInitialize"}},
        {{"CoCreateInstance PackageManager", 1, 0},
         "无法连接 Windows 安装服务，请在微软商店更新“应用安装程序”后重试（0x00000000）。",
         {"RoInitialize", "CoCreateInstance PackageManager", "RoUninitialize"}},
        {{"QueryInterface IPackageManager", 1, 0},
         "无法读取 Windows 安装接口（0x80004003）。",
         {"RoInitialize", "CoCreateInstance PackageManager", "QueryInterface IPackageManager", "RoUninitialize"}},
    };
    for (const auto& c : cases) {
        FakePackageManager api;
        api.faults = {c.fault};
        auto opened = open_package_manager(api);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().text, c.message);
        EXPECT_EQ(api.calls, c.calls);
        EXPECT_EQ(api.live_references(), 0);
        // live_at_uninitialize stays -1 when RoUninitialize was never called, and must be 0 when
        // it was.
        EXPECT_EQ(api.live_at_uninitialize, c.calls.back() == "RoUninitialize" ? 0 : -1);
    }
}

}  // namespace
}  // namespace zt::installer
