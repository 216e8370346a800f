/*
 * Drives CommandTable with a TestHost and a WorkerPool. Each test registers commands with
 * add_ui_command or add_worker_command, calls dispatch with a Reply taken from an AnswerBox, and
 * then pumps the host with run_until until a condition holds. The tests pin down these behaviours.
 * A gate refuses a second gated call while the first runs. An exception becomes the command's own
 * abnormal-end message. Argument checks answer synchronously before any body runs. Worker answers
 * arrive on the pumping thread. An exiting command requests exit before it answers, and only when
 * it succeeds.
 */
#include "commands/command_table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "commands/operation_gate.hpp"
#include "support/test_host.hpp"

namespace zt {
namespace {

using testing::AnswerBox;
using testing::TestHost;

// A gated body like save_settings and launch_codex: the gate is its first step.
CommandBody gated(OperationGate& gate, std::function<Result<OrderedJson>()> work) {
    // The gate is taken inside the body, on the worker thread, so a refused call still passes
    // through the table and answers kGateHeldMessage as an ordinary command message; the token
    // lives until work() returns, so the gate is held for the whole run.
    return [&gate, work = std::move(work)](const Json&) -> Result<OrderedJson> {
        auto token = gate.try_take();
        if (!token)
            return fail(kGateHeldMessage);
        return work();
    };
}

// The record shape the command bodies answer with: a message and a null masked_key.
OrderedJson outcome(const std::string& message) {
    OrderedJson v = OrderedJson::object();
    v["message"] = message;
    v["masked_key"] = nullptr;
    return v;
}

class CommandTableTest : public ::testing::Test {
protected:
    TestHost host;
    WorkerPool pool;
    // Declared after host and pool, so both already exist when the table is built with them and
    // outlive it on destruction.
    CommandTable table{host, pool};
    OperationGate gate;
};

TEST_F(CommandTableTest, ASecondGatedCallIsRefusedAtOnceWhileTheFirstRunsAndTheFirstFinishes) {
    // The first body waits on released until set_value is called, which keeps it running while the
    // second call is tried.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first_started{false};
    table.add_worker_command("launch_codex", {}, "启动过程意外结束，请重试。", gated(gate, [&]() -> Result<OrderedJson> {
                                 first_started = true;
                                 released.wait();
                                 return outcome("Codex 已启动。");
                             }));
    table.add_worker_command("save_settings", {{"key", ArgType::String}, {"confirmed", ArgType::Boolean}},
                             "设置过程意外结束，请重试。",
                             gated(gate, [] { return Result<OrderedJson>(outcome("API Key 已保存。")); }));

    AnswerBox launch, save;
    table.dispatch("launch_codex", Json::object(), launch.reply());
    // Waiting for first_started makes sure the first call holds the gate before save_settings is
    // dispatched; otherwise the second call could take the gate first.
    ASSERT_TRUE(host.run_until([&] { return first_started.load(); }));

    table.dispatch("save_settings", Json{{"key", "sk-123456789012"}, {"confirmed", true}}, save.reply());
    // The two-second limit shows the refusal comes at once rather than after the first call ends,
    // and launch is still unanswered.
    ASSERT_TRUE(host.run_until([&] { return save.ready(); }, std::chrono::seconds(2)));
    EXPECT_EQ(save.answer->kind, CommandAnswer::Kind::Message);
    EXPECT_EQ(save.answer->message, "请等待当前操作完成。");
    EXPECT_FALSE(launch.ready());

    // Releasing lets the first body return, and its answer is then delivered through the host.
    release.set_value();
    ASSERT_TRUE(host.run_until([&] { return launch.ready(); }));
    EXPECT_EQ(launch.answer->kind, CommandAnswer::Kind::Value);
    EXPECT_EQ(launch.answer->value["message"], "Codex 已启动。");
}

TEST_F(CommandTableTest, AnExceptionInABodyAnswersTheAbnormalEndMessageAndLeavesTheGateUsable) {
    std::atomic<int> calls{0};
    table.add_worker_command("save_settings", {}, "设置过程意外结束，请重试。",
                             gated(gate, [&]() -> Result<OrderedJson> {
                                 // The first call throws and the second returns, so the second
                                 // call's success shows the token was released during unwinding.
                                 if (calls++ == 0)
                                     throw std::runtime_error("unexpected");
                                 return outcome("API Key 已保存。");
                             }));
    // Throws an int rather than a std::exception, which must still be answered with this command's
    // abnormal-end text.
    table.add_worker_command("load_usage", {}, "用量读取意外结束。", [](const Json&) -> Result<OrderedJson> {
        throw 42;  // not even a std::exception
    });

    AnswerBox first, second, usage;
    table.dispatch("save_settings", Json::object(), first.reply());
    ASSERT_TRUE(host.run_until([&] { return first.ready(); }));
    EXPECT_EQ(first.answer->kind, CommandAnswer::Kind::Message);
    EXPECT_EQ(first.answer->message, "设置过程意外结束，请重试。");

    table.dispatch("save_settings", Json::object(), second.reply());
    ASSERT_TRUE(host.run_until([&] { return second.ready(); }));
    EXPECT_EQ(second.answer->kind, CommandAnswer::Kind::Value);

    table.dispatch("load_usage", Json::object(), usage.reply());
    ASSERT_TRUE(host.run_until([&] { return usage.ready(); }));
    EXPECT_EQ(usage.answer->message, "用量读取意外结束。");
}

TEST_F(CommandTableTest, UnknownCommandsAndBadArgumentsFailBeforeAnyBodyRuns) {
    std::atomic<int> runs{0};
    table.add_worker_command("save_settings", {{"key", ArgType::String}, {"confirmed", ArgType::Boolean}},
                             "设置过程意外结束，请重试。", [&](const Json&) -> Result<OrderedJson> {
                                 ++runs;
                                 return outcome("API Key 已保存。");
                             });
    // Refused in turn: a missing argument, a wrong type, an array in place of an object, a name
    // never registered, and load_usage, which this test does not register.
    const std::pair<std::string, Json> calls[] = {
        {"save_settings", Json::object()},
        {"save_settings", Json{{"key", "sk-123456789012"}}},
        {"save_settings", Json{{"confirmed", true}}},
        {"save_settings", Json{{"key", 5}, {"confirmed", true}}},
        {"save_settings", Json{{"key", "sk-123456789012"}, {"confirmed", "true"}}},
        {"save_settings", Json::array()},
        {"delete_everything", Json::object()},
        {"load_usage", Json::object()},
    };
    for (const auto& [name, args] : calls) {
        AnswerBox box;
        table.dispatch(name, args, box.reply());
        ASSERT_TRUE(box.ready()) << name << " " << args.dump();  // answered at once, on this thread
        EXPECT_EQ(box.answer->kind, CommandAnswer::Kind::ShellFailure) << args.dump();
        // A count of 1 shows each reply was called exactly once.
        EXPECT_EQ(box.count, 1);
    }
    // None of the refused calls reached the body.
    EXPECT_EQ(runs.load(), 0);

    AnswerBox unknown;
    table.dispatch("load_usage", Json::object(), unknown.reply());
    // The unknown-command text names the command that was asked for.
    EXPECT_EQ(unknown.answer->message, "command load_usage not found");
}

TEST_F(CommandTableTest, WorkerAnswersArriveOnTheUiThreadAndUiCommandsAnswerInline) {
    table.add_ui_command("load_settings", {}, [](const Json&) -> Result<OrderedJson> {
        OrderedJson v = OrderedJson::object();
        v["configured"] = false;
        v["masked_key"] = nullptr;
        return v;
    });
    std::thread::id worker_thread;
    table.add_worker_command("load_usage", {}, "用量读取意外结束。", [&](const Json&) -> Result<OrderedJson> {
        worker_thread = std::this_thread::get_id();
        return fail("请先保存 API Key。");
    });

    AnswerBox settings, usage;
    // A UI command answers inside dispatch, so ready() is true without pumping; null args pass
    // because no arguments are declared.
    table.dispatch("load_settings", Json(nullptr), settings.reply());
    ASSERT_TRUE(settings.ready());
    EXPECT_EQ(settings.answer->value.dump(), R"({"configured":false,"masked_key":null})");

    table.dispatch("load_usage", Json::object(), usage.reply());
    ASSERT_TRUE(host.run_until([&] { return usage.ready(); }));
    // The body ran on a worker thread, but the reply was called on the test thread that pumps the
    // host.
    EXPECT_EQ(usage.thread, std::this_thread::get_id());
    EXPECT_NE(worker_thread, std::this_thread::get_id());
    // The body's fail text arrives unchanged as the answer's message.
    EXPECT_EQ(usage.answer->message, "请先保存 API Key。");
}

TEST_F(CommandTableTest, ASuccessfulExitingCommandRequestsExitZeroBeforeItAnswers) {
    table.add_worker_command("launch_codex", {}, "启动过程意外结束，请重试。",
                             [](const Json&) { return Result<OrderedJson>(outcome("Codex 已启动。")); },
                             AfterSuccess::ExitApplication);
    AnswerBox box;
    // The reply notes "answer" in the host's order log so it can be compared with the host's own
    // "exit" entry.
    table.dispatch("launch_codex", Json::object(), Reply([&](CommandAnswer a) {
                       host.note("answer");
                       box.answer = std::move(a);
                   }));
    ASSERT_TRUE(host.run_until([&] { return box.ready(); }));
    EXPECT_EQ(host.exit_requests(), std::vector<int>{0});
    // With AfterSuccess::ExitApplication, exit code 0 is requested before the reply runs.
    EXPECT_EQ(host.order(), (std::vector<std::string>{"exit", "answer"}));
}

TEST_F(CommandTableTest, AFailedExitingCommandDoesNotRequestExit) {
    table.add_worker_command("launch_codex", {}, "启动过程意外结束，请重试。",
                             [](const Json&) { return Result<OrderedJson>(fail("请先输入并保存 API Key。")); },
                             AfterSuccess::ExitApplication);
    AnswerBox box;
    table.dispatch("launch_codex", Json::object(), box.reply());
    ASSERT_TRUE(host.run_until([&] { return box.ready(); }));
    EXPECT_EQ(box.answer->message, "请先输入并保存 API Key。");
    // A failing body leaves exit_requests empty.
    EXPECT_TRUE(host.exit_requests().empty());
}

TEST(Reply, AnUnusedReplyStillAnswersOnce) {
    // A Reply dropped without being called still answers once, with a ShellFailure.
    AnswerBox box;
    { Reply dropped = box.reply(); }
    ASSERT_TRUE(box.ready());
    EXPECT_EQ(box.count, 1);
    EXPECT_EQ(box.answer->kind, CommandAnswer::Kind::ShellFailure);
}

TEST(EmitSetupProgress, BroadcastsTheMessageRecord) {
    TestHost host;
    emit_setup_progress(host, "正在验证并保存 API Key…");
    auto events = host.events();
    ASSERT_EQ(events.size(), 1u);
    // The event is named "setup-progress" and its payload is an object holding only the message
    // text.
    EXPECT_EQ(events[0].name, "setup-progress");
    EXPECT_EQ(events[0].payload.dump(), R"({"message":"正在验证并保存 API Key…"})");
}

}  // namespace
}  // namespace zt
