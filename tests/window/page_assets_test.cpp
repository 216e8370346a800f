/*
 * find_page_asset maps an exact request path to built-in bytes and a content type, and gives
 * nothing for any other path. The first test starts at /index.html and follows every src or href
 * it names, then every relative import in each script, requiring each one to be present with the
 * right type and non-empty. The second test checks that paths close to real ones are still
 * refused.
 */
#include "window/page_assets.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace zt::window {
namespace {

TEST(PageAssets, ThePageAndEveryFileItLoadsAreBuiltInWithTheirTypes) {
    auto index = find_page_asset("/index.html");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
    EXPECT_NE(std::string(index->bytes).find("<title>Zentrel AI Assistant</title>"), std::string::npos);

    // Every script and style sheet the page names, and every module a script
    // imports, is in the table with the right type.
    std::vector<std::string> wanted;
    std::string html(index->bytes);
    // Captures the value of each double-quoted src or href attribute in the page.
    std::regex reference(R"re((?:src|href)="([^"]+)")re");
    for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
        std::string target = (*it)[1].str();
        // A data: URL (the empty icon) is inside the page already.
        if (!target.starts_with("data:"))
            wanted.push_back("/" + target);
    }
    ASSERT_FALSE(wanted.empty());
    // This is an index loop rather than a range-for because wanted grows while it runs: modules
    // found through imports are appended and visited in turn. Appending could also invalidate a
    // range-for's iterators.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        auto asset = find_page_asset(wanted[i]);
        ASSERT_TRUE(asset.has_value()) << wanted[i];
        bool script = wanted[i].ends_with(".js");
        EXPECT_EQ(asset->content_type, script ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8")
            << wanted[i];
        EXPECT_FALSE(asset->bytes.empty()) << wanted[i];
        if (script) {
            std::string code(asset->bytes);
            // Only imports written as from './name' are followed; each becomes the path "/name".
            std::regex import_from(R"re(from '\./([^']+)')re");
            for (std::sregex_iterator it(code.begin(), code.end(), import_from), end; it != end; ++it) {
                std::string path = "/" + (*it)[1].str();
                // The check for duplicates keeps a module imported by several scripts from being
                // added twice, and stops an import cycle from growing the list forever.
                if (std::find(wanted.begin(), wanted.end(), path) == wanted.end())
                    wanted.push_back(path);
            }
        }
    }
    // /view.js must have been reached, either from the page itself or through an import.
    EXPECT_NE(std::find(wanted.begin(), wanted.end(), "/view.js"), wanted.end());
}

TEST(PageAssets, NothingElseIsServed) {
    // The empty path, "/", a near-miss extension, a path with "..", a query string, different
    // letter case and /fake_native.js must all be refused.
    for (const char* path : {"/", "", "/index.htm", "/../index.html", "/fake_native.js", "/MAIN.JS", "/main.js?x"})
        EXPECT_FALSE(find_page_asset(path).has_value()) << path;
}

}  // namespace
}  // namespace zt::window
