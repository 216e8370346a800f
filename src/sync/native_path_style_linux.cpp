/*
 * Makes this build read configuration paths by POSIX rules.
 */
#include "sync/guarded_files.hpp"

namespace zt::sync {

const PathStyle kNativePathStyle = PathStyle::Posix;

}  // namespace zt::sync
