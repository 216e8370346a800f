/*
 * Checks, masks, reads and stores the API key held in the platform credential store. Reading and
 * storing both start from describe_key_credential, which checks the credential's name fields
 * against the store's UTF-16 length limits. The secret itself travels as UTF-16LE, converted from
 * and back to the UTF-8 key.
 */
#include "shell/key_store.hpp"

#include "base/secure_zero.hpp"
#include "base/utf.hpp"
#include "shell/shell_messages.hpp"

namespace zt {
namespace {

// CRED_MAX_GENERIC_TARGET_NAME_LENGTH, CRED_MAX_USERNAME_LENGTH and
// CRED_MAX_STRING_LENGTH, in UTF-16 code units.
constexpr std::size_t kMaxTargetUnits = 32767;
constexpr std::size_t kMaxUserUnits = 513;
constexpr std::size_t kMaxCommentUnits = 256;

// Counts UTF-16 code units by converting to UTF-16LE and halving the byte count.
std::size_t utf16_units(std::string_view text) { return utf8_to_utf16le(text).size() / 2; }

}  // namespace

bool is_valid_key_format(std::string_view key) {
    if (key.size() < 12 || key.size() > 2048)
        return false;
    // Allows printable ASCII only, so spaces and control characters are rejected.
    for (char c : key) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E)
            return false;
    }
    return true;
}

std::string mask_key(std::string_view key) {
    bool ascii = true;
    for (char c : key)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // The ASCII check makes byte offsets equal character offsets, so substr cannot split a
    // character. For example, "sk-abcdefghijkl" masks to "sk-••••ijkl".
    if (key.size() < 12 || !ascii)
        return "••••••••";
    return std::string(key.substr(0, 3)) + "••••" + std::string(key.substr(key.size() - 4));
}

Result<platform::CredentialName> describe_key_credential() {
    platform::CredentialName name{std::string(kCredentialService), std::string(kCredentialUser),
                                  "API key of the relay service, saved by ZT Agent"};
    if (utf16_units(name.target()) > kMaxTargetUnits || utf16_units(name.user) > kMaxUserUnits ||
        utf16_units(name.comment) > kMaxCommentUnits)
        return fail(msg::kCredentialUnavailable);
    return name;
}

Result<std::optional<std::string>> read_saved_key(platform::CredentialStore& store) {
    ASSIGN_OR_RETURN(platform::CredentialName name, describe_key_credential());
    auto secret = store.read(name);
    if (!secret)
        return fail(msg::kKeyUnreadable);
    // A successful read that holds no secret means nothing is stored, not an error.
    if (!secret->has_value())
        return std::optional<std::string>{};
    auto key = utf16le_to_utf8((*secret)->bytes());
    if (!key)
        return fail(msg::kKeyUnreadable);
    return std::optional<std::string>{std::move(*key)};
}

Result<void> store_key(platform::CredentialStore& store, std::string_view key) {
    ASSIGN_OR_RETURN(platform::CredentialName name, describe_key_credential());
    SecretBytes secret(utf8_to_utf16le(key));
    // The limit applies to UTF-16 bytes, two per ASCII character, so 1,280 characters is the most
    // that fits.
    if (secret.size() > kMaxSecretBytes)
        return fail(msg::kKeyNotStored);
    if (!store.write(name, secret))
        return fail(msg::kKeyNotStored);
    return {};
}

}  // namespace zt
