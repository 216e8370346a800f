// The controlling terminal of a command-line front end: whether a stream is a
// terminal, and reading a secret line without echo. Included by the CLI only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/secure_zero.hpp"

namespace zt::platform {

enum class StandardStream { Input, Output, Error };

bool is_terminal(StandardStream stream);

// Reads standard input to its end (a pipe or a file) or, on a terminal, one
// line typed without echo after `prompt` was written to standard error. No
// value when standard input cannot be read.
std::optional<SecretBytes> read_secret_input(const std::string& prompt);

// Runs a program in this terminal, in the foreground, with our own standard
// streams, and waits for it to end: the command-line front end hands its
// terminal over to Codex this way. Interrupts typed meanwhile are the
// program's, not ours. Answers its exit code, or no value when it could not be started.
std::optional<int> run_in_this_terminal(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace zt::platform
