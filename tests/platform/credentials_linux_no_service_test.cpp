// Runs inside with_keyring.sh --no-keyring: a bus on which nobody provides the
// Secret Service.
#include "platform/linux/credentials_linux.hpp"

#include <gtest/gtest.h>

#include "shell/key_store.hpp"

namespace zt::platform {
namespace {

TEST(SecretServiceStore, WithoutASecretServiceReadsAndWritesFailCleanly) {
    SecretServiceStore store("com.zentrel.ai-assistant.Test");
    auto key = read_saved_key(store);
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().text, "无法读取保存的 API Key，请检查系统凭据管理器。");

    auto stored = store_key(store, "sk-live-0123456789abcdef");
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().text, "API Key 无法保存到 Windows 凭据管理器。");
}

}  // namespace
}  // namespace zt::platform
