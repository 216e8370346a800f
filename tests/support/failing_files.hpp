// A FileSystem that hands every call to a real one and fails the one call a
// test chooses: the N-th call of one operation, or the N-th call that changes
// the disk, whatever it is. It records every call, so a test can step through
// the failures of a whole write one after another and see what was touched.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.hpp"

namespace zt::testing {

enum class FileOp {
    Inspect,
    ReadFile,
    CreateFolders,
    CreateNewFile,
    WriteAll,     // NewFile::write_all
    FlushToDisk,  // NewFile::flush_to_disk
    Replace,
    RenameNoReplace,
    RemoveFile,
    FlushFolder,
    ListFolder,
};

// Calls that change the disk, or make a change durable (flush_folder counts:
// its failure is a path a writer must handle too).
constexpr bool is_mutating(FileOp op) {
    switch (op) {
    case FileOp::Inspect:
    case FileOp::ReadFile:
    case FileOp::ListFolder: return false;
    default: return true;
    }
}

class FailingFileSystem final : public platform::FileSystem {
public:
    struct Call {
        FileOp op;
        platform::Path path;  // for write_all and flush_to_disk, the new file's path
        bool failed;
    };

    explicit FailingFileSystem(platform::FileSystem& inner) : m_inner(inner) {}

    // Fails the `nth` call of `op` (counting from 1, from the last reset) with
    // an error of `kind`; with `and_later`, every call of `op` after it too.
    void fail_call(FileOp op, int nth, platform::ErrorKind kind = platform::ErrorKind::Io, bool and_later = false) {
        m_rule = Rule{op, nth, kind, and_later};
    }
    // Fails the `nth` mutating call, whichever operation it is.
    void fail_mutating_call(int nth, platform::ErrorKind kind = platform::ErrorKind::Io) {
        m_rule = Rule{std::nullopt, nth, kind, false};
    }
    // No failure any more; counts and the record start again.
    void reset() {
        m_rule.reset();
        m_calls.clear();
    }

    int calls(FileOp op) const {
        int n = 0;
        for (const Call& call : m_calls)
            n += call.op == op;
        return n;
    }
    int mutating_calls() const {
        int n = 0;
        for (const Call& call : m_calls)
            n += is_mutating(call.op);
        return n;
    }
    // Whether the chosen failure has happened (a loop over N stops when it has not).
    bool injected() const {
        for (const Call& call : m_calls)
            if (call.failed)
                return true;
        return false;
    }
    const std::vector<Call>& history() const { return m_calls; }
    std::vector<platform::Path> paths_of(FileOp op) const {
        std::vector<platform::Path> paths;
        for (const Call& call : m_calls)
            if (call.op == op)
                paths.push_back(call.path);
        return paths;
    }

    platform::Outcome<std::optional<platform::EntryInfo>> inspect(const platform::Path& path) override {
        if (auto failure = enter(FileOp::Inspect, path))
            return *failure;
        return m_inner.inspect(path);
    }
    platform::Outcome<std::string> read_file(const platform::Path& path, std::uint64_t max_bytes) override {
        if (auto failure = enter(FileOp::ReadFile, path))
            return *failure;
        return m_inner.read_file(path, max_bytes);
    }
    platform::Outcome<void> create_folders(const platform::Path& path, platform::Privacy privacy) override {
        if (auto failure = enter(FileOp::CreateFolders, path))
            return *failure;
        return m_inner.create_folders(path, privacy);
    }
    platform::Outcome<std::unique_ptr<platform::NewFile>> create_new_file(const platform::Path& path,
                                                                          platform::Privacy privacy) override {
        if (auto failure = enter(FileOp::CreateNewFile, path))
            return *failure;
        auto file = m_inner.create_new_file(path, privacy);
        if (!file)
            return unexpected(std::move(file).error());
        return std::unique_ptr<platform::NewFile>(std::make_unique<File>(*this, std::move(*file), path));
    }
    platform::Outcome<void> replace(const platform::Path& from, const platform::Path& to) override {
        if (auto failure = enter(FileOp::Replace, to))
            return *failure;
        return m_inner.replace(from, to);
    }
    platform::Outcome<void> rename_no_replace(const platform::Path& from, const platform::Path& to) override {
        if (auto failure = enter(FileOp::RenameNoReplace, to))
            return *failure;
        return m_inner.rename_no_replace(from, to);
    }
    platform::Outcome<void> remove_file(const platform::Path& path) override {
        if (auto failure = enter(FileOp::RemoveFile, path))
            return *failure;
        return m_inner.remove_file(path);
    }
    platform::Outcome<void> flush_folder(const platform::Path& folder) override {
        if (auto failure = enter(FileOp::FlushFolder, folder))
            return *failure;
        return m_inner.flush_folder(folder);
    }
    platform::Outcome<std::vector<std::string>> list_folder(const platform::Path& folder) override {
        if (auto failure = enter(FileOp::ListFolder, folder))
            return *failure;
        return m_inner.list_folder(folder);
    }

private:
    struct Rule {
        std::optional<FileOp> op;  // no value: any mutating call
        int nth;
        platform::ErrorKind kind;
        bool and_later;
    };

    class File final : public platform::NewFile {
    public:
        File(FailingFileSystem& owner, std::unique_ptr<platform::NewFile> inner, platform::Path path)
            : m_owner(owner), m_inner(std::move(inner)), m_path(std::move(path)) {}
        platform::Outcome<void> write_all(std::string_view bytes) override {
            if (auto failure = m_owner.enter(FileOp::WriteAll, m_path))
                return *failure;
            return m_inner->write_all(bytes);
        }
        platform::Outcome<void> flush_to_disk() override {
            if (auto failure = m_owner.enter(FileOp::FlushToDisk, m_path))
                return *failure;
            return m_inner->flush_to_disk();
        }

    private:
        FailingFileSystem& m_owner;
        std::unique_ptr<platform::NewFile> m_inner;
        platform::Path m_path;
    };

    // Records the call and answers the injected error when the rule picks it.
    std::optional<Unexpected<platform::Error>> enter(FileOp op, const platform::Path& path) {
        bool fails = false;
        if (m_rule) {
            if (m_rule->op) {
                const int nth = calls(op) + 1;
                fails = op == *m_rule->op && (nth == m_rule->nth || (m_rule->and_later && nth > m_rule->nth));
            } else {
                fails = is_mutating(op) && mutating_calls() + 1 == m_rule->nth;
            }
        }
        m_calls.push_back(Call{op, path, fails});
        if (!fails)
            return std::nullopt;
        return platform::platform_error(m_rule->kind, 0, "injected failure");
    }

    platform::FileSystem& m_inner;
    std::optional<Rule> m_rule;
    std::vector<Call> m_calls;
};

}  // namespace zt::testing
