/*
 * Tests the load-settings command, which reads the stored API key from a fake credential store and
 * answers whether a usable key is configured, together with a masked form of it. Each case
 * dispatches through a fresh command table and expects the answer at once, without the host being
 * run.
 */
#include "shell/settings.hpp"

#include <gtest/gtest.h>

#include "base/utf.hpp"
#include "support/fake_credentials.hpp"
#include "support/test_host.hpp"

namespace zt {
namespace {

using testing::FakeCredentialStore;

// Flattens either kind of answer to a string: a value as its JSON dump, a message prefixed with
// "!".
std::string answer_of(FakeCredentialStore& store) {
    testing::TestHost host;
    WorkerPool pool;
    CommandTable table(host, pool);
    register_load_settings(table, store);
    testing::AnswerBox box;
    table.dispatch("load_settings", Json::object(), box.reply());
    EXPECT_TRUE(box.ready());  // answered at once, on the calling (UI) thread
    return box.answer->kind == CommandAnswer::Kind::Value ? box.answer->value.dump() : "!" + box.answer->message;
}

TEST(LoadSettings, AnswersFromTheStoredKey) {
    struct Case {
        std::optional<std::string> stored;
        std::string answer;
    };
    // sk-abcdefghij (13 characters) counts as configured and shows its last four. sk-abcdefg (10
    // characters) is not configured and is masked whole. A key with spaces is not configured yet
    // still shows its last four.
    const Case cases[] = {
        {std::nullopt, R"({"configured":false,"masked_key":null})"},
        {"sk-abcdefghij", R"({"configured":true,"masked_key":"sk-••••ghij"})"},
        {"sk-abcdefg", R"({"configured":false,"masked_key":"••••••••"})"},
        {"sk-abc def ghij klmno", R"({"configured":false,"masked_key":"sk-••••lmno"})"},
    };
    for (const auto& c : cases) {
        FakeCredentialStore store;
        if (c.stored)
            store.secret = utf8_to_utf16le(*c.stored);
        EXPECT_EQ(answer_of(store), c.answer);
    }
}

TEST(LoadSettings, FailsWithTheKeyStoreMessage) {
    FakeCredentialStore store;
    // A failed read gives a message answer, not a value with configured false.
    store.fail_read = platform::ErrorKind::Locked;
    EXPECT_EQ(answer_of(store), "!无法读取保存的 API Key，请检查系统凭据管理器。");
}

}  // namespace
}  // namespace zt
