/*
 * Finds the executable's path by reading the /proc/self/exe link, doubling the buffer from 256
 * bytes until the answer fits.
 */
#include "platform/executable.hpp"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace zt::platform {

Outcome<Path> own_executable_path() {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return platform_error(errno == ENOENT ? ErrorKind::NotFound : ErrorKind::Other, errno, "readlink /proc/self/exe");
        // readlink does not signal truncation: a length equal to the buffer size may be cut short,
        // so only a shorter answer is accepted.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return Path(buffer);
        }
        // Possibly cut short: try again with room to spare.
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace zt::platform
