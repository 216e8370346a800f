// Broadcast events from the native side to every listener of the page. The
// application handle that features hold is a shared EventSink, so that a
// progress handler may outlive the call that created it.
#pragma once

#include <memory>
#include <string_view>

#include "base/json.hpp"

namespace zt {

inline constexpr std::string_view kSetupProgressEvent = "setup-progress";
inline constexpr std::string_view kInstallProgressEvent = "install-progress";

class EventSink {
public:
    virtual ~EventSink() = default;
    // Delivers the event to every listener; callable from any thread. Never
    // fails its caller: an event that cannot be delivered is dropped.
    virtual void emit(std::string_view event, const OrderedJson& payload) noexcept = 0;
};

using AppHandle = std::shared_ptr<EventSink>;

// Broadcasts {"message": text} under "setup-progress".
void emit_setup_progress(EventSink& sink, std::string_view text) noexcept;

}  // namespace zt
