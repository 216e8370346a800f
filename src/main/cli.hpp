// zt-agent-cli: the headless front end on the same command surface as the
// window. Included by its main and its tests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/events.hpp"

namespace zt {

// The CLI's "UI thread" is its main thread: answers and events are queued to
// it and handled in order, like the window's event loop does.
class CliLoop final : public CommandHost, public EventSink {
public:
    explicit CliLoop(std::ostream& progress, bool progress_is_terminal)
        : m_progress(progress), m_progress_is_terminal(progress_is_terminal) {}

    void post_to_ui(std::function<void()> task) override;
    bool request_exit(int code) override;
    void emit(std::string_view event, const OrderedJson& payload) noexcept override;

    // Runs queued tasks until `done` returns true.
    void run_until(const std::function<bool()>& done);
    std::optional<int> requested_exit() const;

private:
    void show_event(const std::string& event, const OrderedJson& payload);

    std::ostream& m_progress;
    bool m_progress_is_terminal;
    bool m_bar_open = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
    std::optional<int> m_exit;
};

struct CliIo {
    std::ostream& out;
    std::ostream& err;
    // Reads the key for save-key: standard input to its end, or a hidden line on a terminal.
    std::function<std::optional<std::string>()> read_key;
};

// Runs one CLI invocation (arguments without the program name) and returns the
// process exit code: 0 success, 1 a failure, 2 a usage error.
int run_cli(const std::vector<std::string>& args, CommandTable& table, CliLoop& loop, CliIo io);

// The page's trim: surrounding white space as JavaScript's String.prototype.trim sees it.
std::string trim_like_page(std::string_view text);

// Display forms shared with the page: "$1,234.50" (2 to 4 decimals, half away
// from zero) or "—"; "42.3%" or "—".
std::string money_text(const OrderedJson& amount);
std::string percent_text(const OrderedJson& percent);

// A backup set's time on the local clock, to the second: "2026-12-16 19:34:54".
std::string backup_time_text(std::int64_t time_ns);

}  // namespace zt
