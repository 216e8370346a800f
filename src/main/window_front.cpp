#include "main/window_front.hpp"

#include <cstdio>
#include <unistd.h>

#include "window/window_config.hpp"
#include "window/window_host.hpp"

namespace zt {

void run_window_front(BuildSettings build, const std::function<void(CommandTable&)>& adjust) {
    auto opened = window::WindowHost::open(window::main_window_config(build.application_id, build.product_name));
    if (!opened) {
        std::fprintf(stderr, "Unable to start ZT Agent: %s\n", opened.error().c_str());
        std::fflush(nullptr);
        _exit(1);
    }
    std::shared_ptr<window::WindowHost> host = std::move(opened).value();

    auto services = make_native_services(std::move(build));
    WorkerPool pool;
    CommandTable table(*host, pool);
    register_commands(table, *services, host);
    if (adjust)
        adjust(table);
    host->set_dispatcher(
        [&table](std::string_view name, const Json& args, Reply reply) { table.dispatch(name, args, std::move(reply)); });
    int code = host->run();
    // The program does no work at exit, and a body still blocking a worker
    // (a usage request, say) is cut off rather than waited for.
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace zt
