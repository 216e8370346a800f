/*
 * Checks how a package-manager progress report becomes the install-progress payload, and how
 * ProgressForwarder relays reports to the host. The state-table cases pin the phase text per state
 * and per product, the percent as the truncated whole part, and null for fractions out of range,
 * non-finite, or without a known download size. The forwarder test calls invoke from other threads
 * and checks that the shared alive flag gates emission. It also checks that the forwarder holds
 * one extra reference to the app handle and to the flag until it is destroyed.
 */
#include "installer/progress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "support/test_host.hpp"

namespace zt::installer {
namespace {

namespace pm = platform::pm;
using State = pm::PackageInstallProgressState;

// Non-finite fractions, which must give a null percent rather than a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Serialises through to_json and dump, so the cases compare exact JSON text, key order included.
std::string payload_json(const InstallTarget& target, pm::InstallProgress progress) {
    return to_json(progress_payload(target, progress)).dump();
}

TEST(ProgressPayload, PhaseAndPercentFollowTheStateTable) {
    struct Case {
        const InstallTarget& target;
        pm::InstallProgress progress;
        const char* json;
    };
    // Downloading reads the third field and needs a nonzero second field. Installing reads the
    // fourth and needs it above zero, so 0.0 gives null but 0.005 gives 0. 0.999 gives 99 because
    // the whole part is taken, not a rounded value.
    const Case cases[] = {
        // Downloading: the whole part of the fraction, when the size is known and 0 ≤ fraction ≤ 1.
        {kCcSwitchTarget, {State::Downloading, 1000, 0.999, 0}, R"({"product":"CC Switch","phase":"下载中","percent":99})"},
        {kCcSwitchTarget, {State::Downloading, 1000, 1.0, 0}, R"({"product":"CC Switch","phase":"下载中","percent":100})"},
        {kCcSwitchTarget, {State::Downloading, 1000, 0.0, 0}, R"({"product":"CC Switch","phase":"下载中","percent":0})"},
        {kCcSwitchTarget, {State::Downloading, 1000, 0.005, 0}, R"({"product":"CC Switch","phase":"下载中","percent":0})"},
        {kCcSwitchTarget, {State::Downloading, 1000, 1.5, 0}, R"({"product":"CC Switch","phase":"下载中","percent":null})"},
        {kCcSwitchTarget, {State::Downloading, 1000, -0.01, 0}, R"({"product":"CC Switch","phase":"下载中","percent":null})"},
        {kCcSwitchTarget, {State::Downloading, 1000, kNaN, 0}, R"({"product":"CC Switch","phase":"下载中","percent":null})"},
        {kCcSwitchTarget, {State::Downloading, 1000, kInfinity, 0}, R"({"product":"CC Switch","phase":"下载中","percent":null})"},
        {kCcSwitchTarget, {State::Downloading, 1000, -kInfinity, 0}, R"({"product":"CC Switch","phase":"下载中","percent":null})"},
        {kCcSwitchTarget, {State::Downloading, 0, 0.5, 0}, R"({"product":"CC Switch","phase":"下载中","percent":null})"},
        // Installing: the product's own phase; the whole part when 0 < fraction ≤ 1.
        {kCodexTarget, {State::Installing, 0, 0, 0.0}, R"({"product":"Codex","phase":"下载与安装中","percent":null})"},
        {kCodexTarget, {State::Installing, 0, 0, 0.005}, R"({"product":"Codex","phase":"下载与安装中","percent":0})"},
        {kCodexTarget, {State::Installing, 0, 0, 0.999}, R"({"product":"Codex","phase":"下载与安装中","percent":99})"},
        {kCodexTarget, {State::Installing, 0, 0, 1.0}, R"({"product":"Codex","phase":"下载与安装中","percent":100})"},
        {kCcSwitchTarget, {State::Installing, 0, 0, 0.4}, R"({"product":"CC Switch","phase":"安装中","percent":40})"},
        {kCcSwitchTarget, {State::Installing, 0, 0, 1.5}, R"({"product":"CC Switch","phase":"安装中","percent":null})"},
        {kCcSwitchTarget, {State::Installing, 0, 0, -0.5}, R"({"product":"CC Switch","phase":"安装中","percent":null})"},
        {kCcSwitchTarget, {State::Installing, 0, 0, kNaN}, R"({"product":"CC Switch","phase":"安装中","percent":null})"},
        {kCcSwitchTarget, {State::Installing, 0, 0, kInfinity}, R"({"product":"CC Switch","phase":"安装中","percent":null})"},
        // The rest carry no percentage.
        {kCodexTarget, {State::PostInstall, 1000, 1.0, 1.0}, R"({"product":"Codex","phase":"正在完成安装","percent":null})"},
        {kCodexTarget, {State::Queued, 1000, 0.5, 0.5}, R"({"product":"Codex","phase":"准备中","percent":null})"},
        {kCodexTarget, {State::Finished, 1000, 1.0, 1.0}, R"({"product":"Codex","phase":"准备中","percent":null})"},
        {kCodexTarget, {static_cast<State>(9), 1000, 1.0, 1.0}, R"({"product":"Codex","phase":"准备中","percent":null})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(payload_json(c.target, c.progress), c.json)
            << static_cast<int>(c.progress.state) << " " << c.progress.download_progress << " "
            << c.progress.installation_progress;
}

TEST(ProgressForwarder, EmitsOnlyWhileTheInstallerWatchesAndLetsGoOfTheHandleAtTheEnd) {
    auto host = std::make_shared<testing::TestHost>();
    AppHandle app = host;
    // Shared with the forwarder; clearing it stops emission without destroying the forwarder.
    auto alive = std::make_shared<std::atomic<bool>>(true);
    auto forwarder = std::make_shared<ProgressForwarder>(app, alive, kCcSwitchTarget);
    const pm::InstallProgress report{State::Installing, 0, 0, 0.4};

    // Windows Runtime threads call it, not the installer's.
    std::thread([&] { forwarder->invoke(report); }).join();
    ASSERT_EQ(host->events().size(), 1u);
    EXPECT_EQ(host->events()[0].name, "install-progress");
    EXPECT_EQ(host->events()[0].payload.dump(), R"({"product":"CC Switch","phase":"安装中","percent":40})");

    alive->store(false);
    // Once alive is false, invoke sends nothing, so the count stays at one.
    std::thread([&] { forwarder->invoke(report); }).join();
    EXPECT_EQ(host->events().size(), 1u);

    // The forwarder keeps its own copy of each shared handle, and reset releases both.
    EXPECT_EQ(app.use_count(), 3);  // host, app, the forwarder's clone
    EXPECT_EQ(alive.use_count(), 2);
    forwarder.reset();
    EXPECT_EQ(app.use_count(), 2);
    EXPECT_EQ(alive.use_count(), 1);
}

}  // namespace
}  // namespace zt::installer
