// The window shell on Linux: one GTK window holding a WebKitGTK view of the
// page built into the program, the page bridge, and the UI thread's queue.
// The only place that knows WebKitGTK. Included by the window front end (and
// by the window's tests and benchmark, which use the probes at the end).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "commands/command_table.hpp"
#include "commands/events.hpp"
#include "window/ui_queue.hpp"
#include "window/window_config.hpp"

namespace zt::window {

// Where the page is served from; its origin is the page's own ('self').
inline constexpr std::string_view kPageUrl = "zt://app/index.html";

class WindowHost final : public CommandHost, public EventSink, public std::enable_shared_from_this<WindowHost> {
public:
    using Dispatcher = std::function<void(std::string_view command, const Json& args, Reply reply)>;

    // Connects to the display, creates the window of `config` and starts
    // loading the page. Call on the thread that will be the UI thread. Fails
    // with the toolkit's reason (no display, for one) as an English text.
    static Result<std::shared_ptr<WindowHost>, std::string> open(const WindowConfig& config);

    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Where the page's requests go. Until it is set every request is answered
    // with the shell's unknown-command failure.
    void set_dispatcher(Dispatcher dispatcher);

    // Runs the event loop until the window is closed (answers 0) or an exit is
    // requested (answers its code).
    int run();

    // CommandHost and EventSink; callable from any thread.
    void post_to_ui(std::function<void()> task) override;
    bool request_exit(int code) override;
    void emit(std::string_view event, const OrderedJson& payload) noexcept override;

    // Probes for the window's tests and the startup benchmark; the program itself never calls them.
    // UI thread only. `done` is called on the UI thread.
    bool page_loaded() const;
    // Runs one iteration of the event loop, waiting for an event when `block`.
    void iterate(bool block);
    // Runs `body` in the page as the body of an async function and waits for
    // the promise it returns; `done` gets the value as JSON text, or the failure text.
    void evaluate(const std::string& body, std::function<void(Result<std::string, std::string>)> done);
    // Writes what the window shows as a PNG; `done` gets an empty text or the failure.
    void save_snapshot(const std::string& png_path, std::function<void(std::string failure)> done);
    // Changes the window's size as a user dragging its frame would.
    void resize(int width, int height);
    // The window's size now, and its title.
    void size(int& width, int& height) const;
    std::string title() const;

    struct Native;

private:
    WindowHost();
    void handle_request(std::string_view text);
    void run_script(const std::string& script);

    std::unique_ptr<Native> m_native;
    std::shared_ptr<UiQueue> m_queue;
    Dispatcher m_dispatcher;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_exit_code{0};
};

}  // namespace zt::window
