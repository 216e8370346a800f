// The real window under a virtual display: the page comes from memory, the
// bridge answers and broadcasts, the content security policy holds, and
// screenshots are left in the build tree for people to look at. One window
// serves every test (the toolkit starts once per process), so the tests run
// in the order written.
#include "window/window_host.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "commands/command_table.hpp"
#include "commands/events.hpp"
#include "platform/linux/credentials_linux.hpp"
#include "shell/key_store.hpp"
#include "shell/settings.hpp"

namespace zt::window {
namespace {

using namespace std::chrono_literals;

// Fake usage that the page must format: 42.25 shows as "42.3%", 3 as "$3.00", 1234.5 as
// "$1,234.50", and 42.25 fills about 423/1000 of the bar.
OrderedJson usage_record() {
    OrderedJson usage = OrderedJson::object();
    usage["remaining_usd"] = 1234.5;
    usage["remaining_percent"] = 42.25;
    usage["today_usd"] = 3;
    usage["basis"] = "总额度";
    return usage;
}

// A listener on a loopback port that counts the connections it is offered,
// to prove that the page never reaches another origin.
class ConnectionCounter {
public:
    // The address is zero-filled, so the port is 0 and the kernel picks a free one, which
    // getsockname then reads back. Any failed step throws.
    ConnectionCounter() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 8) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        m_port = ntohs(address.sin_port);
        // The 20 ms poll lets the thread notice m_stop within one timeout. Each accepted
        // connection is counted and closed at once, without reading from it.
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd fd{m_socket, POLLIN, 0};
                if (::poll(&fd, 1, 20) > 0) {
                    int peer = ::accept(m_socket, nullptr, nullptr);
                    if (peer >= 0) {
                        ++m_accepted;
                        ::close(peer);
                    }
                }
            }
        });
    }
    // The thread is joined before the socket is closed, so it never polls a descriptor that is
    // already closed.
    ~ConnectionCounter() {
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }
    int port() const { return m_port; }
    int accepted() const { return m_accepted; }

private:
    int m_socket = -1;
    int m_port = 0;
    // Both fields are atomic because the accepting thread writes them while the test thread reads
    // them.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

class WindowHostTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. It stores a key first so that load_settings finds one, opens
    // the window, builds the worker pool and the command table on it, and registers the real
    // load_settings next to the fakes. Each dispatched command name is recorded before it is
    // forwarded to the table.
    static void SetUpTestSuite() {
        // load_settings is the program's own, over the private keyring the wrapper made.
        store = new platform::SecretServiceStore("com.zentrel.ai-assistant.Credential");
        // The stored key ends in "cdef", which is what the masked placeholder shows later.
        ASSERT_TRUE(store_key(*store, "sk-live-0123456789abcdef").has_value());

        auto opened = WindowHost::open(main_window_config("com.zentrel.ai-assistant", "Zentrel AI Assistant"));
        ASSERT_TRUE(opened.has_value()) << opened.error();
        host = std::move(opened).value();
        pool = new WorkerPool();
        table = new CommandTable(*host, *pool);
        register_load_settings(*table, *store);
        register_fakes();
        // The dispatcher captures nothing: it reaches the table and the name list through the
        // fixture's statics.
        host->set_dispatcher([](std::string_view name, const Json& args, Reply reply) {
            dispatched->push_back(std::string(name));
            table->dispatch(name, args, std::move(reply));
        });
    }

    // The third argument is the message an answer carries when the worker throws, as test_throw
    // shows: "boom" never reaches the page. test_echo declares "text" as a required string, so the
    // table refuses a missing or mistyped "text" before the worker runs.
    static void register_fakes() {
        table->add_worker_command("load_usage", {}, "用量读取意外结束。",
                                  [](const Json&) -> Result<OrderedJson> { return usage_record(); });
        table->add_worker_command("test_fail", {}, "设置过程意外结束，请重试。",
                                  [](const Json&) -> Result<OrderedJson> { return fail("测试用的失败。"); });
        table->add_worker_command("test_throw", {}, "设置过程意外结束，请重试。",
                                  [](const Json&) -> Result<OrderedJson> { throw std::runtime_error("boom"); });
        table->add_worker_command("test_echo", {{"text", ArgType::String}}, "设置过程意外结束，请重试。",
                                  [](const Json& args) -> Result<OrderedJson> {
                                      OrderedJson out = OrderedJson::object();
                                      out["text"] = args.at("text");
                                      return out;
                                  });
        // Three progress sentences from the worker, then the answer.
        table->add_worker_command("test_progress", {}, "设置过程意外结束，请重试。",
                                  [](const Json&) -> Result<OrderedJson> {
                                      for (const char* text : {"一", "二", "三"})
                                          emit_setup_progress(*host, text);
                                      return OrderedJson{{"done", true}};
                                  });
        // A launch that runs until the test lets it fail.
        table->add_worker_command("launch_codex", {}, "启动过程意外结束，请重试。",
                                  [](const Json&) -> Result<OrderedJson> {
                                      // The flag tells the test that the worker has started. The
                                      // worker then blocks until the test sets the promise, and
                                      // only then fails.
                                      launch_started = true;
                                      launch_release->get_future().wait();
                                      return fail("测试用的启动失败。");
                                  });
    }

    // Runs the event loop until `done` holds; false when the time ran out.
    static bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            host->iterate(false);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Runs `body` as an async function in the page and answers its value as JSON.
    static Json page(const std::string& body) {
        std::optional<Result<std::string, std::string>> answer;
        host->evaluate(body, [&](Result<std::string, std::string> r) { answer = std::move(r); });
        EXPECT_TRUE(spin_until([&] { return answer.has_value(); })) << body;
        if (!answer || !answer->has_value()) {
            ADD_FAILURE() << "script failed: " << (answer ? answer->error() : "no answer") << "\n" << body;
            return nullptr;
        }
        return Json::parse(answer->value());
    }

    // Gives "" whenever the page answered with something other than a string, such as the null
    // that page() returns on failure.
    static std::string text_of(const std::string& id) {
        Json v = page("return document.getElementById('" + id + "').textContent;");
        return v.is_string() ? v.get<std::string>() : "";
    }

    // The old file is removed first, so a stale screenshot cannot pass. An empty failure string
    // from the callback means the save worked. The PNG header then gives the size: bytes 1 to 3
    // spell "PNG", and the width and height are big-endian 32-bit numbers at offsets 16 and 20.
    static void snapshot(const std::string& name, int width, int height) {
        std::filesystem::create_directories(ZT_SCREENSHOT_DIR);
        std::string path = std::string(ZT_SCREENSHOT_DIR) + "/" + name;
        std::filesystem::remove(path);
        std::optional<std::string> failure;
        host->save_snapshot(path, [&](std::string f) { failure = std::move(f); });
        ASSERT_TRUE(spin_until([&] { return failure.has_value(); }));
        ASSERT_EQ(*failure, "");
        // The PNG's own header says how big it is.
        std::ifstream png(path, std::ios::binary);
        unsigned char header[24] = {};
        png.read(reinterpret_cast<char*>(header), sizeof header);
        ASSERT_EQ(std::string(reinterpret_cast<char*>(header) + 1, 3), "PNG");
        auto be32 = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
        EXPECT_EQ(be32(16), width) << path;
        EXPECT_EQ(be32(20), height) << path;
    }

    static inline platform::SecretServiceStore* store = nullptr;
    static inline std::shared_ptr<WindowHost> host;
    static inline WorkerPool* pool = nullptr;
    static inline CommandTable* table = nullptr;
    // The name list is allocated at static initialization, so it already exists when the
    // dispatcher first runs.
    static inline std::vector<std::string>* dispatched = new std::vector<std::string>();
    static inline std::atomic<bool> launch_started{false};
    // A promise can be fulfilled only once, and it is fulfilled by the launch test.
    static inline std::promise<void>* launch_release = new std::promise<void>();
};

TEST_F(WindowHostTest, TheWindowOpensAtItsSizeAndLoadsThePageFromMemory) {
    ASSERT_TRUE(spin_until([] { return host->page_loaded(); }));
    EXPECT_EQ(host->title(), "ZT Agent");
    int width = 0, height = 0;
    host->size(width, height);
    EXPECT_EQ(width, 520);
    EXPECT_EQ(height, 480);

    Json shown = page(R"js(
        return {
          url: location.href,
          title: document.title,
          lang: document.documentElement.lang,
          // The style sheet applied and the module scripts ran: both need their content type.
          background: getComputedStyle(document.body).backgroundColor,
          heading: document.querySelector('h1').textContent,
          innerWidth,
        };)js");
    EXPECT_EQ(shown["url"], "zt://app/index.html");
    EXPECT_EQ(shown["title"], "Zentrel AI Assistant");
    EXPECT_EQ(shown["lang"], "zh-CN");
    EXPECT_EQ(shown["background"], "rgb(247, 247, 247)");
    EXPECT_EQ(shown["heading"], "ZT Agent");
    EXPECT_EQ(shown["innerWidth"], 520);
}

// The placeholder shows the masked stored key once load_settings has answered, and load_settings
// must have been the first command the page sent. Because a key is configured, usage is then
// requested and shown.
TEST_F(WindowHostTest, LoadSettingsIsAnsweredThroughTheBridgeAndTheScreenShowsTheStoredKey) {
    ASSERT_TRUE(spin_until([] {
        return page("return document.getElementById('key-input').placeholder;") == "已保存 sk-••••cdef";
    }));
    EXPECT_EQ(dispatched->front(), "load_settings");
    // The key is configured, so usage is polled at once and shown.
    ASSERT_TRUE(spin_until([] { return text_of("percent-text") == "42.3%"; }));
    EXPECT_EQ(text_of("today-value"), "$3.00");
    EXPECT_EQ(page("return document.getElementById('usage-tooltip').textContent;"), "剩余 $1,234.50 美元 · 总额度");
    EXPECT_EQ(page("return document.getElementById('status').hidden;"), true);
    EXPECT_EQ(page("return document.getElementById('launch-button').disabled;"), false);

    // The bar's fill grows to the percent (its width animates, so wait for it).
    EXPECT_TRUE(spin_until([] {
        Json share = page(R"js(
            const fill = document.getElementById('usage-bar-fill').getBoundingClientRect().width;
            return Math.round(fill / document.getElementById('usage-bar').getBoundingClientRect().width * 1000);)js");
        // Either 422 or 423 is accepted, because layout widths in fractional pixels can round the
        // 42.25% share either way.
        return share == 423 || share == 422;
    }));
    EXPECT_EQ(page("return getComputedStyle(document.querySelector('.column')).padding;"), "28px 34px 24px");
    snapshot("window-520x480.png", 520, 480);
}

// Each invoke must settle once. The echo comes back unchanged, including U+2028 and the quotes.
// test_fail's message is used as the rejection text, test_throw's thrown exception is replaced by
// the registered fallback, and an unknown command, a missing argument and a mistyped argument are
// each rejected with their own text.
TEST_F(WindowHostTest, EveryRequestGetsExactlyOneAnswer) {
    // Each call settles once: resolved with the record, or rejected with the text.
    Json results = page(R"js(
        const { invoke } = await import('./bridge.js');
        const settle = (p) => p.then((value) => ({ ok: value }), (message) => ({ failed: message }));
        return {
          echo: await settle(invoke('test_echo', { text: '回声 \u2028 "quoted"' })),
          message: await settle(invoke('test_fail')),
          thrown: await settle(invoke('test_throw')),
          unknown: await settle(invoke('no_such_command')),
          missing: await settle(invoke('test_echo', {})),
          mistyped: await settle(invoke('test_echo', { text: 5 })),
        };)js");
    EXPECT_EQ(results["echo"]["ok"]["text"], "回声 \u2028 \"quoted\"");
    EXPECT_EQ(results["message"]["failed"], "测试用的失败。");
    EXPECT_EQ(results["thrown"]["failed"], "设置过程意外结束，请重试。");
    EXPECT_EQ(results["unknown"]["failed"], "command no_such_command not found");
    EXPECT_EQ(results["missing"]["failed"],
              "invalid args `text` for command `test_echo`: command test_echo missing required key text");
    EXPECT_EQ(results["mistyped"]["failed"], "invalid args `text` for command `test_echo`: invalid type, expected a string");
}

// The three events the worker emits before returning must reach the listener before the invoke
// promise resolves, and in the order they were emitted.
TEST_F(WindowHostTest, EventsFromAWorkerArriveInOrderAndBeforeItsAnswer) {
    Json order = page(R"js(
        const { invoke, listen } = await import('./bridge.js');
        const seen = [];
        const stop = listen('setup-progress', (payload) => seen.push(payload.message));
        await invoke('test_progress');
        seen.push('answer');
        stop();
        return seen;)js");
    EXPECT_EQ(order, Json::array({"一", "二", "三", "answer"}));
}

TEST_F(WindowHostTest, ASetupProgressEventFromAnotherThreadReachesTheScreen) {
    // The event is emitted from a thread that is not the UI thread, which is joined before
    // anything is pumped. The text reaches the page only through the following iterations of the
    // loop.
    std::thread([] { emit_setup_progress(*host, "正在同步中转站的最新 GPT 模型…"); }).join();
    EXPECT_TRUE(spin_until([] { return text_of("status-text") == "正在同步中转站的最新 GPT 模型…"; }));
    EXPECT_EQ(page("return document.getElementById('status').hidden;"), false);
}

// The counter gives a live origin that the page must not reach. The page tries an inline script,
// an external script, an external image, a data: image, an inline style element and a fetch. Only
// the data: image and the inline style are allowed, and the 3px letter spacing proves the style
// applied. The 100 ms wait gives a late inline script time to run. The recorded violation names
// are deduplicated and sorted before comparing, and no connection may reach the counter.
TEST_F(WindowHostTest, ThePolicyRefusesInlineScriptsAndOtherOrigins) {
    ConnectionCounter other;
    std::string origin = "http://127.0.0.1:" + std::to_string(other.port());
    Json outcome = page("const ORIGIN = '" + origin + "';" + R"js(
        const violations = [];
        document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
        const settled = (element) => new Promise((resolve) => {
          element.onload = () => resolve('loaded');
          element.onerror = () => resolve('refused');
        });
        window.inlineRan = false;
        const inline = document.createElement('script');
        inline.textContent = 'window.inlineRan = true;';
        document.head.append(inline);
        const external = document.createElement('script');
        const externalDone = settled(external);
        external.src = ORIGIN + '/x.js';
        document.head.append(external);
        const image = new Image();
        const imageDone = settled(image);
        image.src = ORIGIN + '/x.png';
        const dataImage = new Image();
        const dataDone = settled(dataImage);
        dataImage.src = 'data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==';
        const style = document.createElement('style');
        style.textContent = '#meter-label { letter-spacing: 3px; }';
        document.head.append(style);
        const inlineStyle = getComputedStyle(document.getElementById('meter-label')).letterSpacing;
        style.remove();
        let fetched;
        try { await fetch(ORIGIN + '/data'); fetched = 'fetched'; } catch { fetched = 'refused'; }
        const result = { inlineRan: window.inlineRan, external: await externalDone, image: await imageDone,
                         dataImage: await dataDone, inlineStyle, fetched };
        await new Promise((resolve) => setTimeout(resolve, 100));
        result.inlineRan = window.inlineRan;
        result.violations = [...new Set(violations)].sort();
        return result;)js");
    EXPECT_EQ(outcome["inlineRan"], false);
    EXPECT_EQ(outcome["external"], "refused");
    EXPECT_EQ(outcome["image"], "refused");
    EXPECT_EQ(outcome["fetched"], "refused");
    EXPECT_EQ(outcome["dataImage"], "loaded");
    EXPECT_EQ(outcome["inlineStyle"], "3px");
    EXPECT_EQ(outcome["violations"], Json::array({"connect-src", "img-src", "script-src-elem"}));
    EXPECT_EQ(other.accepted(), 0);
}

TEST_F(WindowHostTest, InstallProgressDuringALaunchShowsTheRingAndAFailureBringsTheButtonBack) {
    // A launch with an installation in it: the ring replaces the launch button.
    page("document.getElementById('launch-button').click(); return 0;");
    ASSERT_TRUE(spin_until([] { return launch_started.load(); }));
    ASSERT_TRUE(spin_until([] { return text_of("status-text") == "正在同步模型并准备 Codex…"; }));
    OrderedJson progress = OrderedJson::object();
    progress["product"] = "Codex";
    progress["phase"] = "下载中";
    progress["percent"] = 42;
    // The install progress event comes from the host directly, as a worker would send it; the ring
    // then replaces the launch button.
    host->emit(kInstallProgressEvent, progress);
    ASSERT_TRUE(spin_until([] { return text_of("install-label") == "Codex · 下载中"; }));
    EXPECT_EQ(page("return document.getElementById('install-ring').getAttribute('aria-valuetext');"), "42%");
    EXPECT_EQ(page("return document.getElementById('launch-button').hidden;"), true);
    // The arc covers 42 % of the circle (its length animates, so wait for it).
    EXPECT_TRUE(spin_until([] {
        // The ring's radius is 28, so its circumference is 2·π·28 ≈ 175.9. At 42% the arc's dash
        // offset is 58% of that, about 102, and the expression rounds it to 58.
        return page("return Math.round(parseFloat(getComputedStyle(document.getElementById('install-arc'))"
                    ".strokeDashoffset) / (2 * Math.PI * 28) * 100);") == 58;
    }));
    snapshot("window-installing-520x480.png", 520, 480);

    // Releasing the worker lets launch_codex return its failure, which must show as an error
    // status and bring the button back in place of the ring.
    launch_release->set_value();
    ASSERT_TRUE(spin_until([] { return text_of("status-text") == "测试用的启动失败。"; }));
    EXPECT_EQ(page("return document.getElementById('status').classList.contains('error');"), true);
    EXPECT_EQ(page("return document.getElementById('install-panel').hidden;"), true);
    EXPECT_EQ(page("return document.getElementById('launch-button').hidden;"), false);
}

TEST_F(WindowHostTest, TheNarrowLayoutAndTheMinimumSize) {
    // At 440 by 470 the narrow layout applies, with its own padding and header margin. The 300 ms
    // pause lets transitions finish before the screenshot.
    host->resize(440, 470);
    ASSERT_TRUE(spin_until([] { return page("return innerWidth;") == 440; }));
    EXPECT_EQ(page("return getComputedStyle(document.querySelector('.column')).padding;"), "24px 22px 20px");
    EXPECT_EQ(page("return getComputedStyle(document.querySelector('.header')).marginBottom;"), "24px");
    page("await new Promise((resolve) => setTimeout(resolve, 300)); return 0;");
    snapshot("window-440x470.png", 440, 470);

    host->resize(300, 300);
    int width = 0, height = 0;
    // The condition never holds, so this simply pumps the loop for 300 ms and lets the resize
    // request take effect.
    spin_until([&] { return false; }, 300ms);
    host->size(width, height);
    // The window stays at 440 by 470, so the request for 300 by 300, below the minimum size, is
    // not honored.
    EXPECT_EQ(width, 440);
    EXPECT_EQ(height, 470);
}

TEST_F(WindowHostTest, AnExitRequestFromAWorkerEndsTheEventLoopWithItsCode) {
    // With no event loop running, request_exit returns false.
    EXPECT_FALSE(host->request_exit(3)) << "no event loop runs yet";
    std::thread worker([] {
        std::this_thread::sleep_for(200ms);
        // After 200 ms, while run() is blocking this thread, the worker's request for code 7 must
        // succeed and end the loop. This ends the suite's event loop, so it comes last.
        EXPECT_TRUE(host->request_exit(7));
    });
    int code = host->run();
    worker.join();
    EXPECT_EQ(code, 7);
}

}  // namespace
}  // namespace zt::window
