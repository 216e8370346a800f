// Turning the server's progress reports into "install-progress" events. The
// forwarder is called on Windows Runtime threads while the installer polls, and
// possibly after it stopped watching; the two share only the alive flag.
// Included by the installation and its tests.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "commands/events.hpp"
#include "installer/install_target.hpp"
#include "platform/package_manager.hpp"

namespace zt::installer {

struct InstallProgressPayload {
    std::string_view product;
    std::string_view phase;
    std::optional<int> percent;  // a whole 0 to 100, or none when unknown
};

// The payload for one report: the phase by state, and a percent rounded towards
// minus infinity, only for a download with a known size and a sane fraction
// (0 to 1) or for an installation fraction above 0 and at most 1.
InstallProgressPayload progress_payload(const InstallTarget& target, const platform::pm::InstallProgress& progress);

// {"product": …, "phase": …, "percent": … or null}, in that order.
OrderedJson to_json(const InstallProgressPayload& payload);

// Broadcasts the payload under "install-progress"; a failure is ignored.
void emit_install_progress(EventSink& sink, const InstallProgressPayload& payload) noexcept;

// Shared between the installer, which clears it when it stops watching, and the
// forwarder, which emits only while it is set.
using AliveFlag = std::shared_ptr<std::atomic<bool>>;

class ProgressForwarder final : public platform::pm::InstallProgressHandler {
public:
    ProgressForwarder(AppHandle app, AliveFlag alive, InstallTarget target)
        : m_app(std::move(app)), m_alive(std::move(alive)), m_target(target) {}

    void invoke(const platform::pm::InstallProgress& progress) noexcept override;

private:
    AppHandle m_app;
    AliveFlag m_alive;
    InstallTarget m_target;  // a copy: the server may call after the installer returned
};

}  // namespace zt::installer
