/*
 * Maps a request path of the page to the embedded asset and its content type. Matching is exact
 * and case-sensitive, so "/", "/Main.js" or any other path gets nullopt.
 */
#include "window/page_assets.hpp"

#include <cstddef>

// Filled by zt_embed from ui/ at build time.
namespace zt::window::assets {
extern const char kIndexHtml[];
extern const std::size_t kIndexHtmlSize;
extern const char kMainJs[];
extern const std::size_t kMainJsSize;
extern const char kBridgeJs[];
extern const std::size_t kBridgeJsSize;
extern const char kViewJs[];
extern const std::size_t kViewJsSize;
extern const char kStyleCss[];
extern const std::size_t kStyleCssSize;
}  // namespace zt::window::assets

namespace zt::window {
namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJavaScript = "text/javascript; charset=utf-8";
constexpr std::string_view kCss = "text/css; charset=utf-8";

}  // namespace

std::optional<PageAsset> find_page_asset(std::string_view path) {
    using namespace assets;
    // Each asset is a pointer plus an explicit size, so the bytes need no terminating NUL.
    if (path == "/index.html")
        return PageAsset{kHtml, {kIndexHtml, kIndexHtmlSize}};
    if (path == "/main.js")
        return PageAsset{kJavaScript, {kMainJs, kMainJsSize}};
    if (path == "/bridge.js")
        return PageAsset{kJavaScript, {kBridgeJs, kBridgeJsSize}};
    if (path == "/view.js")
        return PageAsset{kJavaScript, {kViewJs, kViewJsSize}};
    if (path == "/style.css")
        return PageAsset{kCss, {kStyleCss, kStyleCssSize}};
    return std::nullopt;
}

}  // namespace zt::window
