// zt-agent-cli-loopback launch as a user runs it: a private keyring
// (with_keyring.sh), a loopback relay in this process, a temporary home, and
// stand-ins for codex, cc-switch and the desktop's terminal emulator on the PATH.
// pgrep on the PATH is a thin wrapper that logs each probe and asks the real one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <sstream>
#include <thread>

#include "loopback_relay.hpp"
#include "platform/linux/credentials_linux.hpp"
#include "shell/key_store.hpp"
#include "support/background_program.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace zt {
namespace {

namespace fs = std::filesystem;
using loopback::Answer;
using loopback::LoopbackRelay;

constexpr const char* kKey = "sk-live-launch-key-4242";
constexpr const char* kSyncing = "正在同步中转站的最新 GPT 模型…\n";
constexpr const char* kUpdating = "正在更新 Codex 与 CC Switch 的模型配置…\n";
constexpr const char* kOpening = "正在打开 Codex 桌面版…\n";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_program(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

int count_lines(const std::string& text, const std::string& needle) {
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        n += line.find(needle) != std::string::npos;
    return n;
}

class CliLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = LoopbackRelay::start({.port = ZT_LOOPBACK_RELAY_PORT});
        ASSERT_TRUE(started.has_value()) << started.error();
        relay = std::move(*started);
        relay->set_handler([origin = relay->origin()](const loopback::ReceivedRequest& request) {
            if (request.header("Authorization") != std::string("Bearer ") + kKey)
                return Answer{.status = 401, .body = "{}"};
            return Answer{.body = R"({"schema": 1, "service_url": ")" + origin + R"(", "codex_base_url": ")" +
                                  origin + R"(/v1", "default_model": "gpt-5.1-codex", "catalog": {"models":
                                  [{"slug": "gpt-5.1-codex", "display_name": "GPT-5.1 Codex"}]}, "revision": ")" +
                                  std::string(64, 'd') + "\"}"};
        });

        fs::create_directories(bin());
        fs::create_directories(home());
        // Codex as npm installs it is a program that runs in a terminal until
        // the user quits; this one stays a few seconds, long enough to be seen.
        write_program(bin() / "codex", "echo \"codex $*\" >> \"" + log().string() +
                                           "\"\nsleep \"${ZT_FAKE_CODEX_SECONDS:-4}\" & wait\n");
        write_program(bin() / "cc-switch", "sleep 30 & wait\n");
        // The terminal emulator runs "-e program" detached, as a desktop's does.
        write_program(bin() / "x-terminal-emulator",
                      "echo \"terminal $*\" >> \"" + log().string() + "\"\n"
                      "[ -n \"$ZT_FAKE_TERMINAL_BROKEN\" ] && exit 0\n"
                      "shift; \"$@\" >/dev/null 2>&1 &\n");
        // CC Switch's installer may start it: from the n-th question on, say it runs.
        write_program(bin() / "pgrep",
                      "echo \"pgrep $*\" >> \"" + log().string() + "\"\n"
                      "case \"$*\" in *cc-switch*) if [ -n \"$ZT_CC_SWITCH_RUNS_FROM\" ]; then\n"
                      "  n=$(grep -c 'pgrep.*cc-switch' \"" + log().string() + "\")\n"
                      "  [ \"$n\" -ge \"$ZT_CC_SWITCH_RUNS_FROM\" ] && exit 0; fi;; esac\n"
                      "exec /usr/bin/pgrep \"$@\"\n");
    }

    void TearDown() override {
        // Leave no stand-in running for the next test to see.
        testing::run_program({"/usr/bin/pkill", "-x", "-u", std::to_string(::getuid()), "codex"});
        testing::run_program({"/usr/bin/pkill", "-x", "-u", std::to_string(::getuid()), "cc-switch"});
    }

    fs::path bin() const { return dir.path() / "bin"; }
    fs::path home() const { return dir.path() / "home"; }
    fs::path log() const { return dir.path() / "log"; }
    std::string logged() const { return read_file(log()); }

    static void store_key() {
        platform::SecretServiceStore keyring("com.zentrel.ai-assistant.Credential");
        ASSERT_TRUE(zt::store_key(keyring, kKey).has_value());
    }

    testing::ProgramRun launch(std::map<std::string, std::optional<std::string>> extra = {}) {
        testing::ProgramOptions options;
        options.environment = {{"HOME", home().string()},
                               {"PATH", bin().string() + ":/usr/bin:/bin"},
                               {"DISPLAY", ":77"},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"CODEX_HOME", std::nullopt}};
        for (auto& [name, value] : extra)
            options.environment[name] = value;
        options.timeout_seconds = 120;
        return testing::run_program({ZT_AGENT_CLI_LOOPBACK, "launch"}, options);
    }

    std::string provider_row() const {
        sqlite3* db = nullptr;
        std::string row;
        if (sqlite3_open_v2((home() / ".cc-switch" / "cc-switch.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT id, name, is_current FROM providers WHERE app_type='codex'", -1,
                               &statement, nullptr);
            while (statement && sqlite3_step(statement) == SQLITE_ROW)
                row += std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + "|" +
                       reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)) + "|" +
                       std::to_string(sqlite3_column_int(statement, 2)) + "\n";
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return row;
    }

    testing::TempDir dir;
    std::unique_ptr<LoopbackRelay> relay;
};

// Runs first, while the keyring that with_keyring.sh made is still empty.
TEST_F(CliLaunch, AaWithoutAStoredKeyNothingIsAskedOrWritten) {
    auto run = launch();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "请先输入并保存 API Key。\n");
    EXPECT_TRUE(relay->requests().empty());
    EXPECT_EQ(logged(), "");
    EXPECT_TRUE(fs::is_empty(home()));
}

TEST_F(CliLaunch, AnUnreachableRelayEndsAfterOneProgressLineWithoutAProbe) {
    store_key();
    relay.reset();
    auto run = launch();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, std::string(kSyncing) + "无法同步中转站模型，请检查网络后重试；现有设置保留。\n");
    EXPECT_EQ(logged(), "") << "no probe may start";
    EXPECT_TRUE(fs::is_empty(home()));
}

TEST_F(CliLaunch, ARunningCodexOrCcSwitchStopsTheLaunchBeforeAnyFileIsWritten) {
    store_key();
    struct Case {
        const char* name;
        const char* program;  // started before the launch, or nullptr
        std::map<std::string, std::optional<std::string>> environment;
        std::string message;
        int cc_switch_questions;
    };
    const Case cases[] = {
        {"Codex running", "codex", {}, "Codex 已在运行。请退出后再点击启动，以应用最新模型和 CC Switch 配置。", 0},
        {"CC Switch running", "cc-switch", {}, "请先退出 CC Switch（包括托盘），再应用或同步 ZT 配置。", 1},
        {"CC Switch running after the install step", nullptr, {{"ZT_CC_SWITCH_RUNS_FROM", "2"}},
         "请先退出 CC Switch（包括托盘），再应用或同步 ZT 配置。", 2},
    };
    for (const Case& c : cases) {
        fs::remove(log());
        std::unique_ptr<testing::BackgroundProgram> running;
        if (c.program) {
            running = std::make_unique<testing::BackgroundProgram>(
                std::vector<std::string>{(bin() / c.program).string(), "30"});
            // Wait until pgrep can see it.
            for (int i = 0; i < 100 && testing::run_program({"/usr/bin/pgrep", "-x", c.program}).exit_code != 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        auto run = launch(c.environment);
        EXPECT_EQ(run.exit_code, 1) << c.name;
        EXPECT_EQ(run.err, kSyncing + c.message + "\n") << c.name;
        EXPECT_EQ(count_lines(logged(), "cc-switch"), c.cc_switch_questions) << c.name << "\n" << logged();
        EXPECT_TRUE(fs::is_empty(home())) << c.name;
        running.reset();
        TearDown();
    }
}

TEST_F(CliLaunch, BothPresentAndStoppedWritesEverythingOpensCodexAndExitsZero) {
    store_key();
    fs::create_directories(home() / ".codex");
    std::ofstream(home() / ".codex" / "config.toml") << "# my own notes\nmodel = \"o3\"\n";
    fs::permissions(home() / ".codex" / "config.toml", fs::perms::owner_read | fs::perms::owner_write |
                                                           fs::perms::group_read);
    auto config_mode = fs::status(home() / ".codex" / "config.toml").permissions();

    auto run = launch();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, std::string(kSyncing) + kUpdating + kOpening);
    EXPECT_EQ(run.out, "Codex 已启动。 sk-••••4242\n");
    EXPECT_EQ(run.out.find(kKey), std::string::npos);
    EXPECT_EQ(run.err.find(kKey), std::string::npos);

    std::string config = read_file(home() / ".codex" / "config.toml");
    EXPECT_TRUE(config.starts_with("# my own notes\n")) << config;
    EXPECT_NE(config.find("model_provider = \"custom\""), std::string::npos) << config;
    EXPECT_TRUE(fs::exists(home() / ".codex" / "zentrel-models.json"));
    EXPECT_NE(read_file(home() / ".cc-switch" / "settings.json").find("zentrel-api-codex"), std::string::npos);
    EXPECT_TRUE(fs::exists(home() / ".cc-switch" / "zentrel-state.json"));
    EXPECT_EQ(provider_row(), "zentrel-api-codex|Zentrel|1\n");
    // The key sits in these files: the new ones only their owner may read, the
    // user's own config.toml keeps the mode it had.
    for (auto path : {home() / ".cc-switch" / "zentrel-state.json", home() / ".cc-switch" / "cc-switch.db"})
        EXPECT_EQ(fs::status(path).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
            << path;
    EXPECT_EQ(fs::status(home() / ".codex" / "config.toml").permissions(), config_mode);

    std::string seen = logged();
    EXPECT_NE(seen.find("terminal -e codex"), std::string::npos) << seen;
    EXPECT_NE(seen.find("codex \n"), std::string::npos) << "Codex started: " << seen;
    EXPECT_GE(count_lines(seen, "pgrep -x -r D,R,S,T,t -u"), 5) << seen;  // two running checks, one again, two confirmations
}

// The confirmation waits its whole minute here: the stand-in terminal opens nothing.
TEST_F(CliLaunch, ACodexWindowNeverSeenKeepsTheFilesAndEndsWithItsMessage) {
    store_key();
    auto started = std::chrono::steady_clock::now();
    auto run = launch({{"ZT_FAKE_TERMINAL_BROKEN", "1"}});
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, std::string(kSyncing) + kUpdating + kOpening +
                           "尚未确认 Codex 窗口已打开。ZT 已保留，请检查 Codex 的启动或登录提示后重试。\n");
    EXPECT_GE(waited, std::chrono::seconds(59));
    EXPECT_TRUE(fs::exists(home() / ".codex" / "config.toml")) << "the synced files stay";
    EXPECT_EQ(provider_row(), "zentrel-api-codex|Zentrel|1\n");
}

// Typed in a terminal, the launch hands that terminal over to Codex.
TEST_F(CliLaunch, InATerminalCodexRunsInTheSameTerminalAfterTheLaunch) {
    store_key();
    write_program(bin() / "codex", "echo \"codex in $(tty)\"\n");
    auto run = testing::run_program(
        {"/usr/bin/script", "-qec", std::string(ZT_AGENT_CLI_LOOPBACK) + " launch", "/dev/null"},
        {.environment = {{"HOME", home().string()},
                         {"PATH", bin().string() + ":/usr/bin:/bin"},
                         {"DISPLAY", std::nullopt},
                         {"CODEX_HOME", std::nullopt}},
         .timeout_seconds = 60});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    auto done = run.out.find("Codex 已启动。");
    auto codex = run.out.find("codex in /dev/pts/");
    ASSERT_NE(done, std::string::npos) << run.out;
    ASSERT_NE(codex, std::string::npos) << run.out;
    EXPECT_LT(done, codex) << "Codex takes the terminal after the launch has answered";
    EXPECT_EQ(logged().find("terminal"), std::string::npos) << "no terminal emulator is opened";
    EXPECT_EQ(provider_row(), "zentrel-api-codex|Zentrel|1\n");
}

}  // namespace
}  // namespace zt
