#include "platform/linux/process_linux.hpp"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/linux/spawn_linux.hpp"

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

Outcome<pid_t> spawn(const ProcessSpec& request) {
    std::string program = request.program.string();
    pid_t pid = 0;
    int rc = linux_spawn::spawn(program, request.arguments, linux_spawn::Streams::Null, pid);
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

Outcome<std::unique_ptr<ChildProcess>> PosixProcessRunner::start(const ProcessSpec& request) {
    ASSIGN_OR_RETURN(pid_t pid, spawn(request));
    return std::unique_ptr<ChildProcess>(std::make_unique<PosixChild>(pid));
}

Outcome<void> PosixProcessRunner::start_detached(const ProcessSpec& request) {
    ASSIGN_OR_RETURN(pid_t pid, spawn(request));
    reap_in_background(pid);
    return {};
}

}  // namespace zt::platform
