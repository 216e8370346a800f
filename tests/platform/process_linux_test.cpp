/*
 * Starts real /bin/sh children through PosixProcessRunner and checks exit codes, deaths by signal,
 * the child's standard streams, environment and working folder, start failures, and reaping.
 * wait_for_exit polls a child until it reports a status. zombie_children scans /proc for children
 * of this process that have ended but were never reaped, so reaping is observed from outside the
 * runner.
 */
#include "platform/linux/process_linux.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace zt::platform {
namespace {

using namespace std::chrono_literals;

// Polls up to 500 times at 10 ms intervals, about five seconds. A poll error or a timeout gives
// nullopt, and a filled inner optional means the child has ended with that code.
std::optional<int> wait_for_exit(ChildProcess& child) {
    for (int i = 0; i < 500; ++i) {
        auto status = child.poll();
        if (!status)
            return std::nullopt;
        if (status->has_value())
            return **status;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

// Children of this process that have ended but were never reaped.
int zombie_children() {
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...; comm may hold spaces, so read after the last ')'.
        auto close = line.rfind(')');
        // The line needs ") S ppid": close+2 is the state letter and close+4 starts the parent
        // pid, so any line too short to reach close+4 is skipped.
        if (close == std::string::npos || close + 4 > line.size())
            continue;
        char state = line[close + 2];
        int ppid = std::atoi(line.c_str() + close + 4);
        if (state == 'Z' && ppid == getpid())
            ++zombies;
    }
    return zombies;
}

TEST(PosixProcessRunner, ReportsExitCodesAndSignals) {
    PosixProcessRunner runner;
    // A death by signal is reported shell-style as 128 plus the signal number, so kill -9
    // (SIGKILL, signal 9) gives 137.
    const std::pair<std::string, int> cases[] = {{"exit 0", 0}, {"exit 1", 1}, {"exit 7", 7}, {"kill -9 $$", 137}};
    for (const auto& [script, code] : cases) {
        auto child = runner.start({"/bin/sh", {"-c", script}});
        ASSERT_TRUE(child.has_value());
        EXPECT_EQ(wait_for_exit(**child), code) << script;
    }
}

TEST(PosixProcessRunner, ChildrenGetNullStreamsAndTheCallersEnvironmentAndFolder) {
    testing::TempDir dir;
    PosixProcessRunner runner;
    // The variable and the current folder are changed only around start and restored right after,
    // which shows the child takes them at the moment it starts.
    setenv("ZT_PROCESS_TEST", "inherited", 1);
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The script exits 0 only if fds 0, 1 and 2 all resolve to /dev/null, the variable is
    // inherited and the physical working folder equals the canonical temporary folder; canonical
    // is needed because pwd -P resolves links.
    auto child = runner.start(
        {"sh",
         {"-c", "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] && [ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && "
                "[ \"$(readlink /proc/$$/fd/2)\" = /dev/null ] && [ \"$ZT_PROCESS_TEST\" = inherited ] && "
                "[ \"$(pwd -P)\" = \"" + std::filesystem::canonical(dir.path()).string() + "\" ]"}});
    std::filesystem::current_path(previous);
    unsetenv("ZT_PROCESS_TEST");
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(wait_for_exit(**child), 0);
}

TEST(PosixProcessRunner, AProgramThatCannotStartIsAnError) {
    PosixProcessRunner runner;
    auto child = runner.start({"/nonexistent/program", {}});
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error().kind, ErrorKind::NotFound);
    EXPECT_FALSE(runner.start_detached({"/nonexistent/program", {}}).has_value());
}

TEST(PosixProcessRunner, TerminatedAbandonedAndDetachedChildrenLeaveNoZombies) {
    PosixProcessRunner runner;
    auto hung = runner.start({"/bin/sh", {"-c", "sleep 30"}});
    ASSERT_TRUE(hung.has_value());
    auto begun = std::chrono::steady_clock::now();
    (*hung)->terminate();
    // terminate must return within five seconds even though the child would otherwise sleep for
    // 30.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);

    // The runner lets go of children in three ways: abandoning one, dropping its handle at the end
    // of a scope, and starting it detached; none may leave a zombie once it has exited.
    auto quick = runner.start({"/bin/sh", {"-c", "exit 0"}});
    ASSERT_TRUE(quick.has_value());
    (*quick)->abandon();
    { auto dropped = runner.start({"/bin/sh", {"-c", "exit 0"}}); }
    ASSERT_TRUE(runner.start_detached({"/bin/sh", {"-c", "exit 0"}}).has_value());

    // Give the abandoned and detached children time to end and be reaped.
    int zombies = 0;
    // Up to 100 scans 20 ms apart, about two seconds, stopping at the first scan that finds no
    // zombies.
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(20ms);
        zombies = zombie_children();
        if (zombies == 0)
            break;
    }
    EXPECT_EQ(zombies, 0);
}

}  // namespace
}  // namespace zt::platform
