#include "main/cli.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "support/test_host.hpp"

namespace zt {
namespace {

TEST(CliFormatting, TrimsLikeThePage) {
    EXPECT_EQ(trim_like_page("  sk-abc \t\r\n"), "sk-abc");
    EXPECT_EQ(trim_like_page("\xC2\xA0\xE3\x80\x80sk-abc\xEF\xBB\xBF"), "sk-abc");  // NBSP, ideographic space, BOM
    EXPECT_EQ(trim_like_page("sk a"), "sk a");
    EXPECT_EQ(trim_like_page(" \n "), "");
    EXPECT_EQ(trim_like_page("中文 "), "中文");
}

TEST(CliFormatting, MoneyAndPercentTextsAsThePageShowsThem) {
    const std::pair<OrderedJson, std::string> money[] = {
        {3, "$3.00"},           {1234.5, "$1,234.50"},   {0.12345, "$0.1235"}, {nullptr, "—"},
        {1234567.891, "$1,234,567.891"}, {0.00005, "$0.0001"}, {999.99999, "$1,000.00"}, {"5", "—"},
    };
    for (const auto& [amount, text] : money)
        EXPECT_EQ(money_text(amount), text) << amount.dump();
    const std::pair<OrderedJson, std::string> percent[] = {
        {42, "42%"}, {42.25, "42.3%"}, {120, "100%"}, {-5, "0%"}, {33.333, "33.3%"}, {nullptr, "—"}, {99.96, "100%"},
    };
    for (const auto& [value, text] : percent)
        EXPECT_EQ(percent_text(value), text) << value.dump();
}

struct CliHarness {
    std::ostringstream out, err, progress;
    CliLoop loop{progress, false};
    WorkerPool pool;
    CommandTable table{loop, pool};
    std::optional<std::string> key_input;

    int run(std::vector<std::string> args) {
        return run_cli(args, table, loop, CliIo{out, err, [this] { return key_input; }});
    }
};

TEST(Cli, UsageErrorsExitTwoAndUnbuiltCommandsFailThroughTheSurface) {
    for (auto args : std::vector<std::vector<std::string>>{{}, {"frobnicate"}, {"status", "extra"}, {"usage", "--x"}}) {
        CliHarness cli;
        EXPECT_EQ(cli.run(args), 2);
        EXPECT_NE(cli.err.str().find("usage: zt-agent-cli"), std::string::npos);
    }
    CliHarness cli;
    EXPECT_EQ(cli.run({"usage"}), 1);
    EXPECT_EQ(cli.err.str(), "command load_usage not found\n");
}

TEST(Cli, SaveKeyTrimsAndConfirmsAndPrintsTheRecordAsJson) {
    CliHarness cli;
    cli.key_input = "  sk-abcdefghijkl \n";
    Json received;
    cli.table.add_worker_command("save_settings", {{"key", ArgType::String}, {"confirmed", ArgType::Boolean}},
                                 "设置过程意外结束，请重试。", [&](const Json& args) -> Result<OrderedJson> {
                                     received = args;
                                     emit_setup_progress(cli.loop, "正在验证并保存 API Key…");
                                     OrderedJson v = OrderedJson::object();
                                     v["message"] = "API Key 已保存。";
                                     v["masked_key"] = "sk-••••ijkl";
                                     return v;
                                 });
    EXPECT_EQ(cli.run({"save-key", "--json"}), 0);
    EXPECT_EQ(received["key"], "sk-abcdefghijkl");
    EXPECT_EQ(received["confirmed"], true);
    EXPECT_EQ(cli.out.str(), "{\"message\":\"API Key 已保存。\",\"masked_key\":\"sk-••••ijkl\"}\n");
    EXPECT_EQ(cli.progress.str(), "正在验证并保存 API Key…\n");
}

TEST(Cli, AFailedCommandPrintsItsMessageAsOneLineAndExitsOne) {
    CliHarness cli;
    cli.table.add_worker_command("launch_codex", {}, "启动过程意外结束，请重试。",
                                 [](const Json&) -> Result<OrderedJson> { return fail("请先输入并保存 API Key。"); });
    EXPECT_EQ(cli.run({"launch"}), 1);
    EXPECT_EQ(cli.err.str(), "请先输入并保存 API Key。\n");
    EXPECT_EQ(cli.out.str(), "");
}

TEST(Cli, InstallProgressBecomesLinesWhenStandardErrorIsNotATerminal) {
    CliHarness cli;
    cli.table.add_worker_command("launch_codex", {}, "启动过程意外结束，请重试。", [&](const Json&) -> Result<OrderedJson> {
        OrderedJson p = OrderedJson::object();
        p["product"] = "CC Switch";
        p["phase"] = "安装中";
        p["percent"] = 40;
        cli.loop.emit(kInstallProgressEvent, p);
        p["percent"] = nullptr;
        p["phase"] = "正在完成安装";
        cli.loop.emit(kInstallProgressEvent, p);
        OrderedJson v = OrderedJson::object();
        v["message"] = "Codex 已启动。";
        v["masked_key"] = "sk-••••ijkl";
        return v;
    });
    EXPECT_EQ(cli.run({"launch"}), 0);
    EXPECT_EQ(cli.progress.str(), "CC Switch · 安装中 40%\nCC Switch · 正在完成安装\n");
    EXPECT_EQ(cli.out.str(), "Codex 已启动。 sk-••••ijkl\n");
}


TEST(Cli, RestoreListsSetsWithTheirLocalTimeAndPrintsARestore) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(backup_time_text(1'765'000'000'999'999'900), "2025-12-06 05:46:40");
    EXPECT_EQ(backup_time_text(0), "1970-01-01 00:00:00");

    struct Case {
        std::vector<std::string> args;
        std::string answer;  // the command's record as JSON
        std::string printed;
    };
    const std::vector<Case> cases = {
        {{"restore"},
         R"({"backups": [{"name": "1765000060000000000", "time_ns": 1765000060000000000, "made_by": "restore"},
                         {"name": "1765000000000000000", "time_ns": 1765000000000000000, "made_by": "sync"}]})",
         "2025-12-06 05:47:40  1765000060000000000  恢复前\n2025-12-06 05:46:40  1765000000000000000  同步前\n"},
        {{"restore"}, R"({"backups": []})", "还没有备份。\n"},
        {{"restore", "1765000000000000000"},
         R"({"message": "备份已恢复，恢复前的配置已另存为一个新备份。", "backup": "1765000060000000000"})",
         "备份已恢复，恢复前的配置已另存为一个新备份。\n恢复前的配置已保存为备份 1765000060000000000。\n"},
    };
    for (const Case& c : cases) {
        CliHarness cli;
        Json received;
        cli.table.add_worker_command("restore_backup", {}, "恢复过程意外结束，请重试。",
                                     [&](const Json& args) -> Result<OrderedJson> {
                                         received = args;
                                         return OrderedJson::parse(c.answer);
                                     });
        EXPECT_EQ(cli.run(c.args), 0);
        EXPECT_EQ(cli.out.str(), c.printed);
        const Json expected_args = c.args.size() == 2 ? Json{{"name", c.args[1]}} : Json::object();
        EXPECT_EQ(received, expected_args);
    }
}

}  // namespace
}  // namespace zt
