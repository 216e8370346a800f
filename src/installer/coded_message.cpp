/*
 * Turns result codes into the installer's coded messages: eight hex digits are appended to fixed
 * text, and check_call turns a failed code into such a message.
 */
#include "installer/coded_message.hpp"

#include <cstdint>
#include <cstdio>

namespace zt::installer {

std::string hex_code(platform::pm::HResult code) {
    char digits[9];
    // The nine-byte buffer holds eight digits plus the terminator, and the cast through uint32_t
    // keeps a negative code from sign-extending.
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
    return digits;
}

Message coded_message(std::string_view text, platform::pm::HResult code) {
    std::string out(text);
    out += "（0x";
    out += hex_code(code);
    out += "）。";
    return Message{std::move(out)};
}

Result<void> check_call(platform::pm::HResult code, std::string_view text) {
    if (platform::pm::failed(code))
        return unexpected(coded_message(text, code));
    return {};
}

}  // namespace zt::installer
