#include "window/bridge_protocol.hpp"

#include "base/secure_zero.hpp"

namespace zt::window {
namespace {

// Requests are small records; anything deeper is not from our bridge.
constexpr int kRequestDepth = 32;

// JSON with every non-ASCII character escaped is a valid JavaScript expression
// (no raw U+2028 or U+2029 can slip in), and text that is not UTF-8 is
// replaced rather than refused, so an answer always reaches the page.
std::string as_script_literal(const OrderedJson& value) {
    return value.dump(-1, ' ', true, OrderedJson::error_handler_t::replace);
}

std::string receive_call(const OrderedJson& message) {
    return "globalThis.ztHost&&globalThis.ztHost.receive&&globalThis.ztHost.receive(" + as_script_literal(message) +
           ");";
}

}  // namespace

std::variant<PageRequest, RequestProblem> read_page_request(std::string_view text) {
    auto parsed = parse_strict_json(text, kRequestDepth);
    if (!parsed || !parsed->is_object())
        return RequestProblem{std::nullopt, "invalid request: not a JSON object"};
    Json& request = *parsed;
    auto id = request.find("id");
    if (id == request.end() || !id->is_number_integer())
        return RequestProblem{std::nullopt, "invalid request: no id"};
    std::int64_t request_id = id->get<std::int64_t>();
    auto command = request.find("command");
    if (command == request.end() || !command->is_string()) {
        wipe_strings(request);
        return RequestProblem{request_id, "invalid request: no command name"};
    }
    PageRequest out{request_id, command->get<std::string>(), nullptr};
    if (auto args = request.find("args"); args != request.end())
        out.args = std::move(*args);
    wipe_strings(request);
    return out;
}

std::string answer_script(std::int64_t id, const CommandAnswer& answer) {
    OrderedJson message = OrderedJson::object();
    message["kind"] = "answer";
    message["id"] = id;
    if (answer.kind == CommandAnswer::Kind::Value) {
        message["ok"] = true;
        message["value"] = answer.value;
    } else {
        message["ok"] = false;
        message["message"] = answer.message;
    }
    return receive_call(message);
}

std::string event_script(std::string_view event, const OrderedJson& payload) {
    OrderedJson message = OrderedJson::object();
    message["kind"] = "event";
    message["event"] = std::string(event);
    message["payload"] = payload;
    return receive_call(message);
}

void wipe_strings(Json& value) {
    if (value.is_string()) {
        secure_zero(value.get_ref<std::string&>());
    } else if (value.is_structured()) {
        for (auto& item : value)
            wipe_strings(item);
    }
}

}  // namespace zt::window
