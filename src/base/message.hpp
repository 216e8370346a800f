// The one form in which a failure reaches the user: a Simplified Chinese
// sentence made where the failure happened. Included by every layer.
#pragma once

#include <string>
#include <utility>

namespace zt {

struct Message {
    std::string text;

    friend bool operator==(const Message&, const Message&) = default;
};

inline Message message(std::string text) { return Message{std::move(text)}; }

}  // namespace zt
