/*
 * Runs a child through fork and execvpe with all three standard streams on pipes, an environment
 * built from the parent's with the options' changes applied, and an optional working folder. One
 * poll loop feeds the input without blocking and drains both outputs until each reaches end of
 * file. Once the timeout passes, it kills the child's whole process group. It then reaps the child
 * and reports its exit code or the signal that ended it.
 */
#include "support/run_program.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zt::testing {

ProgramRun run_program(const std::vector<std::string>& argv, const ProgramOptions& options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed in a threaded parent.
    std::vector<std::string> env_strings;
    // Each parent entry is kept unless options.environment names it; an entry without '=' is
    // compared whole.
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (!options.environment.contains(name))
            env_strings.push_back(entry);
    }
    // Only names with a value are added back, so a name mapped to no value ends up removed for the
    // child.
    for (const auto& [name, value] : options.environment)
        if (value)
            env_strings.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);
    const char* cwd = options.working_folder ? options.working_folder->c_str() : nullptr;

    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // setpgid gives the child its own process group, so the timeout kill with -pid also reaches
    // programs it starts.
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::setpgid(0, 0);
        // A chdir failure exits with 127 like a failed exec, so the caller sees the same exit code
        // for both.
        if (cwd != nullptr && ::chdir(cwd) != 0)
            ::_exit(127);
        ::execvpe(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    ProgramRun run;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    // With no input, the write end is closed at once so the child reads end of file. Otherwise it
    // is made non-blocking so a full pipe never stalls the loop.
    if (options.input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    } else {
        ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    bool killed = false;
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        // The 100 ms timeout lets the deadline be checked even while the child writes nothing.
        int ready = ::poll(fds, static_cast<nfds_t>(n), 100);
        if (ready < 0 && errno != EINTR)
            break;
        // After the kill, the loop keeps running until both outputs close, so output written
        // before the kill is still collected.
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            killed = true;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = ::write(in_fd, options.input.data() + written, options.input.size() - written);
                if (w > 0)
                    written += static_cast<std::size_t>(w);
                // A failed write or the last byte closes the input pipe, which the child sees as
                // end of input.
                if (w < 0 || written == options.input.size()) {
                    ::close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buffer[65536];
            ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            std::string& sink = fds[i].fd == out_fd ? run.out : run.err;
            // A read of 0 (end of file, including after a hangup) or an error closes that stream
            // and sets its descriptor to -1, which ends the loop once both are closed.
            if (r > 0) {
                sink.append(buffer, static_cast<std::size_t>(r));
            } else {
                ::close(fds[i].fd);
                (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
    // Input can still be open when both outputs closed before it was all written.
    if (in_fd >= 0)
        ::close(in_fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by the timeout reports SIGKILL in signal and leaves exit_code at -1.
    if (WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

}  // namespace zt::testing
