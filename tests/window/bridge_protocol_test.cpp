/*
 * Checks the text protocol between the page and the host. read_page_request turns page text into
 * either a PageRequest or a RequestProblem, which still carries the id whenever an integer id
 * could be read, so the problem can be answered. answer_script and event_script wrap a JSON
 * message in a call to globalThis.ztHost.receive, and delivered() takes that call apart again.
 * wipe_strings blanks strings that held secrets.
 */
#include "window/bridge_protocol.hpp"

#include <gtest/gtest.h>

namespace zt::window {
namespace {

// The JSON the page's bridge receives, out of the script that delivers it.
Json delivered(const std::string& script) {
    // The argument is whatever lies between the opening parenthesis of the receive call and the
    // final ");". For example, "globalThis.ztHost.receive({...});" yields "{...}", because the
    // length drops the last two characters.
    const std::string call = "globalThis.ztHost.receive(";
    auto start = script.find(call);
    // EXPECT is used instead of ASSERT because gtest's ASSERT only works in functions that return
    // void, and this one returns Json.
    EXPECT_NE(start, std::string::npos) << script;
    EXPECT_TRUE(script.ends_with(");")) << script;
    start += call.size();
    return Json::parse(script.substr(start, script.size() - start - 2));
}

// A request needs an integer id and a string command, and args may be absent, in which case it
// reads as JSON null. In a bad request the id survives only when it is an integer: {"id":3}
// without a command keeps 3, and a numeric command keeps 4. A string id, a fractional id, or a
// duplicated id key gives no id at all.
TEST(BridgeProtocol, ReadsARequestAndNamesWhatIsWrongWithABadOne) {
    auto good = read_page_request(R"({"id":7,"command":"save_settings","args":{"key":"sk-x","confirmed":true}})");
    ASSERT_TRUE(std::holds_alternative<PageRequest>(good));
    const auto& request = std::get<PageRequest>(good);
    EXPECT_EQ(request.id, 7);
    EXPECT_EQ(request.command, "save_settings");
    EXPECT_EQ(request.args, (Json{{"key", "sk-x"}, {"confirmed", true}}));

    auto no_args = read_page_request(R"({"id":1,"command":"load_settings"})");
    ASSERT_TRUE(std::holds_alternative<PageRequest>(no_args));
    EXPECT_TRUE(std::get<PageRequest>(no_args).args.is_null());

    struct Case {
        const char* text;
        std::optional<std::int64_t> id;
    };
    for (const Case& c : {Case{"not json", std::nullopt}, Case{"[1,2]", std::nullopt},
                          Case{R"({"command":"load_settings"})", std::nullopt},
                          Case{R"({"id":"7","command":"load_settings"})", std::nullopt},
                          Case{R"({"id":1.5,"command":"load_settings"})", std::nullopt},
                          Case{R"({"id":3})", 3}, Case{R"({"id":4,"command":5})", 4},
                          Case{R"({"id":5,"id":6,"command":"x"})", std::nullopt}}) {
        auto read = read_page_request(c.text);
        ASSERT_TRUE(std::holds_alternative<RequestProblem>(read)) << c.text;
        EXPECT_EQ(std::get<RequestProblem>(read).id, c.id) << c.text;
    }
}

// of_value resolves with ok true and the record under "value". of_message and of_shell_failure
// both reject with ok false and their text under "message".
TEST(BridgeProtocol, AnAnswerResolvesWithTheRecordOrRejectsWithTheText) {
    OrderedJson record = OrderedJson::object();
    record["configured"] = true;
    record["masked_key"] = "sk-••••cdef";
    EXPECT_EQ(delivered(answer_script(9, CommandAnswer::of_value(record))),
              (Json{{"kind", "answer"}, {"id", 9}, {"ok", true},
                    {"value", {{"configured", true}, {"masked_key", "sk-••••cdef"}}}}));
    EXPECT_EQ(delivered(answer_script(10, CommandAnswer::of_message("请等待当前操作完成。"))),
              (Json{{"kind", "answer"}, {"id", 10}, {"ok", false}, {"message", "请等待当前操作完成。"}}));
    EXPECT_EQ(delivered(answer_script(11, CommandAnswer::of_shell_failure("command x not found"))),
              (Json{{"kind", "answer"}, {"id", 11}, {"ok", false}, {"message", "command x not found"}}));
}

// Every byte of the script must be below 0x80, so non-ASCII text, U+2028 and "</script>" must all
// leave the script escaped, yet the payload still decodes to the same text. A byte that is not
// valid UTF-8 is delivered as U+FFFD.
TEST(BridgeProtocol, ScriptsStayPlainAsciiAndSurviveTextThatIsNotUtf8) {
    OrderedJson payload = OrderedJson::object();
    payload["message"] = "行\u2028分隔 </script> \"引号\"";
    std::string script = event_script("setup-progress", payload);
    for (unsigned char c : script)
        EXPECT_LT(c, 0x80) << script;
    EXPECT_EQ(delivered(script), (Json{{"kind", "event"}, {"event", "setup-progress"}, {"payload", payload}}));

    std::string broken = answer_script(1, CommandAnswer::of_message("bad \xff byte"));
    EXPECT_EQ(delivered(broken)["message"], "bad \xef\xbf\xbd byte");
}

TEST(BridgeProtocol, WipeStringsOverwritesEveryStringInPlace) {
    Json args = {{"key", "sk-secret-123456"}, {"list", {"a", 1, {{"inner", "b"}}}}};
    // A reference to the stored string is taken before wiping, so the check below proves that the
    // same string object was emptied in place rather than replaced.
    std::string& key = args["key"].get_ref<std::string&>();
    wipe_strings(args);
    EXPECT_EQ(key, "");
    // Strings nested in arrays and objects are blanked too, while the number 1 is left alone.
    EXPECT_EQ(args, (Json{{"key", ""}, {"list", {"", 1, {{"inner", ""}}}}}));
}

}  // namespace
}  // namespace zt::window
