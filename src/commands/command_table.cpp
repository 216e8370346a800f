/*
 * Keeps the named commands with their argument specs, checks a request's arguments before any body
 * runs, and runs the body either inline on the UI thread or through run_blocking_command on the
 * worker pool. Both paths turn the body's Result into a CommandAnswer with to_answer. Unknown
 * names, bad arguments and exceptions from UI bodies become shell failures. Each request carries
 * one Reply, whose destructor answers if nothing else did. On the worker path the Reply sits in a
 * shared_ptr, so either the posted UI task or the submitting code can answer it.
 */
#include "commands/command_table.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <unistd.h>

namespace zt {
namespace {

// For example, "invalid args `path` for command `save`: invalid type, expected a string".
std::string bad_argument(std::string_view command, std::string_view arg, std::string_view problem) {
    return "invalid args `" + std::string(arg) + "` for command `" + std::string(command) +
           "`: " + std::string(problem);
}

// Checks the arguments before any program code runs; the first problem decides.
std::optional<std::string> check_arguments(std::string_view command, const std::vector<ArgSpec>& expected,
                                           const Json& args) {
    // Null args pass this check. With a non-empty spec they then fail at the first spec entry as a
    // missing key.
    if (!args.is_object() && !args.is_null())
        return "invalid args for command `" + std::string(command) + "`: expected an object";
    for (const ArgSpec& arg : expected) {
        // Specs are checked in their declared order, so the first failing entry decides the
        // message.
        if (!args.is_object() || !args.contains(arg.name))
            return bad_argument(command, arg.name, "command " + std::string(command) + " missing required key " +
                                                        arg.name);
        const Json& value = args.at(arg.name);
        // There is no coercion: the string "true" does not satisfy a Boolean argument.
        bool fits = arg.type == ArgType::String ? value.is_string() : value.is_boolean();
        if (!fits)
            return bad_argument(command, arg.name,
                                arg.type == ArgType::String ? "invalid type, expected a string"
                                                             : "invalid type, expected a boolean");
    }
    return std::nullopt;
}

CommandAnswer to_answer(Result<OrderedJson> result) {
    if (result)
        return CommandAnswer::of_value(std::move(result).value());
    return CommandAnswer::of_message(std::move(result).error().text);
}

}  // namespace

// A reply dropped without an answer still delivers exactly one, as a shell failure.
Reply::~Reply() {
    if (m_deliver)
        std::move(*this).answer(CommandAnswer::of_shell_failure("the command ended without an answer"));
}

void Reply::answer(CommandAnswer answer) && {
    // m_deliver is nulled explicitly because a moved-from std::function is not guaranteed empty.
    // This keeps the destructor, or a second answer call, from delivering again.
    Deliver deliver = std::move(m_deliver);
    m_deliver = nullptr;
    if (deliver)
        deliver(std::move(answer));
}

std::string unknown_command_failure(std::string_view name) { return "command " + std::string(name) + " not found"; }

void run_blocking_command(WorkerPool& pool, CommandHost& host, std::function<Result<OrderedJson>()> body,
                          std::string abnormal_end_message, AfterSuccess after, Reply reply) {
    // The reply travels with the work; shared so that a pool that cannot take
    // the work leaves it with us to answer.
    auto pending = std::make_shared<Reply>(std::move(reply));
    // The abnormal sentence is copied into the work so that the original stays available for the
    // refusal answer below. `host` is captured by reference and must outlive the work.
    auto work = [&host, pending, body = std::move(body), abnormal = abnormal_end_message, after]() mutable {
        // Result has no default constructor. It starts as the abnormal failure and is overwritten
        // by the body's result.
        Result<OrderedJson> result = fail(abnormal);
        try {
            result = body();
        } catch (...) {
            // The body's own token has released the gate while unwinding; the
            // user is told to retry, and retrying must work.
            result = fail(abnormal);
        }
        // The exit request precedes the answer. If it cannot be delivered, stdio is flushed and
        // _exit ends the process without destructors, so no answer is ever posted.
        if (result && after == AfterSuccess::ExitApplication && !host.request_exit(0)) {
            std::fflush(nullptr);
            ::_exit(0);
        }
        // The answer is built on the worker but delivered on the UI thread, keeping Reply use
        // single-threaded.
        host.post_to_ui([pending, answer = to_answer(std::move(result))]() mutable {
            std::move(*pending).answer(std::move(answer));
        });
    };
    // A refused submit destroys the work, leaving `pending` as the only owner. It is answered here
    // on the calling thread.
    if (!pool.submit(std::move(work)))
        std::move(*pending).answer(CommandAnswer::of_message(std::move(abnormal_end_message)));
}

void CommandTable::add_ui_command(std::string name, std::vector<ArgSpec> args, CommandBody body) {
    // Registering an existing name replaces the earlier command.
    m_commands[std::move(name)] = Command{std::move(args), std::move(body), false, {}, AfterSuccess::Stay};
}

void CommandTable::add_worker_command(std::string name, std::vector<ArgSpec> args, std::string abnormal_end_message,
                                      CommandBody body, AfterSuccess after) {
    m_commands[std::move(name)] =
        Command{std::move(args), std::move(body), true, std::move(abnormal_end_message), after};
}

void CommandTable::dispatch(std::string_view name, const Json& args, Reply reply) {
    auto found = m_commands.find(name);
    if (found == m_commands.end()) {
        std::move(reply).answer(CommandAnswer::of_shell_failure(unknown_command_failure(name)));
        return;
    }
    const Command& command = found->second;
    if (auto problem = check_arguments(name, command.args, args)) {
        std::move(reply).answer(CommandAnswer::of_shell_failure(*problem));
        return;
    }
    if (!command.on_worker) {
        // Placeholder only; Result needs a value to exist.
        Result<OrderedJson> result = fail("");
        try {
            result = command.body(args);
        } catch (const std::exception& e) {
            // A UI command has no abnormal-end sentence of its own; the shell reports it.
            std::move(reply).answer(CommandAnswer::of_shell_failure(std::string("command failed: ") + e.what()));
            return;
        } catch (...) {
            std::move(reply).answer(CommandAnswer::of_shell_failure("command failed"));
            return;
        }
        // Answered before dispatch returns.
        std::move(reply).answer(to_answer(std::move(result)));
        return;
    }
    // Body and arguments are copied because the work may outlive both the caller's `args` and this
    // table entry, which a later registration can replace.
    CommandBody body = command.body;
    Json copied = args;
    run_blocking_command(
        m_pool, m_host, [body = std::move(body), copied = std::move(copied)] { return body(copied); },
        command.abnormal_end_message, command.after, std::move(reply));
}

}  // namespace zt
