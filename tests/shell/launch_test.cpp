// launch_codex driven the way the window drives it: through the command table,
// on a worker, answered on the test's "UI thread". The files and the database
// are real, in a temporary home; the relay, the probes, the installer and the
// start of Codex are fakes at their seams.
#include "shell/launch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "base/utf.hpp"
#include "platform/linux/clock_linux.hpp"
#include "platform/linux/files_linux.hpp"
#include "support/fake_credentials.hpp"
#include "support/fake_http.hpp"
#include "support/map_environment.hpp"
#include "support/temp_dir.hpp"
#include "support/test_host.hpp"

namespace zt {
namespace {

namespace fs = std::filesystem;
using installer::InstallTarget;

// Matches service_url in configuration(). The relay endpoint below is built on it.
constexpr const char* kService = "https://relay.example.test";
// The key ends in 7890, which is why the success answer carries the mask "sk-••••7890".
constexpr const char* kKey = "sk-launch-key-1234567890";

// The body the fake relay returns. Its codex_base_url is what the success test finds in
// config.toml, and the revision is 64 'a' characters.
std::string configuration() {
    return R"({"schema": 1, "service_url": "https://relay.example.test",
               "codex_base_url": "https://relay.example.test/v1", "default_model": "gpt-5.1-codex",
               "catalog": {"models": [{"slug": "gpt-5.1-codex", "display_name": "GPT-5.1 Codex"}]},
               "revision": ")" + std::string(64, 'a') + "\"}";
}

// Answers each probe by the script it was given, and records what was asked.
// On Linux "Codex runs" and "its window is up" are the same script; once Codex
// has been opened, that script is the window probe.
class ProbeAnswers final : public platform::ProcessRunner {
public:
    // Set by FakeOpener. From then on, a CodexRunning request is recorded and answered as
    // CodexWindowOpen, since one script serves both.
    bool codex_opened = false;
    // Exit code for the n-th asking (from 0) of a probe; 1 ("no") by default.
    std::function<int(Probe, int)> answer = [](Probe, int) { return 1; };
    std::vector<Probe> asked;

    platform::Outcome<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec& request) override {
        Probe probe = which(request);
        if (probe == Probe::CodexRunning && codex_opened)
            probe = Probe::CodexWindowOpen;
        // Earlier askings of the same probe are counted, after the remap, before this one is
        // recorded. The first asking therefore sees nth 0.
        int nth = static_cast<int>(std::count(asked.begin(), asked.end(), probe));
        asked.push_back(probe);
        // The child has already ended, so poll returns the scripted code on its first call and no
        // probe waits.
        return std::unique_ptr<platform::ChildProcess>(std::make_unique<Ended>(answer(probe, nth)));
    }
    // The probe runner is not expected to detach anything. Codex is opened through FakeOpener, and
    // any detach here fails with Other.
    platform::Outcome<void> start_detached(const platform::ProcessSpec&) override {
        return platform::platform_error(platform::ErrorKind::Other);
    }

private:
    // A probe is identified by its last argument, which is compared with each POSIX script.
    // CodexWindowOpen is not listed because it shares the CodexRunning script and is reached
    // through the remap in start.
    static Probe which(const platform::ProcessSpec& request) {
        for (Probe p : {Probe::CodexInstalled, Probe::CodexRunning, Probe::CcSwitchRunning})
            if (!request.arguments.empty() && request.arguments.back() == posix_probe_script(p))
                return p;
        // An unknown program fails the test but still returns a probe, so start can finish its
        // work.
        ADD_FAILURE() << "a program that is no probe was started";
        return Probe::CodexInstalled;
    }
    class Ended final : public platform::ChildProcess {
    public:
        explicit Ended(int code) : m_code(code) {}
        platform::Outcome<std::optional<int>> poll() override { return std::optional<int>{m_code}; }
        void terminate() override {}
        void abandon() override {}

    private:
        int m_code;
    };
};

class FakeInstaller final : public Installer {
public:
    std::vector<std::string> asked;  // display names, in order
    // Installation succeeds by default. A case can replace this to fail for one product.
    std::function<Result<void>(const InstallTarget&)> outcome = [](const InstallTarget&) { return Result<void>{}; };

    Result<void> ensure_installed(const InstallTarget& target, const AppHandle&) override {
        asked.emplace_back(target.display_name);
        return outcome(target);
    }
};

class FakeOpener final : public CodexOpener {
public:
    // The opener keeps references to the rig's counter and ProbeAnswers, so it must not outlive
    // the LaunchRig that owns them.
    FakeOpener(int& opened, ProbeAnswers& probes) : m_opened(opened), m_probes(probes) {}
    Result<void> open() override {
        ++m_opened;
        // Opening Codex turns later CodexRunning probes into window probes.
        m_probes.codex_opened = true;
        return {};
    }

private:
    int& m_opened;
    ProbeAnswers& m_probes;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A snapshot of every file under a folder, for "nothing was written" checks.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    // A missing folder gives an empty map, the same as a home where nothing was written.
    if (!fs::exists(root))
        return files;
    // Only regular files are recorded, so a directory created and left empty does not count as a
    // write.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
    return files;
}

struct LaunchRig {
    LaunchRig() {
        // The key is planted as UTF-16LE bytes, the form store_key writes, so read_saved_key
        // decodes it back to kKey.
        store.secret = utf8_to_utf16le(kKey);
        environment.home = home.path();
        environment.values["PATH"] = "/usr/bin:/bin";
        http.answer = platform::HttpResponse{200, configuration()};
        // Codex installed and its window seen on every probe; nothing running.
        probes.answer = [](Probe p, int) { return p == Probe::CodexInstalled || p == Probe::CodexWindowOpen ? 0 : 1; };
    }

    // Runs launch_codex through the command table and waits for its answer.
    CommandAnswer launch() {
        // The opener is made for each launch. limits bound the confirmation in real time, because
        // this rig uses the system clock.
        ConfirmedCodexStart start(std::make_unique<FakeOpener>(codex_opened, probes), prober(), limits);
        // Each prober() call builds a new Prober over the same probes, clock and probe_set
        // members. The launch and the confirmation therefore share one record of what was asked.
        LaunchServices services{gate,  host,      store,     environment, files,
                                clock, relay,     prober(),  installer,   start};
        WorkerPool pool;
        CommandTable table(*host, pool);
        register_launch_codex(table, services);
        testing::AnswerBox box;
        // dispatch queues the command for the worker pool. The answer comes back through the host,
        // which is why run_until pumps the host's loop until the box is filled.
        table.dispatch("launch_codex", Json::object(), box.reply());
        EXPECT_TRUE(host->run_until([&] { return box.ready(); }, std::chrono::seconds(30)));
        // If no answer arrives within 30 s, the default CommandAnswer makes the later expectations
        // fail instead of dereferencing an empty optional.
        return box.answer.value_or(CommandAnswer{});
    }

    Prober prober() { return Prober{probes, clock, probe_set, {std::chrono::milliseconds(2000), std::chrono::milliseconds(1)}}; }

    // Collects the message of each "setup-progress" event, in the order the host recorded them.
    std::vector<std::string> progress() const {
        std::vector<std::string> messages;
        for (const auto& event : host->events())
            if (event.name == "setup-progress")
                messages.push_back(event.payload["message"].get<std::string>());
        return messages;
    }

    fs::path codex_folder() const { return home.path() / ".codex"; }
    fs::path cc_switch_folder() const { return home.path() / ".cc-switch"; }

    testing::TempDir home;
    std::shared_ptr<testing::TestHost> host = std::make_shared<testing::TestHost>();
    testing::FakeCredentialStore store;
    testing::MapEnvironment environment;
    testing::FakeHttpClient http;
    Relay relay{http, RelayEndpoint{kService, "roots", "ZT-Agent/0.5.4"}};
    platform::PosixFileSystem files;
    platform::SystemClock clock;
    ProbeAnswers probes;
    PosixProbeSet probe_set;
    FakeInstaller installer;
    OperationGate gate;
    ConfirmLimits limits{std::chrono::milliseconds(200), std::chrono::milliseconds(1), 2};
    int codex_opened = 0;
};

// TEST_F bodies see the rig's members directly. The refusal test still builds a separate LaunchRig
// for each case.
class LaunchFlow : public ::testing::Test, protected LaunchRig {};

TEST_F(LaunchFlow, BothPresentAndStoppedSyncsEverythingStartsCodexAndExits) {
    auto answer = launch();
    ASSERT_EQ(answer.kind, CommandAnswer::Kind::Value) << answer.message;
    // The success answer carries the fixed message and the mask of the stored key.
    EXPECT_EQ(answer.value.dump(), R"({"message":"Codex 已启动。","masked_key":"sk-••••7890"})");
    EXPECT_EQ(progress(), (std::vector<std::string>{"正在同步中转站的最新 GPT 模型…",
                                                    "正在更新 Codex 与 CC Switch 的模型配置…",
                                                    "正在打开 Codex 桌面版…"}));
    // Trace: both running checks say no, and Codex is found installed. CC Switch is installed and
    // then checked again for running. After the open, two window probes in a row say yes, which
    // confirms the window.
    EXPECT_EQ(probes.asked, (std::vector<Probe>{Probe::CodexRunning, Probe::CcSwitchRunning, Probe::CodexInstalled,
                                                Probe::CcSwitchRunning, Probe::CodexWindowOpen,
                                                Probe::CodexWindowOpen}));
    // Codex was already installed, so only CC Switch goes to the installer.
    EXPECT_EQ(installer.asked, std::vector<std::string>{"CC Switch"});
    EXPECT_EQ(codex_opened, 1);
    // After a confirmed start, the application asks to exit with code 0.
    EXPECT_EQ(host->exit_requests(), std::vector<int>{0});

    std::string config = read_file(codex_folder() / "config.toml");
    EXPECT_NE(config.find("model_provider = \"custom\""), std::string::npos) << config;
    EXPECT_NE(config.find("https://relay.example.test/v1"), std::string::npos) << config;
    EXPECT_TRUE(fs::exists(codex_folder() / "zentrel-models.json"));
    EXPECT_NE(read_file(cc_switch_folder() / "settings.json").find("\"currentProviderCodex\": \"zentrel-api-codex\""),
              std::string::npos);
    EXPECT_NE(read_file(cc_switch_folder() / "zentrel-state.json").find("\"key_fingerprint\""), std::string::npos);
    EXPECT_TRUE(fs::exists(cc_switch_folder() / "cc-switch.db"));
    // The launch took the gate and gave it back, so it can be taken again here.
    EXPECT_TRUE(gate.try_take().has_value()) << "the gate is released after the launch";
}

TEST_F(LaunchFlow, EachRefusalEndsAtItsStepWithNothingWritten) {
    struct Case {
        const char* name;
        std::function<void(LaunchRig&)> arrange;
        std::string message;
        std::size_t progress_events;
        std::vector<Probe> probes;
    };
    // A progress count of 0 means the launch was refused before the sync message. The relay case
    // sends one message and asks no probe, so the sync comes before any probe. Every case must
    // leave the home folder empty.
    const Case cases[] = {
        {"no stored key", [](LaunchRig& f) { f.store.secret.reset(); }, "请先输入并保存 API Key。", 0, {}},
        {"no home folder", [](LaunchRig& f) { f.environment.home.reset(); }, "无法读取当前用户目录。", 0, {}},
        {"relay unreachable",
         [](LaunchRig& f) { f.http.answer = testing::FakeHttpClient::failing(platform::HttpFailure::NoResponse); },
         "无法同步中转站模型，请检查网络后重试；现有设置保留。", 1, {}},
        {"Codex running",
         [](LaunchRig& f) { f.probes.answer = [](Probe p, int) { return p == Probe::CodexRunning ? 0 : 1; }; },
         "Codex 已在运行。请退出后再点击启动，以应用最新模型和 CC Switch 配置。", 1, {Probe::CodexRunning}},
        {"CC Switch running before the install step",
         [](LaunchRig& f) { f.probes.answer = [](Probe p, int) { return p == Probe::CcSwitchRunning ? 0 : 1; }; },
         "请先退出 CC Switch（包括托盘），再应用或同步 ZT 配置。", 1, {Probe::CodexRunning, Probe::CcSwitchRunning}},
        {"CC Switch started by its installation",
         [](LaunchRig& f) {
             f.probes.answer = [](Probe p, int nth) {
                 if (p == Probe::CodexInstalled) return 0;
                 // CC Switch answers yes only on its second asking, the check made after its
                 // installation.
                 return p == Probe::CcSwitchRunning && nth == 1 ? 0 : 1;
             };
         },
         "请先退出 CC Switch（包括托盘），再应用或同步 ZT 配置。", 1,
         {Probe::CodexRunning, Probe::CcSwitchRunning, Probe::CodexInstalled, Probe::CcSwitchRunning}},
        {"Codex still missing after its installation",
         [](LaunchRig& f) { f.probes.answer = [](Probe, int) { return 1; }; },
         "尚未确认 Codex 安装完成，请稍后重试。", 1,
         {Probe::CodexRunning, Probe::CcSwitchRunning, Probe::CodexInstalled, Probe::CodexInstalled}},
        {"the installer's own message",
         [](LaunchRig& f) {
             f.installer.outcome = [](const InstallTarget& t) -> Result<void> {
                 // The installer's own text, code included, must reach the answer unchanged. Codex
                 // counts as installed here, so only CC Switch is attempted.
                 if (t.product == installer::Product::CcSwitch) return fail("CC Switch 安装失败。（0x80070005）");
                 return {};
             };
         },
         "CC Switch 安装失败。（0x80070005）", 1, {Probe::CodexRunning, Probe::CcSwitchRunning, Probe::CodexInstalled}},
        {"a probe that cannot run",
         [](LaunchRig& f) { f.probes.answer = [](Probe, int) { return 7; }; },
         "无法检测 Windows 应用状态，请稍后重试。", 1, {Probe::CodexRunning}},
    };
    for (const Case& c : cases) {
        // Each case builds its own rig, so no file, probe count or gate state carries over between
        // cases.
        LaunchRig f;
        c.arrange(f);
        auto answer = f.launch();
        EXPECT_EQ(answer.kind, CommandAnswer::Kind::Message) << c.name;
        EXPECT_EQ(answer.message, c.message) << c.name;
        EXPECT_EQ(f.progress().size(), c.progress_events) << c.name;
        EXPECT_EQ(f.probes.asked, c.probes) << c.name;
        EXPECT_TRUE(snapshot(f.home.path()).empty()) << c.name << ": nothing may be written";
        EXPECT_TRUE(f.host->exit_requests().empty()) << c.name;
        EXPECT_TRUE(f.gate.try_take().has_value()) << c.name;
    }
}

TEST_F(LaunchFlow, CodexMissingIsInstalledFirstAndCheckedAgain) {
    probes.answer = [](Probe p, int nth) {
        // Codex is missing on the first check and present on the second, so the installer gets
        // Codex before CC Switch.
        if (p == Probe::CodexInstalled) return nth == 0 ? 1 : 0;
        return p == Probe::CodexWindowOpen ? 0 : 1;
    };
    auto answer = launch();
    ASSERT_EQ(answer.kind, CommandAnswer::Kind::Value) << answer.message;
    EXPECT_EQ(installer.asked, (std::vector<std::string>{"Codex", "CC Switch"}));
}

TEST_F(LaunchFlow, AWindowThatIsNotConfirmedKeepsTheSyncedFilesAndTheApplication) {
    // The window shows for one probe at a time only: never two in a row.
    probes.answer = [](Probe p, int nth) {
        if (p == Probe::CodexInstalled) return 0;
        // Window probes alternate yes and no, so two yes answers never come in a row.
        if (p == Probe::CodexWindowOpen) return nth % 2 == 0 ? 0 : 1;
        return 1;
    };
    auto answer = launch();
    EXPECT_EQ(answer.kind, CommandAnswer::Kind::Message);
    EXPECT_EQ(answer.message, "尚未确认 Codex 窗口已打开。ZT 已保留，请检查 Codex 的启动或登录提示后重试。");
    EXPECT_EQ(progress().size(), 3u);
    // At least three window probes ran, which shows the count started again after each no.
    EXPECT_GE(std::count(probes.asked.begin(), probes.asked.end(), Probe::CodexWindowOpen), 3);
    EXPECT_TRUE(fs::exists(codex_folder() / "config.toml")) << "the synced files stay";
    EXPECT_TRUE(fs::exists(cc_switch_folder() / "zentrel-state.json"));
    // An unconfirmed window leaves the application running, so no exit is requested.
    EXPECT_TRUE(host->exit_requests().empty());
}

TEST_F(LaunchFlow, AFolderMismatchWithCcSwitchStopsBeforeTheSync) {
    fs::create_directories(cc_switch_folder());
    // The pre-written settings name a different Codex folder. The launch must stop after its one
    // sync message, and the snapshot must still match, this file included.
    std::ofstream(cc_switch_folder() / "settings.json") << R"({"codexConfigDir": "/somewhere/else"})";
    auto before = snapshot(home.path());
    auto answer = launch();
    EXPECT_EQ(answer.message, "CC Switch 使用了其他 Codex 配置目录，请先将它与 Codex 桌面版的目录统一。");
    EXPECT_EQ(progress().size(), 1u);
    EXPECT_EQ(snapshot(home.path()), before);
}

}  // namespace
}  // namespace zt
