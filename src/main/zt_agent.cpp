// zt-agent: the window. Builds the real services, registers the commands and
// runs the one window until it is closed or a launch ends the program.
#include <cstdio>
#include <unistd.h>

#include "main/identity.hpp"
#include "main/services.hpp"
#include "window/window_config.hpp"
#include "window/window_host.hpp"

int main() {
    using namespace zt;
    BuildSettings build = build_settings_from_identity();
    auto opened = window::WindowHost::open(window::main_window_config(build.application_id, build.product_name));
    if (!opened) {
        std::fprintf(stderr, "Unable to start ZT Agent: %s\n", opened.error().c_str());
        return 1;
    }
    std::shared_ptr<window::WindowHost> host = std::move(opened).value();

    auto services = make_native_services(std::move(build));
    WorkerPool pool;
    CommandTable table(*host, pool);
    register_commands(table, *services, host);
    host->set_dispatcher(
        [&table](std::string_view name, const Json& args, Reply reply) { table.dispatch(name, args, std::move(reply)); });

    int code = host->run();
    // A command body may still block a worker (a usage request, say); the
    // program does no work at exit and does not wait for it.
    std::fflush(nullptr);
    _exit(code);
}
