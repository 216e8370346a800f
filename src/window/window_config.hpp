// The one window of the program, fixed at build time. Included by the window
// host and by the front ends that open it.
#pragma once

#include <string>

namespace zt::window {

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    // The toolkit's program name (window class) and the name shown for the program.
    std::string application_id;
    std::string product_name;
};

// The main window: "ZT Agent", 520 x 480, at least 440 x 470, centred,
// resizable, with the normal decorations and a task bar entry.
inline WindowConfig main_window_config(std::string application_id, std::string product_name) {
    return WindowConfig{"main", "ZT Agent", 520, 480, 440, 470, std::move(application_id), std::move(product_name)};
}

}  // namespace zt::window
