/*
 * Starts a program with fork and execvp, with its standard output on a pipe and its standard input
 * on /dev/null, and keeps the read end for wait_for_output. Output accumulates in m_output across
 * calls, so text that an earlier wait already read is found at once by a later one. The destructor
 * sends SIGTERM, waits about five seconds, then sends SIGKILL, reaps the program and closes the
 * pipe.
 */
#include "support/background_program.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zt::testing {

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv) {
    int out_pipe[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program; dup2 onto descriptor 1 makes a
    // copy without the flag, so only that copy survives exec.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Prepared before fork: a threaded parent's child may only make
    // async-signal-safe calls.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        ::dup2(out_pipe[1], 1);
        int null_in = ::open("/dev/null", O_RDONLY);
        ::dup2(null_in, 0);
        ::execvp(argp[0], argp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    // With the write end closed just above, a read returns end of file once the program and
    // anything that inherited its output have closed it.
    m_out_fd = out_pipe[0];
}

BackgroundProgram::~BackgroundProgram() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // 100 checks 50 ms apart give the program about five seconds to exit after SIGTERM.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    if (m_out_fd >= 0)
        ::close(m_out_fd);
}

bool BackgroundProgram::wait_for_output(std::string_view text, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_output.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The remaining time is truncated to whole milliseconds, so under one millisecond left
        // counts as expired; a closed pipe means the program's output has ended.
        if (left.count() <= 0 || m_out_fd < 0)
            return false;
        pollfd fd{m_out_fd, POLLIN, 0};
        int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        ssize_t n = ::read(m_out_fd, buffer, sizeof buffer);
        // End of file or a read error closes the pipe, so later calls return false at once unless
        // the text is already in m_output.
        if (n <= 0) {
            ::close(m_out_fd);
            m_out_fd = -1;
            return false;
        }
        m_output.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace zt::testing
