// zt-agent as it starts, except that the first load_settings call prints the
// monotonic clock (nanoseconds) and ends the process. Run by window_startup_bench.
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "main/identity.hpp"
#include "main/window_front.hpp"

int main() {
    zt::run_window_front(zt::build_settings_from_identity(), [](zt::CommandTable& table) {
        table.add_ui_command("load_settings", {}, [](const zt::Json&) -> zt::Result<zt::OrderedJson> {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            _exit(0);
        });
    });
}
