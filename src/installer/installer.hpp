// What callers (the launch flow) ask of the installer: make sure a product is
// installed. The Windows Package Manager and the Linux layer each implement it;
// the composition root picks one. Included by callers and composition roots.
#pragma once

#include "base/result.hpp"
#include "commands/events.hpp"
#include "installer/install_target.hpp"

namespace zt {

class Installer {
public:
    virtual ~Installer() = default;

    // Blocks the calling worker until the product is known to be installed
    // (success), or one message says why not. May emit "install-progress"
    // events through `app` while it installs.
    virtual Result<void> ensure_installed(const installer::InstallTarget& target, const AppHandle& app) = 0;
};

}  // namespace zt
