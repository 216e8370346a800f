/*
 * Exercises PosixFileSystem on a real temporary folder. inspect reports entries without following
 * links, read_file enforces a byte limit and refuses links, and new files and folders are
 * exclusive and can be owner-only. replace and rename_no_replace differ on an existing target, and
 * removing, listing and flushing report absence. mode_of reads permission bits with lstat, so a
 * link is judged by itself and not by its target.
 */
#include "platform/linux/files_linux.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace zt::platform {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits.
mode_t mode_of(const Path& path) {
    struct stat st{};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(PosixFileSystem, InspectSeesEntriesThemselvesNotTheirTargets) {
    TempDir dir;
    PosixFileSystem fs;
    write_text(dir / "file", "12345");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory_symlink(dir / "folder", dir / "link");

    // A path under a missing folder, or under a regular file, is reported as absent rather than as
    // an error.
    EXPECT_FALSE(fs.inspect(dir / "absent").value().has_value());
    EXPECT_FALSE(fs.inspect(dir / "absent" / "deeper").value().has_value());
    EXPECT_FALSE(fs.inspect(dir / "file" / "below-a-file").value().has_value());
    auto file = fs.inspect(dir / "file").value();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->kind, EntryKind::File);
    EXPECT_EQ(file->size, 5u);
    EXPECT_EQ(fs.inspect(dir / "folder").value()->kind, EntryKind::Folder);
    // link points at a folder yet is reported as Link, which shows that inspect does not follow
    // links.
    EXPECT_EQ(fs.inspect(dir / "link").value()->kind, EntryKind::Link);
}

// A limit equal to the file size (4 for "1234") passes, and one byte less gives TooLarge.
TEST(PosixFileSystem, ReadFileHonoursTheLimitAndRefusesLinks) {
    TempDir dir;
    PosixFileSystem fs;
    write_text(dir / "file", "1234");
    EXPECT_EQ(fs.read_file(dir / "file", 4).value(), "1234");
    auto over = fs.read_file(dir / "file", 3);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind, ErrorKind::TooLarge);
    EXPECT_EQ(fs.read_file(dir / "absent", 10).error().kind, ErrorKind::NotFound);
    std::filesystem::create_symlink(dir / "file", dir / "link");
    // A link to a readable file is still refused; only the failure is checked, not its kind.
    EXPECT_FALSE(fs.read_file(dir / "link", 10).has_value());
}

TEST(PosixFileSystem, NewFilesAreExclusiveAndPrivateWhenAsked) {
    TempDir dir;
    PosixFileSystem fs;
    ASSERT_TRUE(fs.create_folders(dir / "a" / "b", Privacy::OwnerOnly).has_value());
    EXPECT_EQ(mode_of(dir / "a" / "b"), 0700u);
    // A second call on folders that already exist succeeds, so create_folders can be repeated.
    ASSERT_TRUE(fs.create_folders(dir / "a" / "b", Privacy::OwnerOnly).has_value());  // exists: fine

    auto file = fs.create_new_file(dir / "a" / "b" / "secret", Privacy::OwnerOnly);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE((*file)->write_all("key").has_value());
    ASSERT_TRUE((*file)->flush_to_disk().has_value());
    // Releasing the handle closes the file before it is read back by path.
    file->reset();
    EXPECT_EQ(read_text(dir / "a" / "b" / "secret"), "key");
    EXPECT_EQ(mode_of(dir / "a" / "b" / "secret"), 0600u);

    auto again = fs.create_new_file(dir / "a" / "b" / "secret", Privacy::OwnerOnly);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, ErrorKind::AlreadyExists);

    write_text(dir / "target", "x");
    std::filesystem::create_symlink(dir / "target", dir / "dangling-or-not");
    // Exclusive creation also refuses a path that is a symbolic link and leaves the link's target
    // unchanged, so creating through a link never writes into the file it names.
    EXPECT_EQ(fs.create_new_file(dir / "dangling-or-not", Privacy::Inherit).error().kind, ErrorKind::AlreadyExists);
    EXPECT_EQ(read_text(dir / "target"), "x");

    write_text(dir / "not-a-folder", "");
    EXPECT_FALSE(fs.create_folders(dir / "not-a-folder" / "x", Privacy::Inherit).has_value());
}

// Only the folders this call creates get 0700: shared keeps the 0755 it was given, while a, b and
// c are all owner-only.
TEST(PosixFileSystem, EveryFolderCreatedForPrivateFilesIsPrivateAndExistingOnesKeepTheirMode) {
    TempDir dir;
    PosixFileSystem fs;
    std::filesystem::create_directory(dir / "shared");
    ::chmod((dir / "shared").c_str(), 0755);
    ASSERT_TRUE(fs.create_folders(dir / "shared" / "a" / "b" / "c", Privacy::OwnerOnly).has_value());
    EXPECT_EQ(mode_of(dir / "shared"), 0755u);
    EXPECT_EQ(mode_of(dir / "shared" / "a"), 0700u);
    EXPECT_EQ(mode_of(dir / "shared" / "a" / "b"), 0700u);
    EXPECT_EQ(mode_of(dir / "shared" / "a" / "b" / "c"), 0700u);
}

TEST(PosixFileSystem, ReplaceKeepsTheTargetsModeAndRenameNoReplaceNeverReplaces) {
    TempDir dir;
    PosixFileSystem fs;
    write_text(dir / "config", "old");
    ::chmod((dir / "config").c_str(), 0640);
    write_text(dir / "new", "new");
    ::chmod((dir / "new").c_str(), 0600);
    // The moved file takes the target's former mode, 0640, not its own 0600, and the source name
    // no longer exists.
    ASSERT_TRUE(fs.replace(dir / "new", dir / "config").has_value());
    EXPECT_EQ(read_text(dir / "config"), "new");
    EXPECT_EQ(mode_of(dir / "config"), 0640u);
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));

    write_text(dir / "winner", "winner");
    write_text(dir / "loser", "loser");
    // When the target exists, rename_no_replace fails with AlreadyExists and leaves both files as
    // they were; loser is still there for the next call.
    auto lost = fs.rename_no_replace(dir / "loser", dir / "winner");
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().kind, ErrorKind::AlreadyExists);
    EXPECT_EQ(read_text(dir / "winner"), "winner");
    ASSERT_TRUE(fs.rename_no_replace(dir / "loser", dir / "placed").has_value());
    EXPECT_EQ(read_text(dir / "placed"), "loser");
    EXPECT_FALSE(std::filesystem::exists(dir / "loser"));
}

TEST(PosixFileSystem, RemoveListAndFlushFolder) {
    TempDir dir;
    PosixFileSystem fs;
    write_text(dir / "one", "1");
    write_text(dir / "two", "2");
    // list_folder gives no fixed order, so the names are sorted before comparing; it returns bare
    // entry names, not paths.
    auto names = fs.list_folder(dir.path()).value();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
    ASSERT_TRUE(fs.remove_file(dir / "one").has_value());
    EXPECT_EQ(fs.remove_file(dir / "one").error().kind, ErrorKind::NotFound);
    EXPECT_TRUE(fs.flush_folder(dir.path()).has_value());
    // Flushing a folder that does not exist fails.
    EXPECT_FALSE(fs.flush_folder(dir / "absent").has_value());
}

}  // namespace
}  // namespace zt::platform
