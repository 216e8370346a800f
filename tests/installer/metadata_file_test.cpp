/*
 * Tests place_metadata_file, which must leave exactly the held bytes under the fixed metadata name
 * in a folder. HookedFileSystem wraps the real POSIX file system so a test can fail a chosen call
 * or act just before it, and records each temporary file created. The cases cover a fresh write
 * through a temporary file and rename, an identical file left alone, any other entry refused
 * untouched, a message per failing step, losing a rename race within one process and between two
 * helper processes, and a folder that cannot be written.
 */
#include "installer/metadata_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/linux/files_linux.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace zt::installer {
namespace {

using platform::ErrorKind;
using platform::Path;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The explicit length 5 keeps the embedded zero byte at which a plain literal would end; the whole
// string is 5 + 4000 + 8 = 4013 bytes.
const std::string kHeld = std::string("MZ\x90\x00\x03", 5) + std::string(4000, 'w') + "metadata";
const std::string kFile = "Microsoft.Management.Deployment.winmd";

// One message per outcome: a mismatch, a temporary file that can't be created, one that can't be
// written or flushed, and a rename that fails.
constexpr const char* kMismatch = "ZT 安装组件不匹配，请重新安装 ZT，或将独立 EXE 放入空文件夹后重试。";
constexpr const char* kNotCreated = "无法准备 ZT 安装组件，请将独立 EXE 移到可写文件夹，或重新安装 ZT。";
constexpr const char* kNotWritten = "无法保存 ZT 安装组件，请检查可用空间。";
constexpr const char* kNotRenamed = "无法准备 ZT 安装组件，请检查 ZT 所在文件夹的权限。";

std::string outcome(const Result<void>& result) { return result ? std::string() : result.error().text; }

// Sorted so comparisons don't depend on the order in which the folder is listed.
std::vector<std::string> entries(const Path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The real file system, with a hook before each call that may answer a failure
// in its place, and a record of the temporary files created.
class HookedFileSystem final : public platform::FileSystem {
public:
    using Hook = std::function<std::optional<ErrorKind>(const std::string& call, const Path& path)>;
    // By default no call fails.
    Hook hook = [](const std::string&, const Path&) { return std::nullopt; };
    // Every path handed to create_new_file once the hook let it pass, recorded before the real
    // call and so even when that call fails.
    std::vector<Path> created;

    // Each hook is asked with a call name (inspect, read, create, write, flush or rename), and a
    // returned kind becomes that call's error without touching the disk.
    platform::Outcome<std::optional<platform::EntryInfo>> inspect(const Path& path) override {
        if (auto kind = hook("inspect", path))
            return platform::platform_error(*kind);
        return m_real.inspect(path);
    }
    platform::Outcome<std::string> read_file(const Path& path, std::uint64_t max) override {
        if (auto kind = hook("read", path))
            return platform::platform_error(*kind);
        return m_real.read_file(path, max);
    }
    // Folder creation, replace, removal, folder flush and listing go straight to the real file
    // system; no test can fail them.
    platform::Outcome<void> create_folders(const Path& path, platform::Privacy privacy) override {
        return m_real.create_folders(path, privacy);
    }
    platform::Outcome<std::unique_ptr<platform::NewFile>> create_new_file(const Path& path,
                                                                          platform::Privacy privacy) override {
        if (auto kind = hook("create", path))
            return platform::platform_error(*kind);
        created.push_back(path);
        auto file = m_real.create_new_file(path, privacy);
        if (!file)
            return file;
        // The wrapper lets this file's write and flush be hooked under its path.
        return std::unique_ptr<platform::NewFile>(std::make_unique<HookedFile>(*this, path, std::move(*file)));
    }
    platform::Outcome<void> replace(const Path& from, const Path& to) override { return m_real.replace(from, to); }
    platform::Outcome<void> rename_no_replace(const Path& from, const Path& to) override {
        // The hook sees the destination, which the race test uses to plant the winner's file there
        // before the real rename runs.
        if (auto kind = hook("rename", to))
            return platform::platform_error(*kind);
        return m_real.rename_no_replace(from, to);
    }
    platform::Outcome<void> remove_file(const Path& path) override { return m_real.remove_file(path); }
    platform::Outcome<void> flush_folder(const Path& folder) override { return m_real.flush_folder(folder); }
    platform::Outcome<std::vector<std::string>> list_folder(const Path& folder) override {
        return m_real.list_folder(folder);
    }

private:
    class HookedFile final : public platform::NewFile {
    public:
        HookedFile(HookedFileSystem& owner, Path path, std::unique_ptr<platform::NewFile> real)
            : m_owner(owner), m_path(std::move(path)), m_real(std::move(real)) {}
        platform::Outcome<void> write_all(std::string_view bytes) override {
            if (auto kind = m_owner.hook("write", m_path))
                return platform::platform_error(*kind);
            return m_real->write_all(bytes);
        }
        platform::Outcome<void> flush_to_disk() override {
            if (auto kind = m_owner.hook("flush", m_path))
                return platform::platform_error(*kind);
            return m_real->flush_to_disk();
        }

    private:
        HookedFileSystem& m_owner;
        Path m_path;
        std::unique_ptr<platform::NewFile> m_real;
    };

    platform::PosixFileSystem m_real;
};

TEST(PlaceMetadataFile, WritesAMissingFileThroughATemporaryFileBesideIt) {
    TempDir dir;
    HookedFileSystem files;
    EXPECT_EQ(outcome(place_metadata_file(files, dir.path(), kHeld)), "");
    EXPECT_EQ(read_text(dir / kFile), kHeld);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kFile});
    ASSERT_EQ(files.created.size(), 1u);
    EXPECT_EQ(files.created[0].parent_path(), dir.path());
    EXPECT_TRUE(std::regex_match(files.created[0].filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")))
        << files.created[0];
}

TEST(PlaceMetadataFile, LeavesAnIdenticalFileUntouched) {
    TempDir dir;
    write_text(dir / kFile, kHeld);
    // Inode and modification nanoseconds are compared to show the file was neither rewritten nor
    // replaced by a rename.
    struct stat before{};
    ASSERT_EQ(::stat((dir / kFile).c_str(), &before), 0);
    HookedFileSystem files;
    EXPECT_EQ(outcome(place_metadata_file(files, dir.path(), kHeld)), "");
    EXPECT_EQ(files.created.size(), 0u);  // no temporary file, not even for a moment
    struct stat after{};
    ASSERT_EQ(::stat((dir / kFile).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kFile});
}

TEST(PlaceMetadataFile, RefusesAnyOtherEntryUnderTheNameAndLeavesItAsItWas) {
    std::string one_byte_off = kHeld;
    // Index 4013 / 2 = 2006 falls among the w bytes, so flipping the low bit turns that 'w' into
    // 'v' while the length stays the same.
    one_byte_off[kHeld.size() / 2] ^= 0x01;
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        std::function<void(const TempDir&)> still_there;
    };
    const Case cases[] = {
        {"one byte differs", [&](const TempDir& d) { write_text(d / kFile, one_byte_off); },
         [&](const TempDir& d) { EXPECT_EQ(read_text(d / kFile), one_byte_off); }},
        {"one byte longer", [&](const TempDir& d) { write_text(d / kFile, kHeld + "\n"); },
         [&](const TempDir& d) { EXPECT_EQ(read_text(d / kFile), kHeld + "\n"); }},
        {"one byte shorter", [&](const TempDir& d) { write_text(d / kFile, kHeld.substr(1)); },
         [&](const TempDir& d) { EXPECT_EQ(read_text(d / kFile), kHeld.substr(1)); }},
        {"empty", [&](const TempDir& d) { write_text(d / kFile, ""); },
         [&](const TempDir& d) { EXPECT_EQ(read_text(d / kFile), ""); }},
        {"a folder", [&](const TempDir& d) { std::filesystem::create_directory(d / kFile); },
         [&](const TempDir& d) { EXPECT_TRUE(std::filesystem::is_directory(d / kFile)); }},
        // A link is refused even when its target holds exactly the right bytes.
        {"a link to an identical file",
         [&](const TempDir& d) {
             write_text(d / "elsewhere", kHeld);
             std::filesystem::create_symlink(d / "elsewhere", d / kFile);
         },
         [&](const TempDir& d) { EXPECT_EQ(std::filesystem::read_symlink(d / kFile), d / "elsewhere"); }},
        {"a dangling link", [&](const TempDir& d) { std::filesystem::create_symlink(d / "nowhere", d / kFile); },
         [&](const TempDir& d) { EXPECT_EQ(std::filesystem::read_symlink(d / kFile), d / "nowhere"); }},
    };
    // Refusal creates no temporary file and leaves the folder's entries, and the entry's content
    // or link target, as they were.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        const auto before = entries(dir.path());
        HookedFileSystem files;
        EXPECT_EQ(outcome(place_metadata_file(files, dir.path(), kHeld)), kMismatch);
        EXPECT_EQ(files.created.size(), 0u);
        EXPECT_EQ(entries(dir.path()), before);
        c.still_there(dir);
    }
}

// The read cases start with an identical file, since reading comes only after an entry is found;
// every case ends with just what it began with, so a temporary file made before a failing write,
// flush or rename is removed.
TEST(PlaceMetadataFile, EachFailingStepHasItsMessageAndLeavesNoTemporaryFile) {
    struct Case {
        const char* call;
        ErrorKind kind;
        bool present;  // an identical file is already there
        const char* message;
    };
    const Case cases[] = {
        {"inspect", ErrorKind::AccessDenied, false, "无法检查 ZT 安装组件，请检查 ZT 所在文件夹的权限。"},
        {"read", ErrorKind::Io, true, "无法读取 ZT 安装组件，请重新安装 ZT。"},
        {"read", ErrorKind::AccessDenied, true, "无法读取 ZT 安装组件，请重新安装 ZT。"},
        {"create", ErrorKind::AccessDenied, false, kNotCreated},
        {"create", ErrorKind::AlreadyExists, false, kNotCreated},
        {"write", ErrorKind::Io, false, kNotWritten},
        {"flush", ErrorKind::Io, false, kNotWritten},
        {"rename", ErrorKind::AccessDenied, false, kNotRenamed},
        {"rename", ErrorKind::Other, false, kNotRenamed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call));
        TempDir dir;
        if (c.present)
            write_text(dir / kFile, kHeld);
        HookedFileSystem files;
        // Only the named call fails, each time it is made.
        files.hook = [&](const std::string& call, const Path&) {
            return call == c.call ? std::optional<ErrorKind>(c.kind) : std::nullopt;
        };
        EXPECT_EQ(outcome(place_metadata_file(files, dir.path(), kHeld)), c.message);
        EXPECT_EQ(entries(dir.path()), c.present ? std::vector<std::string>{kFile} : std::vector<std::string>{});
    }
}

// Just before our rename the hook writes the winner's bytes under the final name, so
// rename_no_replace finds it taken; the file is then inspected a second time and compared, giving
// success for the same bytes and a mismatch for different ones, and the winner's file stays.
TEST(PlaceMetadataFile, ExaminesTheWinnersFileAfterLosingTheRace) {
    struct Case {
        std::string winners;
        const char* message;
    };
    const Case cases[] = {
        {kHeld, ""},
        // Another version of the program won: its file is not ours.
        {kHeld.substr(0, kHeld.size() - 1) + "X", kMismatch},
    };
    for (const auto& c : cases) {
        TempDir dir;
        HookedFileSystem files;
        int inspections = 0;
        files.hook = [&](const std::string& call, const Path& path) -> std::optional<ErrorKind> {
            if (call == "inspect")
                ++inspections;
            // The other copy renames its file into place just before ours.
            if (call == "rename" && !std::filesystem::exists(path))
                write_text(path, c.winners);
            return std::nullopt;
        };
        EXPECT_EQ(outcome(place_metadata_file(files, dir.path(), kHeld)), c.message);
        EXPECT_EQ(inspections, 2);
        EXPECT_EQ(read_text(dir / kFile), c.winners);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kFile});
    }
}

// Every rename claims the name is taken while nothing is ever there: retries make more than one
// temporary file, then give up with the rename message, and no temporary file is left behind.
TEST(PlaceMetadataFile, GivesUpWhenTheNameIsTakenOverAndOverYetNeverThere) {
    TempDir dir;
    HookedFileSystem files;
    files.hook = [](const std::string& call, const Path&) {
        return call == "rename" ? std::optional<ErrorKind>(ErrorKind::AlreadyExists) : std::nullopt;
    };
    EXPECT_EQ(outcome(place_metadata_file(files, dir.path(), kHeld)), kNotRenamed);
    EXPECT_GT(files.created.size(), 1u);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
}

// --- other processes ---

Path write_held(const TempDir& dir, const std::string& name, const std::string& bytes) {
    write_text(dir / name, bytes);
    return dir / name;
}

// Two runs of the helper program race to place their own held bytes in one exe folder, each
// started from its own thread and both given the shared meet folder.
TEST(PlaceMetadataFile, TwoProcessesPlacingItAtOnceBothSucceedWithOneFile) {
    struct Case {
        std::string first;
        std::string second;
    };
    const std::string other_version = kHeld.substr(0, kHeld.size() - 1) + "X";
    const Case cases[] = {{kHeld, kHeld}, {kHeld, other_version}};
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir / "exe");
        std::filesystem::create_directory(dir / "meet");
        const Path first = write_held(dir, "first", c.first), second = write_held(dir, "second", c.second);
        testing::ProgramRun runs[2];
        std::thread racers[2];
        const Path held[2] = {first, second};
        for (int i = 0; i < 2; ++i)
            racers[i] = std::thread([&, i] {
                runs[i] = testing::run_program({ZT_PLACE_METADATA_HELPER, (dir / "exe").string(), held[i].string(),
                                                (dir / "meet").string(), "racer" + std::to_string(i)});
            });
        for (auto& racer : racers)
            racer.join();

        std::vector<std::string> outputs;
        for (const auto& run : runs) {
            EXPECT_EQ(run.exit_code, 0) << run.err;
            outputs.push_back(run.out);
        }
        // Sorted, since which process wins is not fixed.
        std::sort(outputs.begin(), outputs.end());
        const std::string placed = read_text(dir / "exe" / kFile);
        // Same bytes: both succeed, the loser having inspected a second time. Different bytes: the
        // loser reports a mismatch after two inspections, and the file holds whichever copy won.
        if (c.first == c.second) {
            // The loser looked twice: before its rename and at the winner's file.
            EXPECT_EQ(outputs, (std::vector<std::string>{"ok\ninspections 1\n", "ok\ninspections 2\n"}));
            EXPECT_EQ(placed, kHeld);
        } else {
            EXPECT_EQ(outputs, (std::vector<std::string>{std::string(kMismatch) + "\ninspections 2\n",
                                                         "ok\ninspections 1\n"}));
            EXPECT_TRUE(placed == c.first || placed == c.second);
        }
        // Whatever the outcome, no temporary file remains.
        EXPECT_EQ(entries(dir / "exe"), std::vector<std::string>{kFile});
    }
}

// Root writes into any folder whatever its mode, so the folder is made
// read-only for real: a read-only tmpfs mounted over it in a private user and
// mount namespace, where the helper runs. Without user namespaces an ordinary
// user's folder without write permission does the same.
TEST(PlaceMetadataFile, AFolderNobodyMayWriteAsksForAWritableOne) {
    TempDir dir;
    std::filesystem::create_directory(dir / "exe");
    const Path held = write_held(dir, "held", kHeld);
    // Succeeds only where an unprivileged user and mount namespace can be made.
    auto probe = testing::run_program({"unshare", "-rm", "true"});
    if (probe.exit_code == 0) {
        // Inside the namespace a read-only tmpfs is mounted over the exe folder and the shell is
        // replaced by the helper, given that folder and the held file; it reports the
        // cannot-create message after one inspection.
        auto run = testing::run_program({"unshare", "-rm", "sh", "-c",
                                         "mount -t tmpfs -o ro tmpfs \"$1\" && exec \"$2\" \"$1\" \"$3\"", "sh",
                                         (dir / "exe").string(), ZT_PLACE_METADATA_HELPER, held.string()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, std::string(kNotCreated) + "\ninspections 1\n");
    } else if (::geteuid() != 0) {
        // Read and search for the owner but no write, so creating the temporary file is refused.
        std::filesystem::permissions(dir / "exe", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        platform::PosixFileSystem files;
        EXPECT_EQ(outcome(place_metadata_file(files, dir / "exe", kHeld)), kNotCreated);
    } else {
        GTEST_SKIP() << "running as root without user namespaces: no way to make a folder read-only here";
    }
    // The folder stays empty on whichever path was taken.
    EXPECT_EQ(entries(dir / "exe"), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt::installer
