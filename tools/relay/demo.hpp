// The demo relay: one make-believe account on which every key of valid format
// works, with a realistic catalog of a few models and a usage document with a
// quota and today's spend. Included by zt-relay and its tests.
#pragma once

#include <string>
#include <string_view>

#include "loopback_relay.hpp"

namespace zt::loopback {

// The client configuration the demo serves for a relay reached at `service_url`.
std::string demo_client_configuration(std::string_view service_url);
std::string demo_usage();

// Answers both requests for any "Bearer <key>" whose key has the valid format,
// 401 for anything else, 404 for other targets.
Handler demo_handler(std::string service_url);

}  // namespace zt::loopback
