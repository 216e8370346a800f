// The command surface: the table of named commands the page calls, argument
// decoding, and the execution of each body on the UI thread or on a blocking
// worker. Front ends (the window host, the CLI) dispatch into it; features
// register their bodies with it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "commands/task_runtime.hpp"

namespace zt {

// What a command answered: its result record, its user-facing message, or the
// shell's own failure (unknown command, bad arguments) for which no program
// code ran.
struct CommandAnswer {
    enum class Kind { Value, Message, ShellFailure };
    Kind kind = Kind::ShellFailure;
    OrderedJson value;
    std::string message;

    static CommandAnswer of_value(OrderedJson v) { return {Kind::Value, std::move(v), {}}; }
    static CommandAnswer of_message(std::string m) { return {Kind::Message, nullptr, std::move(m)}; }
    static CommandAnswer of_shell_failure(std::string m) { return {Kind::ShellFailure, nullptr, std::move(m)}; }
};

// The one answer to one request. It can be used once; one that goes away
// unused answers a shell failure, so a request can never be left waiting.
class Reply {
public:
    using Deliver = std::function<void(CommandAnswer)>;

    explicit Reply(Deliver deliver) : m_deliver(std::move(deliver)) {}
    Reply(Reply&& other) noexcept : m_deliver(std::move(other.m_deliver)) { other.m_deliver = nullptr; }
    Reply& operator=(Reply&&) = delete;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();

    void answer(CommandAnswer answer) &&;

private:
    Deliver m_deliver;
};

// What the command surface needs from the front end that hosts it.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    // Runs `task` on the UI thread, after every task posted before it.
    virtual void post_to_ui(std::function<void()> task) = 0;
    // Asks the event loop to end the application with `code`. False when the
    // request cannot be delivered.
    virtual bool request_exit(int code) = 0;
};

enum class ArgType { String, Boolean };

struct ArgSpec {
    std::string name;
    ArgType type;
};

enum class AfterSuccess { Stay, ExitApplication };

using CommandBody = std::function<Result<OrderedJson>(const Json& args)>;

// Runs `body` on a worker of `pool` and answers on the UI thread: its record,
// its message, or `abnormal_end_message` when it ends by an exception or cannot
// be started. With ExitApplication a success first asks the host to exit with
// code 0 (ending the process directly when that cannot be delivered) and then answers.
void run_blocking_command(WorkerPool& pool, CommandHost& host, std::function<Result<OrderedJson>()> body,
                          std::string abnormal_end_message, AfterSuccess after, Reply reply);

class CommandTable {
public:
    CommandTable(CommandHost& host, WorkerPool& pool) : m_host(host), m_pool(pool) {}

    // A body that runs to completion on the UI thread inside dispatch.
    void add_ui_command(std::string name, std::vector<ArgSpec> args, CommandBody body);

    // A body that runs on a blocking worker under run_blocking_command.
    void add_worker_command(std::string name, std::vector<ArgSpec> args, std::string abnormal_end_message,
                            CommandBody body, AfterSuccess after = AfterSuccess::Stay);

    // Called on the UI thread. Answers exactly once, on the UI thread: at once
    // for UI commands and shell failures, later for worker commands.
    void dispatch(std::string_view name, const Json& args, Reply reply);

    bool has(std::string_view name) const { return m_commands.find(name) != m_commands.end(); }

private:
    struct Command {
        std::vector<ArgSpec> args;
        CommandBody body;
        bool on_worker = false;
        std::string abnormal_end_message;
        AfterSuccess after = AfterSuccess::Stay;
    };

    CommandHost& m_host;
    WorkerPool& m_pool;
    std::map<std::string, Command, std::less<>> m_commands;
};

// The shell's own failure texts, shared by every front end.
std::string unknown_command_failure(std::string_view name);

}  // namespace zt
