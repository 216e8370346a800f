#include "main/services.hpp"
#include "shell/settings.hpp"

namespace zt {

void register_commands(CommandTable& table, Services& services, AppHandle events) {
    (void)events;
    register_load_settings(table, *services.credentials);
}

}  // namespace zt
