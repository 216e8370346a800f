#include "platform/terminal.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux/spawn_linux.hpp"

namespace zt::platform {
namespace {

int descriptor(StandardStream stream) {
    switch (stream) {
    case StandardStream::Input: return STDIN_FILENO;
    case StandardStream::Output: return STDOUT_FILENO;
    case StandardStream::Error: return STDERR_FILENO;
    }
    return STDIN_FILENO;
}

// Reads until end of input, or until a line feed when `one_line` is set.
std::optional<SecretBytes> read_input(bool one_line) {
    std::string bytes;
    char c;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            secure_zero(bytes);
            return std::nullopt;
        }
        if (n == 0 || (one_line && c == '\n'))
            break;
        if (bytes.size() == bytes.capacity()) {
            // Grow by hand so that no copy of the secret is left behind in a freed buffer.
            std::string bigger;
            bigger.reserve(bytes.capacity() * 2 + 64);
            bigger.assign(bytes);
            secure_zero(bytes.data(), bytes.size());
            bytes.swap(bigger);
        }
        bytes.push_back(c);
    }
    c = 0;
    return SecretBytes(std::move(bytes));
}

}  // namespace

bool is_terminal(StandardStream stream) { return ::isatty(descriptor(stream)) == 1; }

std::optional<SecretBytes> read_secret_input(const std::string& prompt) {
    if (!is_terminal(StandardStream::Input))
        return read_input(false);
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0)
        return std::nullopt;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0)
        return std::nullopt;
    auto line = read_input(true);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return line;
}

std::optional<int> run_in_this_terminal(const std::string& program, const std::vector<std::string>& arguments) {
    // Ctrl-C in the terminal reaches the whole foreground group; it is meant
    // for the program, so we ignore it while we wait (the child starts with
    // every signal at its default).
    struct sigaction ignore{}, saved_int{}, saved_quit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &saved_int);
    sigaction(SIGQUIT, &ignore, &saved_quit);

    pid_t pid = 0;
    std::optional<int> code;
    if (linux_spawn::spawn(program, arguments, linux_spawn::Streams::Inherited, pid) == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    sigaction(SIGINT, &saved_int, nullptr);
    sigaction(SIGQUIT, &saved_quit, nullptr);
    return code;
}

}  // namespace zt::platform
