// The guarded configuration files on real temporary folders, and every step of
// a replacement failed in turn through a failing file system.
#include "sync/guarded_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/files_linux.hpp"
#include "support/failing_files.hpp"
#include "support/temp_dir.hpp"

namespace zt::sync {
namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;
using platform::Path;
using platform::PosixFileSystem;
using platform::Privacy;
using testing::FailingFileSystem;
using testing::FileOp;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

template <class T>
std::string message_of(const Result<T>& result) {
    return result ? std::string("(ok)") : result.error().text;
}

// Reads the permission bits of the entry itself, since lstat does not follow a link, and masks
// with 07777 to drop the file-type bits so the result compares directly against values such as
// 0600 or 0700.
mode_t mode_of(const Path& path) {
    struct stat st{};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Names in a folder that a replacement may have left behind.
std::vector<std::string> temporary_files_in(const Path& folder) {
    // Only names starting with ".tmp" are collected, the same prefix the fresh-name test checks
    // for; directory_iterator throws if the folder does not exist, so callers pass folders known
    // to be present.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".tmp"))
            names.push_back(entry.path().filename().string());
    return names;
}

// --- the path rule -----------------------------------------------------------

TEST(CheckConfigPath, RefusesRelativePathsBeforeTouchingAnything) {
    // The failing wrapper records every call it forwards to the real file system, which lets the
    // test prove afterwards that no file operation ran at all.
    PosixFileSystem real;
    FailingFileSystem files(real);
    // The empty string, drive-letter forms and "~" are all refused on this POSIX run, and "~" is
    // not expanded by any of the three entry points.
    for (const char* path : {"relative/config.toml", "", "C:config.toml", R"(C:\Users\u\config.toml)", "~/.codex"}) {
        EXPECT_EQ(message_of(check_config_path(files, path)), "配置目录必须是绝对路径。") << path;
        EXPECT_EQ(message_of(read_existing_file(files, path)), "配置目录必须是绝对路径。") << path;
        EXPECT_EQ(message_of(replace_file_atomically(files, path, "x")), "配置目录必须是绝对路径。") << path;
    }
    // An empty history means the absolute-path check runs before any inspection in
    // check_config_path, read_existing_file and replace_file_atomically alike.
    EXPECT_TRUE(files.history().empty());
}

TEST(CheckConfigPath, EntriesYetToBeCreatedAreFine) {
    TempDir dir;
    PosixFileSystem files;
    // Folders and files that do not exist yet pass, so the rule only refuses entries it actually
    // finds on the way up.
    EXPECT_TRUE(check_config_path(files, dir / "missing/deeper/config.toml"));
    EXPECT_TRUE(check_config_path(files, dir.path()));
    // The root itself passes, so the upward walk ends at "/" without needing a parent.
    EXPECT_TRUE(check_config_path(files, "/"));
    write_text(dir / "present/config.toml", "x");
    EXPECT_TRUE(check_config_path(files, dir / "present/config.toml"));
}

TEST(CheckConfigPath, ALinkAnywhereOnThePathIsRefusedEvenToAnOrdinaryFolder) {
    TempDir dir;
    PosixFileSystem files;
    write_text(dir / "real-home/.codex/config.toml", "model = \"x\"\n");
    fs::create_directory_symlink(dir / "real-home", dir / "home");                   // the home folder itself
    fs::create_directory_symlink(dir / "real-home/.codex", dir / "real-home/.linked");  // a folder below it
    fs::create_symlink(dir / "real-home/.codex/config.toml", dir / "real-home/.codex/linked.toml");  // the file
    fs::create_symlink(dir / "nowhere", dir / "real-home/.codex/dangling.toml");

    // Each path meets a link at a different place: the first folder, a middle folder, the final
    // file, or a dangling link. Paths that continue below a link still fail even when the rest of
    // them does not exist.
    const Path through_links[] = {
        dir / "home/.codex/config.toml",
        dir / "home",
        dir / "home/.codex/not-yet.toml",
        dir / "real-home/.linked/config.toml",
        dir / "real-home/.linked/missing/config.toml",
        dir / "real-home/.codex/linked.toml",
        dir / "real-home/.codex/dangling.toml",
    };
    // Reading and replacing give the same message as the bare check, so both apply the path rule
    // before doing anything else.
    for (const Path& path : through_links) {
        EXPECT_EQ(message_of(check_config_path(files, path)), "配置路径包含链接，请使用普通本地目录。") << path;
        EXPECT_EQ(message_of(read_existing_file(files, path)), "配置路径包含链接，请使用普通本地目录。") << path;
        EXPECT_EQ(message_of(replace_file_atomically(files, path, "new")), "配置路径包含链接，请使用普通本地目录。")
            << path;
    }
    // The real file keeps its content, writing through the dangling link never created its target,
    // and no temporary file is left beside the real file.
    EXPECT_EQ(read_text(dir / "real-home/.codex/config.toml"), "model = \"x\"\n");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_TRUE(temporary_files_in(dir / "real-home/.codex").empty());
}

TEST(CheckConfigPath, AnEntryThatCannotBeInspectedIsReported) {
    TempDir dir;
    PosixFileSystem real;
    FailingFileSystem files(real);
    const Path path = dir / "config.toml";
    ASSERT_TRUE(check_config_path(files, path));
    // The successful run counts one Inspect per entry from the file up to the root; the loop then
    // fails each position in that walk in turn.
    const int walked = files.calls(FileOp::Inspect);
    // Every entry from the file up to the root is looked at; fail each in turn.
    for (int nth = 1; nth <= walked; ++nth) {
        files.reset();
        files.fail_call(FileOp::Inspect, nth, ErrorKind::AccessDenied);
        // A failure at any depth gives the same message, even for an ancestor far above the
        // temporary folder.
        EXPECT_EQ(message_of(check_config_path(files, path)), "无法检查配置目录权限。") << nth;
    }
    // The walk does not stop at the first folder that exists: the last entry inspected is the root
    // itself.
    EXPECT_EQ(files.paths_of(FileOp::Inspect).back(), Path("/"));
}

// --- reading -------------------------------------------------------------------

TEST(ReadExistingFile, AbsentWholeOrRefused) {
    TempDir dir;
    PosixFileSystem files;
    // An absent file reads as an empty optional rather than an error, even when its folders are
    // missing too.
    EXPECT_FALSE(read_existing_file(files, dir / "absent.json").value().has_value());
    EXPECT_FALSE(read_existing_file(files, dir / "missing/folder/absent.json").value().has_value());

    write_text(dir / "empty.json", "");
    // An empty file is distinct from an absent one: it gives an engaged optional holding an empty
    // string.
    EXPECT_EQ(read_existing_file(files, dir / "empty.json").value(), std::optional<std::string>(""));

    // Content of exactly kMaxConfigFileBytes is accepted, and the distinct last byte shows the
    // whole file came back up to the limit. One byte more is refused with the same message as a
    // folder.
    std::string limit(kMaxConfigFileBytes, 'a');
    limit.back() = 'z';
    write_text(dir / "limit.toml", limit);
    EXPECT_EQ(read_existing_file(files, dir / "limit.toml").value(), std::optional<std::string>(limit));

    write_text(dir / "over.toml", limit + "!");
    EXPECT_EQ(message_of(read_existing_file(files, dir / "over.toml")), "配置文件过大或不是普通文件。");

    // A non-empty folder stands where the file should be, and it is refused as not a regular file.
    fs::create_directories(dir / "folder.toml/inside");
    EXPECT_EQ(message_of(read_existing_file(files, dir / "folder.toml")), "配置文件过大或不是普通文件。");
}

TEST(ReadExistingFile, FailedMetadataOrContentIsUnreadable) {
    TempDir dir;
    PosixFileSystem real;
    FailingFileSystem files(real);
    const Path path = dir / "config.toml";
    write_text(path, "x");
    ASSERT_TRUE(check_config_path(files, path));
    // The Inspect calls made by the path rule are counted first, so the next injection can target
    // the first Inspect that comes after the walk.
    const int walked = files.calls(FileOp::Inspect);

    files.reset();
    files.fail_call(FileOp::Inspect, walked + 1);  // the file's own metadata, after the path rule
    EXPECT_EQ(message_of(read_existing_file(files, path)), "无法读取已有配置。");

    files.reset();
    // A plain read failure gives the same message as a metadata failure. Only a TooLarge read
    // error maps to the size message.
    files.fail_call(FileOp::ReadFile, 1);
    EXPECT_EQ(message_of(read_existing_file(files, path)), "无法读取已有配置。");

    // A file that grew past the limit between the look and the read.
    files.reset();
    files.fail_call(FileOp::ReadFile, 1, ErrorKind::TooLarge);
    EXPECT_EQ(message_of(read_existing_file(files, path)), "配置文件过大或不是普通文件。");
}

TEST(ReadJsonObjectFile, DamagedNotAnObjectOrTheObject) {
    TempDir dir;
    PosixFileSystem files;
    // An absent JSON file reads as an empty object, so callers can merge into it without a special
    // case.
    EXPECT_EQ(read_json_object_file(files, dir / "absent.json").value(), Json::object());

    struct Case {
        std::string text;
        const char* message;
    };
    // Text that is not exactly one well-formed JSON value is reported as damaged. That covers
    // empty or blank text, an unclosed object, trailing text, a second value, a repeated key and
    // the two byte-level cases. Text that parses but is not an object gets the other message.
    const Case cases[] = {
        {"", "已有 JSON 配置损坏，请先修复。"},
        {" \t\r\n", "已有 JSON 配置损坏，请先修复。"},
        {"\xEF\xBB\xBF{}", "已有 JSON 配置损坏，请先修复。"},
        {R"({"a": 1)", "已有 JSON 配置损坏，请先修复。"},
        {R"({"a": 1} x)", "已有 JSON 配置损坏，请先修复。"},
        {R"({"a": 1}{})", "已有 JSON 配置损坏，请先修复。"},
        {R"({"a": 1, "a": 2})", "已有 JSON 配置损坏，请先修复。"},
        {"{\"a\": \"\xFF\"}", "已有 JSON 配置损坏，请先修复。"},
        {"[]", "已有 JSON 配置格式不正确。"},
        {R"(["a"])", "已有 JSON 配置格式不正确。"},
        {R"("text")", "已有 JSON 配置格式不正确。"},
        {"null", "已有 JSON 配置格式不正确。"},
        {"7", "已有 JSON 配置格式不正确。"},
    };
    for (const auto& c : cases) {
        write_text(dir / "settings.json", c.text);
        EXPECT_EQ(message_of(read_json_object_file(files, dir / "settings.json")), c.message) << c.text;
    }

    // Surrounding whitespace, including CR LF, is accepted, and key order plays no part in
    // equality, so this compares equal to an object written a before b.
    write_text(dir / "settings.json", "\r\n {\"b\": [1, {}], \"a\": \"中文\"} \t\r\n");
    EXPECT_EQ(read_json_object_file(files, dir / "settings.json").value(),
              Json::parse(R"({"a": "中文", "b": [1, {}]})"));
}

TEST(JsonFileBytes, AnObjectReadWithKeysBThenAIsWrittenBackAThenB) {
    TempDir dir;
    PosixFileSystem files;
    write_text(dir / "settings.json", R"({"b": {"y": [], "x": {}}, "a": "中文"})");
    const Json object = read_json_object_file(files, dir / "settings.json").value();
    const std::optional<std::string> bytes = json_file_bytes(object);
    ASSERT_TRUE(bytes.has_value());
    // The expected bytes show keys sorted at every level, two-space indentation, empty containers
    // written inline, non-ASCII text kept as is and no trailing newline.
    EXPECT_EQ(*bytes, "{\n  \"a\": \"中文\",\n  \"b\": {\n    \"x\": {},\n    \"y\": []\n  }\n}");
    ASSERT_TRUE(replace_file_atomically(files, dir / "settings.json", *bytes));
    // Reading the bytes back unchanged shows that the replacement stores them verbatim.
    EXPECT_EQ(read_text(dir / "settings.json"), *bytes);
}

// --- replacing -----------------------------------------------------------------

TEST(ReplaceFileAtomically, CreatesMissingFoldersAndPrivateFiles) {
    TempDir dir;
    PosixFileSystem files;
    const Path path = dir / "home/.codex/config.toml";
    // With OwnerOnly, each folder the call creates gets 0700 and the new file gets 0600.
    ASSERT_TRUE(replace_file_atomically(files, path, "model = \"gpt-5\"\n", Privacy::OwnerOnly));
    EXPECT_EQ(read_text(path), "model = \"gpt-5\"\n");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(dir / "home/.codex"), 0700u);
    EXPECT_EQ(mode_of(dir / "home"), 0700u);
    EXPECT_TRUE(temporary_files_in(dir / "home/.codex").empty());

    // Empty content is a valid replacement and leaves an empty file in place.
    ASSERT_TRUE(replace_file_atomically(files, path, "", Privacy::OwnerOnly));
    EXPECT_EQ(read_text(path), "");
}

TEST(ReplaceFileAtomically, AnExistingFileKeepsItsMode) {
    TempDir dir;
    PosixFileSystem files;
    const Path path = dir / "config.toml";
    write_text(path, "old");
    // The existing 0644 wins over OwnerOnly, so a replacement carries the old mode onto the new
    // file instead of tightening it.
    fs::permissions(path, fs::perms(0644));
    ASSERT_TRUE(replace_file_atomically(files, path, "new", Privacy::OwnerOnly));
    EXPECT_EQ(read_text(path), "new");
    EXPECT_EQ(mode_of(path), 0644u);
}

TEST(ReplaceFileAtomically, UsesAFreshTemporaryNameBesideTheTargetThenFlushesTheFolders) {
    TempDir dir;
    PosixFileSystem real;
    FailingFileSystem files(real);
    fs::create_directory(dir / "home");
    const Path path = dir / "home/.cc-switch/backups/state.json";
    ASSERT_TRUE(replace_file_atomically(files, path, "{}"));

    // Exactly one temporary file is made, in the target's own folder, named ".tmp" followed by six
    // letters or digits.
    const std::vector<Path> created = files.paths_of(FileOp::CreateNewFile);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].parent_path(), path.parent_path());
    EXPECT_TRUE(std::regex_match(created[0].filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")))
        << created[0];

    // The rename first, then the target's folder and each folder that gained a
    // new entry: the two created folders' parents.
    std::vector<FileOp> order;
    for (const auto& call : files.history())
        if (call.op == FileOp::Replace || call.op == FileOp::FlushFolder)
            order.push_back(call.op);
    // Replace comes before every folder flush.
    EXPECT_EQ(order.front(), FileOp::Replace);
    // Flushes go from the deepest folder upward. The test directory itself is not flushed, because
    // "home" already existed there and it gained no new entry.
    EXPECT_EQ(files.paths_of(FileOp::FlushFolder),
              (std::vector<Path>{dir / "home/.cc-switch/backups", dir / "home/.cc-switch", dir / "home"}));

    // An existing file's folder alone gained nothing but the new name.
    files.reset();
    ASSERT_TRUE(replace_file_atomically(files, path, "{\"a\": 1}"));
    // On the second run no folders are created, so only the target's folder is flushed.
    EXPECT_EQ(files.paths_of(FileOp::FlushFolder), (std::vector<Path>{dir / "home/.cc-switch/backups"}));
    EXPECT_EQ(read_text(path), "{\"a\": 1}");
}

TEST(ReplaceFileAtomically, StepsAroundATakenTemporaryNameButGivesUpInTheEnd) {
    TempDir dir;
    PosixFileSystem real;
    FailingFileSystem files(real);
    const Path path = dir / "config.toml";
    write_text(path, "old");

    // The first create reports the name as taken. A second, different name is then tried and the
    // replacement succeeds.
    files.fail_call(FileOp::CreateNewFile, 1, ErrorKind::AlreadyExists);
    ASSERT_TRUE(replace_file_atomically(files, path, "new"));
    EXPECT_EQ(read_text(path), "new");
    const std::vector<Path> tried = files.paths_of(FileOp::CreateNewFile);
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_NE(tried[0], tried[1]);

    files.reset();
    // When every create reports a taken name, the retries stop after more than one try with the
    // create message, and the earlier content stays.
    files.fail_call(FileOp::CreateNewFile, 1, ErrorKind::AlreadyExists, /*and_later=*/true);
    EXPECT_EQ(message_of(replace_file_atomically(files, path, "newer")), "无法创建配置暂存文件。");
    EXPECT_GT(files.calls(FileOp::CreateNewFile), 1);
    EXPECT_EQ(read_text(path), "new");
}

TEST(ReplaceFileAtomically, EachFailedStepKeepsTheOldContentAndLeavesNoTemporaryFile) {
    struct Case {
        FileOp op;
        const char* message;
    };
    // Each mutating step is failed once in its own fresh folder. FlushToDisk shares the write
    // message, and every case must keep the old content and remove the temporary file.
    const Case cases[] = {
        {FileOp::CreateFolders, "无法创建配置目录。"},
        {FileOp::CreateNewFile, "无法创建配置暂存文件。"},
        {FileOp::WriteAll, "无法保存配置暂存文件。"},
        {FileOp::FlushToDisk, "无法保存配置暂存文件。"},
        {FileOp::Replace, "无法替换配置文件，请关闭正在使用配置的软件。"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        PosixFileSystem real;
        FailingFileSystem files(real);
        const Path path = dir / "config.toml";
        write_text(path, "old");
        files.fail_call(c.op, 1);
        EXPECT_EQ(message_of(replace_file_atomically(files, path, "new")), c.message);
        // injected() confirms that the planned failure was actually reached, so a case cannot pass
        // by never calling that operation.
        EXPECT_TRUE(files.injected());
        EXPECT_EQ(read_text(path), "old") << c.message;
        EXPECT_TRUE(temporary_files_in(dir.path()).empty()) << c.message;
    }
}

TEST(ReplaceFileAtomically, AFailureAtAnyMutatingStepLeavesOldOrNewContentNeverAnythingElse) {
    TempDir dir;
    PosixFileSystem real;
    FailingFileSystem files(real);
    const Path path = dir / "sub/config.toml";
    // nth steps through each mutating call in order. Once nth passes the last call nothing is
    // injected, the replacement succeeds and the loop ends.
    for (int nth = 1;; ++nth) {
        // The file is reset to "old" every round, since a round whose failure falls after the
        // rename leaves "new".
        write_text(path, "old");
        files.reset();
        files.fail_mutating_call(nth);
        const Result<void> result = replace_file_atomically(files, path, "new");
        if (!files.injected()) {
            EXPECT_TRUE(result);
            break;
        }
        // Only the folder flush comes after the rename; its failure cannot undo it.
        const auto failed = std::find_if(files.history().begin(), files.history().end(),
                                         [](const auto& call) { return call.failed; });
        // A failed flush after the rename still makes the replacement report success with the new
        // content. Every earlier failure reports an error and keeps the old content.
        const bool after_rename = failed->op == FileOp::FlushFolder;
        EXPECT_EQ(read_text(path), after_rename ? "new" : "old") << nth;
        EXPECT_EQ(bool(result), after_rename) << nth;
        EXPECT_TRUE(temporary_files_in(dir / "sub").empty()) << nth;
    }
}

TEST(ReplaceFileAtomically, RealFailuresKeepTheOldContent) {
    TempDir dir;
    PosixFileSystem files;

    // A non-empty folder where the file should be: the rename cannot replace it.
    write_text(dir / "target.json/inside", "kept");
    // The rename cannot replace a non-empty folder: the call reports the replace message, and the
    // folder's contents and the temporary folder stay clean.
    EXPECT_EQ(message_of(replace_file_atomically(files, dir / "target.json", "{}")),
              "无法替换配置文件，请关闭正在使用配置的软件。");
    EXPECT_EQ(read_text(dir / "target.json/inside"), "kept");
    EXPECT_TRUE(temporary_files_in(dir.path()).empty());

    // A file where a folder should be.
    write_text(dir / "plain", "kept");
    // A regular file blocks folder creation, and the file is left intact.
    EXPECT_EQ(message_of(replace_file_atomically(files, dir / "plain/config.toml", "x")), "无法创建配置目录。");
    EXPECT_EQ(read_text(dir / "plain"), "kept");

    // No file name to replace.
    EXPECT_EQ(message_of(replace_file_atomically(files, "/", "x")), "无效的配置路径。");
}

TEST(ReplaceFileAtomically, AReadOnlyFolderRefusesTheTemporaryFile) {
    // The superuser ignores the 0555 mode, so the refusal this test expects would not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    TempDir dir;
    PosixFileSystem files;
    write_text(dir / "locked/config.toml", "old");
    // 0555 leaves the folder readable and enterable but not writable, so the temporary file cannot
    // be created there.
    fs::permissions(dir / "locked", fs::perms(0555));
    EXPECT_EQ(message_of(replace_file_atomically(files, dir / "locked/config.toml", "new")), "无法创建配置暂存文件。");
    EXPECT_EQ(read_text(dir / "locked/config.toml"), "old");
    EXPECT_TRUE(temporary_files_in(dir / "locked").empty());
}

}  // namespace
}  // namespace zt::sync
