// Runs one sync on a given home with the realistic policy and, when asked,
// dies by SIGKILL just before the K-th file-system call that changes the
// disk: nothing after it runs, no destructor, no rollback, as when the
// machine's user kills the program or it crashes. A chosen write dies halfway
// through its bytes, leaving a torn temporary file. The crash test drives it.
//
// usage: sync_crash_helper <home> <a|b> <K>
//   a|b  which of the two test keys to sync (keys never travel in arguments)
//   K    the mutating call to die at, counting from 1; 0 never dies
// Prints "calls N" (the mutating calls made) and then "ok" or the sync's
// message, and exits 0 after a sync that ended, 2 on a usage error.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/clock_linux.hpp"
#include "platform/linux/files_linux.hpp"
#include "sync/config_paths.hpp"
#include "sync/config_sync.hpp"
#include "sync_fixture.hpp"

namespace {

using namespace zt;

class CrashingFileSystem final : public platform::FileSystem {
public:
    CrashingFileSystem(platform::FileSystem& inner, long crash_at) : m_inner(inner), m_crash_at(crash_at) {}

    long mutating_calls() const { return m_count; }

    platform::Outcome<std::optional<platform::EntryInfo>> inspect(const platform::Path& path) override {
        return m_inner.inspect(path);
    }
    platform::Outcome<std::string> read_file(const platform::Path& path, std::uint64_t max_bytes) override {
        return m_inner.read_file(path, max_bytes);
    }
    platform::Outcome<std::vector<std::string>> list_folder(const platform::Path& folder) override {
        return m_inner.list_folder(folder);
    }
    platform::Outcome<void> create_folders(const platform::Path& path, platform::Privacy privacy) override {
        die_if_chosen();
        return m_inner.create_folders(path, privacy);
    }
    platform::Outcome<std::unique_ptr<platform::NewFile>> create_new_file(const platform::Path& path,
                                                                          platform::Privacy privacy) override {
        die_if_chosen();
        auto file = m_inner.create_new_file(path, privacy);
        if (!file)
            return unexpected(std::move(file).error());
        return std::unique_ptr<platform::NewFile>(std::make_unique<File>(*this, std::move(*file)));
    }
    platform::Outcome<void> replace(const platform::Path& from, const platform::Path& to) override {
        die_if_chosen();
        return m_inner.replace(from, to);
    }
    platform::Outcome<void> rename_no_replace(const platform::Path& from, const platform::Path& to) override {
        die_if_chosen();
        return m_inner.rename_no_replace(from, to);
    }
    platform::Outcome<void> remove_file(const platform::Path& path) override {
        die_if_chosen();
        return m_inner.remove_file(path);
    }
    platform::Outcome<void> flush_folder(const platform::Path& folder) override {
        die_if_chosen();
        return m_inner.flush_folder(folder);
    }

private:
    class File final : public platform::NewFile {
    public:
        File(CrashingFileSystem& owner, std::unique_ptr<platform::NewFile> inner)
            : m_owner(owner), m_inner(std::move(inner)) {}
        platform::Outcome<void> write_all(std::string_view bytes) override {
            if (m_owner.chosen_next()) {
                (void)m_inner->write_all(bytes.substr(0, bytes.size() / 2));
                die();
            }
            return m_inner->write_all(bytes);
        }
        platform::Outcome<void> flush_to_disk() override {
            m_owner.die_if_chosen();
            return m_inner->flush_to_disk();
        }

    private:
        CrashingFileSystem& m_owner;
        std::unique_ptr<platform::NewFile> m_inner;
    };

    [[noreturn]] static void die() {
        std::raise(SIGKILL);
        std::abort();  // not reached: SIGKILL cannot be caught
    }
    // Counts one mutating call; true when it is the one to die at.
    bool chosen_next() { return ++m_count == m_crash_at; }
    void die_if_chosen() {
        if (chosen_next())
            die();
    }

    platform::FileSystem& m_inner;
    long m_crash_at;
    long m_count = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[2]) != "a" && std::string(argv[2]) != "b")) {
        std::fprintf(stderr, "usage: sync_crash_helper <home> <a|b> <K>\n");
        return 2;
    }
    const platform::Path home = argv[1];
    const char* key = std::string(argv[2]) == "a" ? zt::testing::kKeyA : zt::testing::kKeyB;
    platform::PosixFileSystem disk;
    CrashingFileSystem files(disk, std::strtol(argv[3], nullptr, 10));
    platform::SystemClock clock;
    const auto paths = sync::config_paths(home, home / ".codex");
    auto result = sync::sync_configuration(sync::SyncServices{files, clock, zt::testing::kService}, home,
                                           paths.codex_folder, key, zt::testing::realistic_policy());
    std::printf("calls %ld\n%s\n", files.mutating_calls(), result ? "ok" : result.error().text.c_str());
    return 0;
}
