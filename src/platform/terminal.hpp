// The controlling terminal of a command-line front end: whether a stream is a
// terminal, and reading a secret line without echo. Included by the CLI only.
#pragma once

#include <optional>
#include <string>

#include "base/secure_zero.hpp"

namespace zt::platform {

enum class StandardStream { Input, Output, Error };

bool is_terminal(StandardStream stream);

// Reads standard input to its end (a pipe or a file) or, on a terminal, one
// line typed without echo after `prompt` was written to standard error. No
// value when standard input cannot be read.
std::optional<SecretBytes> read_secret_input(const std::string& prompt);

}  // namespace zt::platform
