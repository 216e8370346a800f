#include "installer/progress.hpp"

#include <algorithm>
#include <cmath>

#include "installer/installer_messages.hpp"

namespace zt::installer {
namespace {

using platform::pm::PackageInstallProgressState;

// The whole part towards minus infinity, held in a byte as the window expects;
// with the callers' bounds it is always 0 to 100.
int whole_percent(double fraction) { return static_cast<int>(std::clamp(std::floor(fraction * 100), 0.0, 255.0)); }

}  // namespace

InstallProgressPayload progress_payload(const InstallTarget& target, const platform::pm::InstallProgress& progress) {
    InstallProgressPayload payload{target.display_name, msg::kPhasePreparing, std::nullopt};
    switch (progress.state) {
    case PackageInstallProgressState::Downloading: {
        payload.phase = msg::kPhaseDownloading;
        double fraction = progress.download_progress;
        // A download of unknown size reports 0 bytes required and a meaningless fraction.
        if (progress.bytes_required != 0 && std::isfinite(fraction) && fraction >= 0 && fraction <= 1)
            payload.percent = whole_percent(fraction);
        break;
    }
    case PackageInstallProgressState::Installing: {
        payload.phase = target.installing_phase;
        double fraction = progress.installation_progress;
        // 0 is what installers report when they report nothing, so it shows as unknown.
        if (fraction > 0 && fraction <= 1)
            payload.percent = whole_percent(fraction);
        break;
    }
    case PackageInstallProgressState::PostInstall:
        payload.phase = msg::kPhaseFinishing;
        break;
    default:
        break;
    }
    return payload;
}

OrderedJson to_json(const InstallProgressPayload& payload) {
    OrderedJson json = OrderedJson::object();
    json["product"] = std::string(payload.product);
    json["phase"] = std::string(payload.phase);
    if (payload.percent)
        json["percent"] = *payload.percent;
    else
        json["percent"] = nullptr;
    return json;
}

void emit_install_progress(EventSink& sink, const InstallProgressPayload& payload) noexcept {
    try {
        sink.emit(kInstallProgressEvent, to_json(payload));
    } catch (...) {
        // Not worth failing an installation over a progress report.
    }
}

void ProgressForwarder::invoke(const platform::pm::InstallProgress& progress) noexcept {
    if (!m_alive->load())
        return;
    emit_install_progress(*m_app, progress_payload(m_target, progress));
}

}  // namespace zt::installer
