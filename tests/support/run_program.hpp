// Runs a program as a child process with given standard input and extra
// environment, and collects its exit code and both output streams. For
// black-box tests of the front ends and tools.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zt::testing {

struct ProgramRun {
    int exit_code = -1;  // -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if any
    std::string out;
    std::string err;
};

struct ProgramOptions {
    std::string input;
    // Variables to set (a value) or remove (no value) for the child only.
    std::map<std::string, std::optional<std::string>> environment;
    std::optional<std::string> working_folder;
    int timeout_seconds = 60;
};

ProgramRun run_program(const std::vector<std::string>& argv, const ProgramOptions& options = {});

}  // namespace zt::testing
