// zt-agent-cli run as a child process inside with_keyring.sh's private keyring.
#include <gtest/gtest.h>

#include "platform/linux/credentials_linux.hpp"
#include "shell/key_store.hpp"
#include "support/run_program.hpp"

namespace zt {
namespace {

using testing::run_program;

// Order matters: the first test sees the empty keyring the wrapper created.
TEST(CliBlackBox, AStatusOnAnEmptyKeyringThenWithAStoredKey) {
    auto empty = run_program({ZT_AGENT_CLI, "status"});
    EXPECT_EQ(empty.exit_code, 0) << empty.err;
    EXPECT_EQ(empty.out, "尚未配置 API Key。\n");

    auto empty_json = run_program({ZT_AGENT_CLI, "--json", "status"});
    EXPECT_EQ(empty_json.out, "{\"configured\":false,\"masked_key\":null}\n");

    // The key goes in through the same backend the program uses.
    platform::SecretServiceStore store("com.zentrel.ai-assistant.Credential");
    ASSERT_TRUE(store_key(store, "sk-live-0123456789abcdef").has_value());

    auto stored = run_program({ZT_AGENT_CLI, "status"});
    EXPECT_EQ(stored.exit_code, 0) << stored.err;
    EXPECT_EQ(stored.out, "API Key 已配置：sk-••••cdef\n");
    EXPECT_EQ(stored.out.find("0123456789"), std::string::npos);

    auto stored_json = run_program({ZT_AGENT_CLI, "status", "--json"});
    EXPECT_EQ(stored_json.out, "{\"configured\":true,\"masked_key\":\"sk-••••cdef\"}\n");
}

TEST(CliBlackBox, AnUnreachableSecretServiceIsTheReadMessageNotACrash) {
    auto run = run_program({ZT_AGENT_CLI, "status"},
                           {.environment = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}}});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.err, "无法读取保存的 API Key，请检查系统凭据管理器。\n");
}

}  // namespace
}  // namespace zt
