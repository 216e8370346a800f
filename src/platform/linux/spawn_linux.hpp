// posix_spawnp as every child of this program is started. Included by the
// Linux process and terminal implementations only.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zt::platform::linux_spawn {

enum class Streams { Null, Inherited };

// Starts `program` (a bare name is looked up on the PATH) with `arguments`.
// The child starts with no signal blocked and every signal at its default: a
// signal we block or ignore must not be inherited, or a probe that cannot be
// interrupted could not be terminated either. Answers 0 and the pid, or the
// error number.
int spawn(const std::string& program, const std::vector<std::string>& arguments, Streams streams, pid_t& pid);

}  // namespace zt::platform::linux_spawn
