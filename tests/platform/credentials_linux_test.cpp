// Runs inside with_keyring.sh: a private bus with an unlocked gnome-keyring.
#include "platform/linux/credentials_linux.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/utf.hpp"
#include "shell/key_store.hpp"

namespace zt::platform {
namespace {

// Builds a credential name that differs between tests only in its user part, so each test works on
// its own item; the someone-else read below shows that a different user is a different credential.
CredentialName name_for(const std::string& user) { return {"Zentrel AI Assistant Tests", user, "test item"}; }

SecretServiceStore make_store() { return SecretServiceStore("com.zentrel.ai-assistant.Test"); }

// A lookup that finds nothing still succeeds: the outer Result carries failures and the inner
// optional carries presence, and here the inner one is empty.
TEST(SecretServiceStore, MissingItemIsNoValue) {
    auto store = make_store();
    auto read = store.read(name_for("absent"));
    ASSERT_TRUE(read.has_value()) << read.error().detail;
    EXPECT_FALSE(read->has_value());
}

TEST(SecretServiceStore, StoresReadsBackAndReplacesBytesExactly) {
    auto store = make_store();
    // Bytes that are not text (a NUL, a high byte) must survive the round trip.
    std::string first("\x01\x00\xFF" "abc", 6);
    // first holds six bytes because its length is given explicitly; without it the embedded NUL
    // would cut the literal to a single byte.
    ASSERT_TRUE(store.write(name_for("round-trip"), SecretBytes(first)).has_value());
    auto read = store.read(name_for("round-trip"));
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_EQ((*read)->bytes(), first);

    // Writing again under the same name replaces the item rather than adding a second one, since
    // the read that follows returns only the new bytes.
    ASSERT_TRUE(store.write(name_for("round-trip"), SecretBytes("second")).has_value());
    read = store.read(name_for("round-trip"));
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_EQ((*read)->bytes(), "second");

    // Another user name is another credential.
    auto other = store.read(name_for("someone-else"));
    ASSERT_TRUE(other.has_value());
    EXPECT_FALSE(other->has_value());
}

// store_key and read_saved_key both use the credential named by describe_key_credential, so
// writing an odd-length, three-byte secret there directly plants a value that read_saved_key must
// report as a failure rather than return as a key.
TEST(SecretServiceStore, KeyStoreRoundTripsAKeyAndRefusesAnOddSecret) {
    auto store = make_store();
    ASSERT_TRUE(store_key(store, "sk-live-0123456789abcdef").has_value());
    auto key = read_saved_key(store);
    ASSERT_TRUE(key.has_value() && key->has_value());
    EXPECT_EQ(**key, "sk-live-0123456789abcdef");

    auto credential = describe_key_credential();
    ASSERT_TRUE(credential.has_value());
    ASSERT_TRUE(store.write(*credential, SecretBytes(std::string("abc", 3))).has_value());
    auto odd = read_saved_key(store);
    ASSERT_FALSE(odd.has_value());
    EXPECT_EQ(odd.error().text, "无法读取保存的 API Key，请检查系统凭据管理器。");
}

// Last in this file: it locks the keyring for the rest of the process.
TEST(SecretServiceStore, ZLockedKeyringIsAFailureNotAMissingKey) {
    auto store = make_store();
    ASSERT_TRUE(store.write(name_for("locked"), SecretBytes("kept")).has_value());
    // Locks the login collection with the Secret Service's own D-Bus method, so the store meets a
    // keyring that is locked from outside.
    int rc = std::system(
        "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
        "--method org.freedesktop.Secret.Service.Lock '[\"/org/freedesktop/secrets/collection/login\"]' >/dev/null");
    ASSERT_EQ(rc, 0);
    // Both a stored item and one never written must report Locked, so a locked keyring is never
    // mistaken for a missing key.
    for (const char* user : {"locked", "never-stored"}) {
        auto read = store.read(name_for(user));
        ASSERT_FALSE(read.has_value()) << user;
        EXPECT_EQ(read.error().kind, ErrorKind::Locked) << user;
    }
}

}  // namespace
}  // namespace zt::platform
