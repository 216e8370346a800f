/*
 * Checks the text that coded_message builds from a failure code. It also checks how take_object,
 * take_interface, take_value and check_call turn a package-manager answer into either a value or
 * that text. Codes are built with casts from unsigned literals, so values with the top bit set
 * arrive as negative HResults.
 */
#include "installer/coded_message.hpp"

#include <gtest/gtest.h>

namespace zt::installer {
namespace {

namespace pm = platform::pm;

// The code is printed as its 32-bit pattern, upper case and zero-padded to eight digits, inside
// full-width parentheses. For example, -1 gives FFFFFFFF and 1 gives 00000001.
TEST(CodedMessage, EndsWithTheCodeAsEightUpperCaseDigits) {
    struct Case {
        pm::HResult code;
        const char* text;
    };
    const Case cases[] = {
        {static_cast<pm::HResult>(0x80070005u), "无法开始安装（0x80070005）。"},
        {static_cast<pm::HResult>(0x8a15000fu), "无法开始安装（0x8A15000F）。"},
        {0, "无法开始安装（0x00000000）。"},
        {1, "无法开始安装（0x00000001）。"},
        {-1, "无法开始安装（0xFFFFFFFF）。"},
        {0x7fffffff, "无法开始安装（0x7FFFFFFF）。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coded_message("无法开始安装", c.code).text, c.text);
}

// A success that carries no object counts as a failure, and the two takers word it differently.
// take_object keeps the success code (0 or 1) in the text, while take_interface reports 0x80004003
// instead. A failing code passes through both unchanged.
TEST(CodedMessage, AnObjectlessSuccessCountsAsFailedWithZeroOrEPointer) {
    struct Case {
        pm::HResult code;
        bool object;
        const char* by_call;   // empty: success
        const char* by_query;  // empty: success
    };
    const Case cases[] = {
        {0, true, "", ""},
        {1, true, "", ""},  // S_FALSE is a success too
        {0, false, "X（0x00000000）。", "X（0x80004003）。"},
        {1, false, "X（0x00000000）。", "X（0x80004003）。"},
        {static_cast<pm::HResult>(0x80004002u), false, "X（0x80004002）。", "X（0x80004002）。"},
    };
    struct Thing {};
    // A fresh answer is built for each taker, because the Ref inside owns a unique object and each
    // call takes its answer by value.
    auto answer = [](const Case& c) {
        struct Object final : pm::Object {};
        return pm::Answer<pm::Ref<Thing>>{
            c.code, c.object ? pm::Ref<Thing>(std::make_unique<Object>()) : pm::Ref<Thing>()};
    };
    auto text_of = [](auto result) { return result ? std::string() : result.error().text; };
    for (const auto& c : cases) {
        EXPECT_EQ(text_of(take_object(answer(c), "X")), c.by_call) << c.code;
        EXPECT_EQ(text_of(take_interface(answer(c), "X")), c.by_query) << c.code;
    }
}

// Code 1 counts as success for both helpers. With a negative code, take_value drops the carried 7
// and returns only the text.
TEST(CodedMessage, ReadsAndPlainCallsFailOnlyOnANegativeCode) {
    EXPECT_EQ(take_value(pm::Answer<int>{1, 7}, "X").value(), 7);
    EXPECT_EQ(take_value(pm::Answer<int>{static_cast<pm::HResult>(0x80070057u), 7}, "X").error().text,
              "X（0x80070057）。");
    EXPECT_TRUE(check_call(1, "X").has_value());
    EXPECT_EQ(check_call(static_cast<pm::HResult>(0x80004005u), "X").error().text, "X（0x80004005）。");
}

}  // namespace
}  // namespace zt::installer
