/*
 * Tests the key format rules, the key mask, and saving and reading the key through a credential
 * store. The key is stored as UTF-16LE bytes under one fixed target name. FakeCredentialStore
 * records the target, the secret bytes and the number of writes, and can be set to fail reads or
 * writes with a given error kind. Every read failure, and every secret that does not decode,
 * becomes one read message. A missing credential is a successful read of no key. Writes that would
 * exceed the size limit are refused without touching the store.
 */
#include "shell/key_store.hpp"

#include <gtest/gtest.h>

#include "base/utf.hpp"
#include "support/fake_credentials.hpp"

namespace zt {
namespace {

using testing::FakeCredentialStore;

TEST(KeyFormat, ValidityAndMaskByTable) {
    struct Case {
        std::string key;
        bool valid;
        std::string mask;
    };
    // The rows show these rules. A valid key is at least 12 bytes and at most 2048: "sk-" plus
    // 2045 passes, and one byte more fails. Space, tab, DEL and non-ASCII bytes are invalid, while
    // printable punctuation such as "!~" is allowed. The mask keeps the first three and last four
    // bytes around four dots, even for an invalid key. Keys that are too short, empty or non-ASCII
    // are masked with eight dots.
    const Case cases[] = {
        {std::string(11, 'a'), false, "••••••••"},
        {"abcdefghijkl", true, "abc••••ijkl"},
        {"sk-" + std::string(2045, 'x'), true, "sk-••••xxxx"},
        {"sk-" + std::string(2046, 'x'), false, "sk-••••xxxx"},
        {"sk-abc def-ghij-klmn", false, "sk-••••klmn"},
        {"sk-abcdefghij\t", false, "sk-••••hij\t"},
        {"sk-abcdefghij\x7F", false, "sk-••••hij\x7F"},
        {"sk-abcdefghij!~", true, "sk-••••ij!~"},
        {"sk-中文abcdefghij", false, "••••••••"},
        {"", false, "••••••••"},
    };
    for (const auto& c : cases) {
        // The failure output shows the size and only the first 20 bytes, which keeps a 2 KB key
        // out of the log.
        EXPECT_EQ(is_valid_key_format(c.key), c.valid) << c.key.size() << " bytes: " << c.key.substr(0, 20);
        EXPECT_EQ(mask_key(c.key), c.mask) << c.key.substr(0, 20);
    }
}

TEST(KeyStore, StoresUtf16AndReadsItBackUnderTheFixedTarget) {
    FakeCredentialStore store;
    ASSERT_TRUE(store_key(store, "sk-test-0123456789").has_value());
    EXPECT_EQ(store.last_target, "codex-api-key.Zentrel AI Assistant");
    // The stored secret is the UTF-16LE form of the key, not its UTF-8 bytes.
    EXPECT_EQ(*store.secret, utf8_to_utf16le("sk-test-0123456789"));
    auto read = read_saved_key(store);
    ASSERT_TRUE(read.has_value());
    // read_saved_key returns a result holding an optional key. The outer layer reports a failure
    // and the inner layer reports whether a key exists, so this unwraps both.
    EXPECT_EQ(read->value(), "sk-test-0123456789");
}

TEST(KeyStore, NoCredentialIsNoKeyNotAFailure) {
    FakeCredentialStore store;
    auto read = read_saved_key(store);
    ASSERT_TRUE(read.has_value());
    // An empty store reads successfully, and the inner optional is empty.
    EXPECT_FALSE(read->has_value());
}

TEST(KeyStore, UnreadableSecretsAndStoreFailuresGiveTheReadMessage) {
    const std::string secrets[] = {
        std::string("a\0b", 3),         // odd byte count
        std::string("\x3D\xD8", 2),     // lone high surrogate
        std::string("\x00\xDC", 2),     // lone low surrogate
    };
    for (const auto& secret : secrets) {
        // Each secret gets a fresh store, so a case cannot see the previous case's bytes.
        FakeCredentialStore store;
        store.secret = secret;
        auto read = read_saved_key(store);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().text, "无法读取保存的 API Key，请检查系统凭据管理器。");
    }
    // Locked, Unavailable and Other read errors all give the same message as an undecodable
    // secret.
    for (auto kind : {platform::ErrorKind::Locked, platform::ErrorKind::Unavailable, platform::ErrorKind::Other}) {
        FakeCredentialStore store;
        store.fail_read = kind;
        auto read = read_saved_key(store);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().text, "无法读取保存的 API Key，请检查系统凭据管理器。");
    }
}

TEST(KeyStore, SecretsOverTheCredentialLimitAreRefusedBeforeTheWrite) {
    FakeCredentialStore store;
    // 1280 characters become 2560 UTF-16 bytes and are accepted. 1281 characters would be 2562
    // bytes and are refused.
    ASSERT_TRUE(store_key(store, std::string(1280, 'k')).has_value());
    EXPECT_EQ(store.writes, 1);
    for (std::size_t length : {1281u, 2048u}) {
        auto stored = store_key(store, std::string(length, 'k'));
        ASSERT_FALSE(stored.has_value());
        EXPECT_EQ(stored.error().text, "API Key 无法保存到 Windows 凭据管理器。");
    }
    // The refused keys never reached the store, so there is still one write, and the secret is the
    // 2560 bytes of the first key.
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(store.secret->size(), 2560u);
}

TEST(KeyStore, AFailedWriteGivesTheStoreMessage) {
    FakeCredentialStore store;
    // A Locked write error becomes the store message, just as an oversized key does.
    store.fail_write = platform::ErrorKind::Locked;
    auto stored = store_key(store, "sk-test-0123456789");
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().text, "API Key 无法保存到 Windows 凭据管理器。");
}

}  // namespace
}  // namespace zt
