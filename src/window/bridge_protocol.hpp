// The messages between the page's bridge and the window host: one request
// text per invoke, and one script per answer or event that the host runs in
// the page. Kept apart from the webview so it can be tested without one.
// Included by the window host and its tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"
#include "commands/command_table.hpp"

namespace zt::window {

// {"id": 7, "command": "load_settings", "args": {}} as the bridge posts it.
struct PageRequest {
    std::int64_t id = 0;
    std::string command;
    Json args;  // null when the page sent none
};

// A request that cannot be dispatched. With an id it is answered with `text`
// as the shell's failure; without one there is nobody to answer.
struct RequestProblem {
    std::optional<std::int64_t> id;
    std::string text;
};

std::variant<PageRequest, RequestProblem> read_page_request(std::string_view text);

// The script that hands one answer to the page's bridge: a result record
// resolves the request, a message or the shell's failure rejects it with the text.
std::string answer_script(std::int64_t id, const CommandAnswer& answer);

// The script that broadcasts one event to the page's listeners.
std::string event_script(std::string_view event, const OrderedJson& payload);

// Overwrites every string in `value` (the request's arguments may hold an API key).
void wipe_strings(Json& value);

}  // namespace zt::window
