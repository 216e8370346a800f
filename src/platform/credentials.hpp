// The operating system's credential store: the Windows Credential Manager, or
// the Secret Service (libsecret) on Linux. Included by the key store; the
// composition root builds the real one.
#pragma once

#include <optional>
#include <string>

#include "base/secure_zero.hpp"
#include "platform/error.hpp"

namespace zt::platform {

// One generic credential, named by service and user. On Windows its target is
// user + "." + service; on Linux an item with those two attributes and that
// target as its label.
struct CredentialName {
    std::string service;
    std::string user;
    std::string comment;

    std::string target() const { return user + "." + service; }
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored secret bytes exactly as written, or no value when no such
    // credential exists. Both implementations must tell "does not exist" apart
    // from every failure: a store that exists but is locked is ErrorKind::Locked,
    // a store that cannot be reached is ErrorKind::Unavailable, never "no value".
    virtual Outcome<std::optional<SecretBytes>> read(const CredentialName& name) = 0;

    // Writes the credential, replacing an earlier one of the same name. May block
    // while the system asks the user to unlock the store: never call it on the UI thread.
    virtual Outcome<void> write(const CredentialName& name, const SecretBytes& secret) = 0;
};

}  // namespace zt::platform
