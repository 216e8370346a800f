// The pure path rules in both their Windows and POSIX forms: what counts as an
// absolute configuration path, and when two spellings name the same folder.
#include "sync/path_rules.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sync/cc_switch_settings.hpp"
#include "sync/guarded_files.hpp"

namespace zt::sync {
namespace {

// One input path and whether it should count as absolute.
struct AbsoluteCase {
    const char* path;
    bool absolute;
};

// Windows needs a drive letter followed by a root, or a UNC path with both a server and a share,
// or a device or verbatim prefix; forward slashes count as separators. A bare drive, a
// drive-relative path, a root without a drive, a server without a share and a digit in the drive
// place are all refused.
TEST(IsAbsoluteConfigPath, WindowsNeedsAPrefixAndARoot) {
    const AbsoluteCase cases[] = {
        {R"(C:\Users\u\.codex)", true},
        {R"(c:\)", true},
        {"C:/Users/u/.codex", true},
        {R"(\\server\share\codex)", true},
        {R"(\\server\share)", true},
        {"//server/share/codex", true},
        {R"(\\.\C:\codex)", true},
        {R"(\\?\C:\codex)", true},
        {R"(\\?\UNC\server\share\codex)", true},
        {R"(\\?\Volume{0b1c}\codex)", true},
        {"C:", false},
        {"C:codex", false},
        {R"(\Users\u)", false},
        {"/Users/u", false},
        {R"(\\server)", false},
        {R"(\\server\)", false},
        {R"(\\)", false},
        {"codex", false},
        {R"(.\codex)", false},
        {"", false},
        {"1:\\codex", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_absolute_config_path(c.path, PathStyle::Windows), c.absolute) << c.path;
}

// Only a leading slash counts, a double slash included; "~" and Windows forms are relative here.
TEST(IsAbsoluteConfigPath, PosixNeedsALeadingSlash) {
    const AbsoluteCase cases[] = {
        {"/home/u/.codex", true},
        {"/", true},
        {"//home/u", true},
        {"home/u", false},
        {"./home", false},
        {"~/.codex", false},
        {R"(C:\Users\u)", false},
        {R"(\\server\share)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_absolute_config_path(c.path, PathStyle::Posix), c.absolute) << c.path;
}

// Two spellings and whether they must be judged the same folder.
struct SameCase {
    const char* a;
    const char* b;
    bool same;
};

// Separator kind, repeated or trailing separators, drive-letter case and "." names are ignored.
// Name case, "..", the prefix kind and the server name all count, and a verbatim path keeps "/" as
// an ordinary character.
TEST(SameFolderPath, WindowsSeparatorsDriveCaseAndDotsDoNotCountNamesDo) {
    const SameCase cases[] = {
        {R"(C:\Users\u\.codex)", R"(C:\Users\u\.codex)", true},
        {R"(C:\Users\u\.codex)", "C:/Users/u/.codex", true},
        {R"(C:\Users\u\.codex)", R"(C:\Users\u\.codex\)", true},
        {R"(C:\Users\u\.codex)", R"(C:\\Users\\u\.codex\\)", true},
        {R"(C:\Users\u\.codex)", R"(c:\Users\u\.codex)", true},
        {R"(C:\Users\u\.codex)", R"(C:\Users\.\u\.\.codex)", true},
        {R"(\\server\share\codex)", "//server/share/codex/", true},
        {R"(C:\Users\u\.codex)", R"(C:\users\u\.codex)", false},
        {R"(C:\Users\u\.codex)", R"(C:\Users\u\.Codex)", false},
        {R"(C:\Users\u\.codex)", R"(D:\Users\u\.codex)", false},
        {R"(C:\Users\u\.codex)", R"(C:\Users\u\..\u\.codex)", false},
        {R"(C:\Users\u\.codex)", R"(C:Users\u\.codex)", false},
        {R"(C:\Users\u\.codex)", R"(\Users\u\.codex)", false},
        {R"(C:\Users\u\.codex)", R"(\\?\C:\Users\u\.codex)", false},
        {R"(C:\Users\u\.codex)", R"(C:\Users\u)", false},
        {R"(\\server\share\codex)", R"(\\SERVER\share\codex)", false},
        {R"(\\server\share\codex)", R"(\\server\other\codex)", false},
        // A verbatim path reaches the file system as written: "/" is no separator there.
        {R"(\\?\C:\Users\u)", "\\\\?\\C:\\Users/u", false},
        {R"(\\?\C:\Users\u)", R"(\\?\c:\Users\u\)", true},
    };
    // Each pair is checked in both orders, so the comparison must be symmetric.
    for (const auto& c : cases) {
        EXPECT_EQ(same_folder_path(c.a, c.b, PathStyle::Windows), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(same_folder_path(c.b, c.a, PathStyle::Windows), c.same) << c.b << " vs " << c.a;
    }
}

// Only "/" separates names here. Backslashes are ordinary characters and there is no drive-letter
// folding, so "/C:" and "/c:" differ.
TEST(SameFolderPath, PosixKnowsOnlySlashAndComparesEveryNameExactly) {
    const SameCase cases[] = {
        {"/home/u/.codex", "/home/u/.codex", true},
        {"/home/u/.codex", "/home/u/.codex/", true},
        {"/home/u/.codex", "//home///u/.codex//", true},
        {"/home/u/.codex", "/home/./u/.codex/.", true},
        {"/home/u/.codex", "/home/u/.Codex", false},
        {"/home/u/.codex", "/home/u/../u/.codex", false},
        {"/home/u/.codex", "home/u/.codex", false},
        {"/home/u/.codex", R"(\home\u\.codex)", false},
        {"/home/u/.codex", "/home/u", false},
        {"/C:/codex", "/c:/codex", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_folder_path(c.a, c.b, PathStyle::Posix), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(same_folder_path(c.b, c.a, PathStyle::Posix), c.same) << c.b << " vs " << c.a;
    }
}

TEST(SplitPath, NamesThePrefixTheRootAndTheNames) {
    // A UNC prefix holds the server and share joined by a backslash. "." names are dropped, and
    // the trailing separator adds no empty name.
    const PathParts unc = split_path(R"(\\srv\share\a\.\b\)", PathStyle::Windows);
    EXPECT_EQ(unc.prefix_kind, PrefixKind::Unc);
    EXPECT_EQ(unc.prefix, R"(srv\share)");
    EXPECT_TRUE(unc.has_root);
    EXPECT_EQ(unc.names, (std::vector<std::string_view>{"a", "b"}));

    // A verbatim path keeps "." as a name, since it reaches the file system as written.
    const PathParts verbatim = split_path(R"(\\?\UNC\srv\share\a\.\b)", PathStyle::Windows);
    EXPECT_EQ(verbatim.prefix_kind, PrefixKind::VerbatimUnc);
    EXPECT_EQ(verbatim.prefix, R"(srv\share)");
    EXPECT_EQ(verbatim.names, (std::vector<std::string_view>{"a", ".", "b"}));

    // A device path keeps the device name as its prefix and has no names.
    const PathParts device = split_path(R"(\\.\COM1)", PathStyle::Windows);
    EXPECT_EQ(device.prefix_kind, PrefixKind::Device);
    EXPECT_EQ(device.prefix, "COM1");
    EXPECT_TRUE(device.names.empty());

    // The drive letter is upper-cased in the prefix, and with no root the path stays
    // drive-relative.
    const PathParts relative_drive = split_path("d:x/y", PathStyle::Windows);
    EXPECT_EQ(relative_drive.prefix_kind, PrefixKind::Disk);
    EXPECT_EQ(relative_drive.prefix, "D");
    EXPECT_FALSE(relative_drive.has_root);
    EXPECT_EQ(relative_drive.names, (std::vector<std::string_view>{"x", "y"}));
}

TEST(ExpandHomeShorthand, OnlyALeadingTildeAloneOrBeforeASeparator) {
    struct Case {
        const char* dir;
        const char* expanded;
    };
    // Only a leading "~" that stands alone or is followed by "/" or "\" is replaced. The separator
    // after it is kept as written, while "~other", "~.codex", a later tilde and "$HOME" stay
    // literal.
    const Case cases[] = {
        {"~", "/home/u"},
        {"~/", "/home/u/"},
        {"~/.codex", "/home/u/.codex"},
        {R"(~\.codex)", R"(/home/u\.codex)"},
        {"~other/.codex", "~other/.codex"},
        {"~.codex", "~.codex"},
        {"/srv/~/.codex", "/srv/~/.codex"},
        {"$HOME/.codex", "$HOME/.codex"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand_home_shorthand(c.dir, "/home/u"), c.expanded) << c.dir;
    // The home path is joined by plain text, so a Windows home followed by the kept backslash
    // yields a Windows path.
    EXPECT_EQ(expand_home_shorthand(R"(~\.codex)", R"(C:\Users\u)"), R"(C:\Users\u\.codex)");
}

}  // namespace
}  // namespace zt::sync
