#include "platform/linux/process_linux.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zt::platform {
namespace {

// A child we stop watching still has to be reaped when it ends, or it stays a
// zombie for as long as this program runs. A detached thread per child does
// that; the thread owns nothing but the pid.
void reap_in_background(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child becomes a zombie until we exit, which
        // is better than blocking the caller on a child it meant to leave alone.
    }
}

Outcome<pid_t> spawn(const ProcessSpec& spec) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return platform_error(ErrorKind::Other, errno, "posix_spawn_file_actions_init");
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

    // Signals we block or ignore must not be inherited by the child: a probe
    // that cannot be interrupted could not be terminated either.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = spec.program.string();
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return platform_error(rc == ENOENT ? ErrorKind::NotFound : ErrorKind::Other, rc, "posix_spawn " + program);
    return pid;
}

class PosixChild final : public ChildProcess {
public:
    explicit PosixChild(pid_t pid) : m_pid(pid) {}
    ~PosixChild() override {
        if (m_pid > 0)
            abandon();
    }

    Outcome<std::optional<int>> poll() override {
        if (m_pid <= 0)
            return platform_error(ErrorKind::Other, 0, "the child is no longer watched");
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(m_pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r < 0)
            return platform_error(ErrorKind::Other, errno, "waitpid");
        if (r == 0)
            return std::optional<int>{};
        m_pid = -1;
        // A child ended by a signal has no exit code of its own; report it the
        // way a shell does, which is never 0 or 1.
        return std::optional<int>{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
    }

    void terminate() override {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

    void abandon() override {
        if (m_pid <= 0)
            return;
        reap_in_background(m_pid);
        m_pid = -1;
    }

private:
    pid_t m_pid;
};

}  // namespace

Outcome<std::unique_ptr<ChildProcess>> PosixProcessRunner::start(const ProcessSpec& spec) {
    ASSIGN_OR_RETURN(pid_t pid, spawn(spec));
    return std::unique_ptr<ChildProcess>(std::make_unique<PosixChild>(pid));
}

Outcome<void> PosixProcessRunner::start_detached(const ProcessSpec& spec) {
    ASSIGN_OR_RETURN(pid_t pid, spawn(spec));
    reap_in_background(pid);
    return {};
}

}  // namespace zt::platform
