// An in-memory credential store whose reads and writes can be made to fail.
#pragma once

#include <optional>
#include <string>

#include "platform/credentials.hpp"

namespace zt::testing {

class FakeCredentialStore final : public platform::CredentialStore {
public:
    std::optional<std::string> secret;  // the stored bytes, UTF-16LE as the real stores keep them
    std::optional<platform::ErrorKind> fail_read;
    std::optional<platform::ErrorKind> fail_write;
    int writes = 0;
    std::string last_target;

    platform::Outcome<std::optional<SecretBytes>> read(const platform::CredentialName& name) override {
        last_target = name.target();
        if (fail_read)
            return platform::platform_error(*fail_read);
        if (!secret)
            return std::optional<SecretBytes>{};
        return std::optional<SecretBytes>{SecretBytes(*secret)};
    }

    platform::Outcome<void> write(const platform::CredentialName& name, const SecretBytes& bytes) override {
        last_target = name.target();
        ++writes;
        if (fail_write)
            return platform::platform_error(*fail_write);
        secret = bytes.bytes();
        return {};
    }
};

}  // namespace zt::testing
