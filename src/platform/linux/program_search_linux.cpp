/*
 * Finds a bare program name on a colon-separated search path, answering the first candidate that
 * is a regular file this process may execute, or nothing.
 */
#include "platform/program_search.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace zt::platform {

std::optional<Path> find_program_on_path(std::string_view name, std::string_view search_path) {
    // A name holding a slash is already a path, so it is not searched for.
    if (name.empty() || name.find('/') != std::string_view::npos)
        return std::nullopt;
    while (true) {
        std::size_t end = search_path.find(':');
        std::string_view folder = search_path.substr(0, end);
        // Empty and relative entries are skipped: for "/usr/bin::bin" only /usr/bin is tried.
        if (!folder.empty() && folder.front() == '/') {
            Path candidate = Path(std::string(folder)) / std::string(name);
            struct stat st{};
            // stat, not lstat: npm installs its commands as links into its package folder.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string_view::npos)
            return std::nullopt;
        search_path.remove_prefix(end + 1);
    }
}

}  // namespace zt::platform
