// Runs a program in the background for the length of a test (a server the
// program under test talks to), reading its standard output as it comes.
// The program is ended with SIGTERM, then SIGKILL, when the test ends.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zt::testing {

class BackgroundProgram {
public:
    explicit BackgroundProgram(const std::vector<std::string>& argv);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // Reads standard output until it holds `text`. False when the program
    // ends or `limit` passes first.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds limit);
    const std::string& output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_out_fd = -1;
    std::string m_output;
};

}  // namespace zt::testing
