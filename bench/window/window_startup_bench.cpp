// Startup time of the window: from the moment the process is spawned to the
// page's first load_settings call reaching the native side. Runs the probe
// ten times under one virtual display and prints each run and the median.
// Without a display it starts itself again under xvfb-run.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 10;

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One run: the probe's load_settings time minus the spawn time, in ms; negative on failure.
double run_once() {
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char probe[] = ZT_STARTUP_PROBE;
    char* argv[] = {probe, nullptr};
    long long started = monotonic_ns();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, probe, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    char buffer[64];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
        return -1;
    return static_cast<double>(std::atoll(text.c_str()) - started) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && argc > 0) {
        std::string self = argv[0];
        execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", self.c_str(), nullptr);
        std::perror("xvfb-run");
        return 1;
    }
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        double ms = run_once();
        if (ms < 0) {
            std::fprintf(stderr, "run %d: the probe did not report a load_settings call\n", i + 1);
            return 1;
        }
        std::printf("run %2d: %8.1f ms\n", i + 1, ms);
        runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    double median = (runs[kRuns / 2 - 1] + runs[kRuns / 2]) / 2;
    std::printf("window startup to first load_settings: median %.1f ms over %d runs (min %.1f, max %.1f)\n", median,
                kRuns, runs.front(), runs.back());
    return 0;
}
