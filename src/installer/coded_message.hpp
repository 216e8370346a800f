// The installer's coded message (a fixed text followed by the failing call's
// result code), and the turning of a call's answer into its value or that
// message. Included by every part of the installer.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "platform/package_manager.hpp"

namespace zt::installer {

// The code as exactly eight upper-case hexadecimal digits, read as an unsigned
// 32-bit number: 0x80070005 gives "80070005", 0 gives "00000000".
std::string hex_code(platform::pm::HResult code);

// text + "（0x" + hex_code(code) + "）。", with nothing between text and parenthesis.
Message coded_message(std::string_view text, platform::pm::HResult code);

// The object a call handed back, or the coded message with `text`. A call that
// succeeded without an object counts as failed: with `code_without_object`.
template <class T>
Result<platform::pm::Ref<T>> take_answered_object(platform::pm::Answer<platform::pm::Ref<T>> answer,
                                                  std::string_view text, platform::pm::HResult code_without_object) {
    if (platform::pm::failed(answer.code))
        return unexpected(coded_message(text, answer.code));
    if (!answer.value)
        return unexpected(coded_message(text, code_without_object));
    return std::move(answer.value);
}

// After an ordinary call (activation, a property read, a method) no object shows as code 0.
template <class T>
Result<platform::pm::Ref<T>> take_object(platform::pm::Answer<platform::pm::Ref<T>> answer, std::string_view text) {
    return take_answered_object(std::move(answer), text, platform::pm::kSOk);
}

// After QueryInterface no object shows as E_POINTER.
template <class T>
Result<platform::pm::Ref<T>> take_interface(platform::pm::Answer<platform::pm::Ref<T>> answer,
                                            std::string_view text) {
    return take_answered_object(std::move(answer), text, platform::pm::kEPointer);
}

// A property read's value, or the coded message with `text`.
template <class T>
Result<T> take_value(platform::pm::Answer<T> answer, std::string_view text) {
    if (platform::pm::failed(answer.code))
        return unexpected(coded_message(text, answer.code));
    return std::move(answer.value);
}

// A call that hands nothing back: done, or the coded message with `text`.
Result<void> check_call(platform::pm::HResult code, std::string_view text);

}  // namespace zt::installer
