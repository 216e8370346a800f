/*
 * Wraps the embedded metadata bytes in a view whose length is the stored size, not a search for a
 * terminator.
 */
#include "installer/held_metadata.hpp"

#include <cstddef>

namespace zt::installer::embedded {
extern const char kPackageManagerMetadata[];
extern const std::size_t kPackageManagerMetadataSize;
}  // namespace zt::installer::embedded

namespace zt::installer {

std::string_view held_metadata_file() {
    return {embedded::kPackageManagerMetadata, embedded::kPackageManagerMetadataSize};
}

}  // namespace zt::installer
