// The Secret Service credential store (libsecret). Included by composition
// roots and contract tests only.
#pragma once

#include <string>

#include "platform/credentials.hpp"

namespace zt::platform {

class SecretServiceStore final : public CredentialStore {
public:
    // `schema_name` names the item schema, by convention the application identifier.
    explicit SecretServiceStore(std::string schema_name);

    Outcome<std::optional<SecretBytes>> read(const CredentialName& name) override;
    Outcome<void> write(const CredentialName& name, const SecretBytes& secret) override;

private:
    std::string m_schema_name;
};

}  // namespace zt::platform
