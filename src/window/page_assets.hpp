// The page and its assets as built into the program, and the content
// security policy they are served under. Included by the window host and
// its tests.
#pragma once

#include <optional>
#include <string_view>

namespace zt::window {

struct PageAsset {
    std::string_view content_type;
    std::string_view bytes;
};

// The asset at `path` of the page's origin ("/index.html", "/main.js", ...).
std::optional<PageAsset> find_page_asset(std::string_view path);

// Scripts, styles and images from the page's own origin only (inline styles
// and data: images besides), and no network connections at all: the command
// channel is the webview's script message handler, which is not a connection.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace zt::window
