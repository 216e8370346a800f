// The restore_backup command over a real home folder: the list without probes
// or gate, and a restore that the gate, the home folder and the running
// checks for Codex and CC Switch can refuse before anything changes.
#include "shell/restore_command.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "support/map_environment.hpp"
#include "support/scripted_processes.hpp"
#include "support/test_host.hpp"
#include "sync/sync_fixture.hpp"

namespace zt {
namespace {

using namespace zt::testing;

constexpr std::int64_t kT0 = 1'765'000'000'000'000'000;

// A home synced once at kT0 over the user's config.toml, and the command's services.
struct RestoreRig {
    Home home;
    Machine machine;
    MapEnvironment environment;
    ScriptedRunner runner;
    PosixProbeSet probes;
    OperationGate gate;
    WorldState before_sync;

    RestoreRig() {
        write_text(home.paths.codex_config, kUserConfig);
        before_sync = world_state(home);
        machine.clock.set_system_time_ns(kT0);
        EXPECT_EQ(message_of(machine.sync(home, kKeyA)), "(ok)");
        machine.clock.set_system_time_ns(kT0 + 60'000'000'000);
        environment.home = home.home;
    }
    RestoreServices services() {
        return RestoreServices{gate, machine.disk, machine.clock, environment, runner, probes};
    }
    Result<OrderedJson> call(const Json& args) { return restore_backup(services(), args); }
};

TEST(RestoreCommand, ListsSetsWithoutGateOrProbes) {
    RestoreRig rig;
    auto token = rig.gate.try_take();  // a launch is running: reading the list is still fine
    auto listed = rig.call(Json::object());
    ASSERT_EQ(message_of(listed), "(ok)");
    EXPECT_EQ(listed->dump(), R"({"backups":[{"name":"1765000000000000000","time_ns":1765000000000000000,)"
                              R"("made_by":"sync"}]})");
    EXPECT_TRUE(rig.runner.started.empty());
}

TEST(RestoreCommand, RefusalsComeBeforeAnythingChanges) {
    struct Case {
        const char* name;
        std::deque<int> probe_exit_codes;  // Codex running?, CC Switch running? (0 yes, 1 no)
        std::function<void(RestoreRig&)> arrange;
        Json args;
        std::string message;
        std::size_t probes_started;
    };
    const Json restore_t0 = {{"name", std::to_string(kT0)}};
    const std::vector<Case> cases = {
        {"Codex runs", {0}, [](RestoreRig&) {}, restore_t0,
         "Codex 已在运行。请退出后再点击启动，以应用最新模型和 CC Switch 配置。", 1},
        {"CC Switch runs", {1, 0}, [](RestoreRig&) {}, restore_t0,
         "请先退出 CC Switch（包括托盘），再应用或同步 ZT 配置。", 2},
        {"a probe that cannot tell", {7}, [](RestoreRig&) {}, restore_t0, "无法检测 Windows 应用状态，请稍后重试。", 1},
        {"no home folder", {}, [](RestoreRig& r) { r.environment.home.reset(); }, restore_t0,
         "无法读取当前用户目录。", 0},
        {"a name that is not text", {1, 1}, [](RestoreRig&) {}, Json{{"name", kT0}}, "找不到这个备份。", 0},
        {"a set that does not exist", {1, 1}, [](RestoreRig&) {}, Json{{"name", "42"}}, "找不到这个备份。", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreRig rig;
        rig.runner.exit_codes = c.probe_exit_codes;
        c.arrange(rig);
        const WorldState before = world_state(rig.home);
        const auto sets_before = tree(rig.home.paths.backup_root);
        EXPECT_EQ(message_of(rig.call(c.args)), c.message);
        EXPECT_EQ(rig.runner.started.size(), c.probes_started);
        EXPECT_TRUE(same_world(world_state(rig.home), before));
        EXPECT_EQ(tree(rig.home.paths.backup_root), sets_before);
    }

    RestoreRig rig;
    auto token = rig.gate.try_take();
    EXPECT_EQ(message_of(rig.call(restore_t0)), "请等待当前操作完成。");
    EXPECT_TRUE(rig.runner.started.empty());
}

TEST(RestoreCommand, RestoresThroughTheCommandTable) {
    RestoreRig rig;
    rig.runner.exit_codes = {1, 1};
    TestHost host;
    WorkerPool pool;
    CommandTable table(host, pool);
    register_restore_backup(table, rig.services());

    std::optional<CommandAnswer> answer;
    table.dispatch("restore_backup", Json{{"name", std::to_string(kT0)}},
                   Reply([&](CommandAnswer a) { answer = std::move(a); }));
    ASSERT_TRUE(host.run_until([&] { return answer.has_value(); }));
    ASSERT_EQ(answer->kind, CommandAnswer::Kind::Value) << answer->message;
    EXPECT_EQ(answer->value.dump(),
              R"({"message":"备份已恢复，恢复前的配置已另存为一个新备份。","backup":"1765000060000000000"})");
    // The files as before the sync; the database the sync created stays, without our row.
    const WorldState now = world_state(rig.home);
    for (std::size_t i = 0; i < sync::kPlannedFileCount; ++i)
        EXPECT_TRUE(same_bytes(now.files[i], rig.before_sync.files[i])) << i;
    EXPECT_EQ(now.database["providers"], Json::array());
    // The gate is free again once the command has answered.
    EXPECT_TRUE(rig.gate.try_take().has_value());
}

}  // namespace
}  // namespace zt
