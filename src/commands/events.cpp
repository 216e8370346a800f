#include "commands/events.hpp"

#include <string>

namespace zt {

void emit_setup_progress(EventSink& sink, std::string_view text) noexcept {
    try {
        OrderedJson payload = OrderedJson::object();
        payload["message"] = std::string(text);
        sink.emit(kSetupProgressEvent, payload);
    } catch (...) {
        // A progress sentence that cannot even be built is not worth failing the operation for.
    }
}

}  // namespace zt
