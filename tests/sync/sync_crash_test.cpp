// The sync killed with SIGKILL before each of its mutating file-system calls
// in turn (a write halfway through its bytes), in a child process: afterwards
// every file is wholly old or wholly new, the database is sound and its rows
// old or new, every old byte that was replaced lies in a backup set, and a
// sync run after the crash brings everything to the new state.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "sync_fixture.hpp"

namespace zt::sync {
namespace {

using namespace zt::testing;

struct HelperRun {
    bool killed = false;
    std::string output;
};

HelperRun run_helper(const Home& home, long crash_at) {
    ProgramRun run = run_program({ZT_SYNC_CRASH_HELPER, home.home.string(), "b", std::to_string(crash_at)});
    return {run.signal == SIGKILL, run.out};
}

// Whether some backup set, complete or not, holds `bytes` as copy `name`.
bool some_set_holds(const Home& home, const std::string& name, const std::string& bytes) {
    for (const auto& set : backup_sets(home))
        if (file_bytes(set / name) == bytes)
            return true;
    return false;
}

bool some_set_holds_database(const Home& home, const Json& database) {
    for (const auto& set : backup_sets(home))
        if (fs::exists(set / "cc-switch.db") && integrity(set / "cc-switch.db") == "ok" &&
            same_database(database_state(set / "cc-switch.db"), database))
            return true;
    return false;
}

// What is wrong with the home after a crash; empty when nothing is.
std::vector<std::string> losses_after_crash(const Home& home, const WorldState& old, const WorldState& all_new) {
    std::vector<std::string> losses;
    const WorldState now = world_state(home);
    for (std::size_t i = 0; i < kPlannedFileCount; ++i) {
        const std::string name(planned_file_name(i));
        if (now.files[i] != old.files[i] && now.files[i] != all_new.files[i])
            losses.push_back(name + " is neither old nor new");
        if (old.files[i] && now.files[i] != old.files[i] && !some_set_holds(home, backup_copy_name(i), *old.files[i]))
            losses.push_back(name + " was replaced but no backup set holds its old bytes");
    }
    if (fs::exists(home.paths.database) && integrity(home.paths.database) != "ok")
        losses.push_back("the database fails its integrity check");
    else if (!same_database(now.database, old.database) && !same_database(now.database, all_new.database))
        losses.push_back("the database is neither old nor new");
    else if (!old.database.is_null() && !same_database(now.database, old.database) &&
             !some_set_holds_database(home, old.database))
        losses.push_back("the database changed but no backup set holds the old one");
    return losses;
}

class CrashSafety : public ::testing::TestWithParam<Start> {};

TEST_P(CrashSafety, AKillAtAnyPointLosesNothing) {
    Home home;
    const StartingPoint start(home, GetParam());
    HelperRun reference = run_helper(home, 0);
    ASSERT_FALSE(reference.killed);
    ASSERT_NE(reference.output.find("\nok\n"), std::string::npos) << reference.output;
    const WorldState all_new = world_state(home);
    start.restore();
    const WorldState old = world_state(home);

    int tried = 0;
    int losses = 0;
    for (long k = 1;; ++k) {
        start.restore();
        HelperRun crashed = run_helper(home, k);
        if (!crashed.killed) {
            EXPECT_NE(crashed.output.find("\nok\n"), std::string::npos) << crashed.output;
            break;
        }
        ++tried;
        for (const std::string& loss : losses_after_crash(home, old, all_new)) {
            ++losses;
            ADD_FAILURE() << "crash before mutating call " << k << ": " << loss;
        }
        // The next sync finishes the job, whatever the crash left behind.
        HelperRun again = run_helper(home, 0);
        EXPECT_NE(again.output.find("\nok\n"), std::string::npos) << "after crash " << k << ": " << again.output;
        if (!same_world(world_state(home), all_new)) {
            ++losses;
            ADD_FAILURE() << "the sync after crash " << k << " did not reach the new state";
        }
    }
    std::printf("crash points tried: %d, losses: %d\n", tried, losses);
    EXPECT_EQ(losses, 0);
}

INSTANTIATE_TEST_SUITE_P(Sync, CrashSafety, ::testing::Values(Start::EmptyHome, Start::SyncedHome),
                         [](const auto& param_info) {
                             return param_info.param == Start::EmptyHome ? "FirstSync" : "OverOldFiles";
                         });

}  // namespace
}  // namespace zt::sync
