/*
 * Tests find_program_on_path against PATH strings built from temporary folders, and
 * own_executable_path against this test binary. The search returns the first PATH entry that holds
 * a runnable regular file of that name, including through a link to one. It skips files without
 * execute permission, folders, dangling links, empty or relative PATH entries, and names that
 * contain a slash.
 */
#include "platform/program_search.hpp"

#include <gtest/gtest.h>

#include "platform/executable.hpp"
#include "support/temp_dir.hpp"

namespace zt::platform {
namespace {

using testing::TempDir;
using testing::write_text;

void make_runnable(const Path& path) {
    write_text(path, "#!/bin/sh\n");
    // owner_all gives read, write and execute to the owner alone, making the script runnable.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

TEST(FindProgramOnPath, FindsTheFirstRunnableFileInPathOrder) {
    TempDir dir;
    for (const char* folder : {"a", "b", "c", "d"})
        std::filesystem::create_directory(dir / folder);
    write_text(dir / "a/tool", "not runnable");  // no execute permission
    std::filesystem::create_directory(dir / "b/tool");  // a folder
    std::filesystem::create_symlink(dir / "gone", dir / "c/tool");  // dangling
    make_runnable(dir / "d/tool");
    make_runnable(dir / "target");
    std::filesystem::create_symlink(dir / "target", dir / "d/linked");

    const std::string all = (dir / "a").string() + ":" + (dir / "b").string() + ":" + (dir / "c").string() + ":" +
                            (dir / "d").string();
    // Folders a, b and c each hold a tool that does not qualify, so the search reaches d.
    EXPECT_EQ(find_program_on_path("tool", all), dir / "d/tool");
    EXPECT_EQ(find_program_on_path("linked", all), dir / "d/linked");
    // With only a and b in PATH, no entry qualifies, so nothing is found.
    EXPECT_EQ(find_program_on_path("tool", (dir / "a").string() + ":" + (dir / "b").string()), std::nullopt);
    EXPECT_EQ(find_program_on_path("missing", all), std::nullopt);
    EXPECT_EQ(find_program_on_path("tool", ""), std::nullopt);
    // Names are names, not paths.
    EXPECT_EQ(find_program_on_path("d/tool", dir.path().string()), std::nullopt);
    EXPECT_EQ(find_program_on_path("", all), std::nullopt);
}

TEST(FindProgramOnPath, SkipsEmptyAndRelativeEntries) {
    TempDir dir;
    make_runnable(dir / "tool");
    std::filesystem::create_directory(dir / "sub");
    make_runnable(dir / "sub/tool");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Both . and sub would hold a runnable tool relative to the current folder, yet nothing is
    // found, so relative entries are never resolved against it.
    EXPECT_EQ(find_program_on_path("tool", ":.:sub::"), std::nullopt);
    // The relative sub entry is skipped, and the absolute path to the same folder then matches.
    EXPECT_EQ(find_program_on_path("tool", "sub:" + (dir / "sub").string()), dir / "sub/tool");
    std::filesystem::current_path(previous);
}

TEST(OwnExecutablePath, IsThisTestProgram) {
    auto path = own_executable_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->is_absolute());
    EXPECT_EQ(path->filename(), "platform_program_test");
    EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

}  // namespace
}  // namespace zt::platform
