// zt-agent: the window. Builds the real services, registers the commands and
// runs the one window until it is closed or a launch ends the program.
#include "main/identity.hpp"
#include "main/window_front.hpp"

int main() { zt::run_window_front(zt::build_settings_from_identity()); }
