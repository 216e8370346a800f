// Places the metadata file from a process of its own, for the tests that need
// a second process racing for the same name, or a process inside a private
// mount namespace.
//   place_metadata_helper FOLDER HELD_FILE [RENDEZVOUS_FOLDER NAME]
// With a rendezvous, each helper waits after creating its temporary file until
// two helpers have got that far, so both have seen the name free and one of
// them is sure to lose the race. Prints the outcome ("ok" or the message) and
// how many times the target was examined.
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "installer/metadata_file.hpp"
#include "platform/linux/files_linux.hpp"

namespace {

using namespace zt::platform;

class RendezvousFileSystem final : public FileSystem {
public:
    RendezvousFileSystem(std::optional<Path> rendezvous, std::string name)
        : m_rendezvous(std::move(rendezvous)), m_name(std::move(name)) {}
    int inspections = 0;

    Outcome<std::optional<EntryInfo>> inspect(const Path& path) override {
        ++inspections;
        return m_real.inspect(path);
    }
    Outcome<std::string> read_file(const Path& path, std::uint64_t max) override { return m_real.read_file(path, max); }
    Outcome<void> create_folders(const Path& path, Privacy privacy) override { return m_real.create_folders(path, privacy); }
    Outcome<std::unique_ptr<NewFile>> create_new_file(const Path& path, Privacy privacy) override {
        auto file = m_real.create_new_file(path, privacy);
        if (file && m_rendezvous && !m_met) {
            m_met = true;
            std::ofstream(*m_rendezvous / m_name) << "here";
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                auto names = m_real.list_folder(*m_rendezvous);
                if (names && names->size() >= 2)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return file;
    }
    Outcome<void> replace(const Path& from, const Path& to) override { return m_real.replace(from, to); }
    Outcome<void> rename_no_replace(const Path& from, const Path& to) override {
        return m_real.rename_no_replace(from, to);
    }
    Outcome<void> remove_file(const Path& path) override { return m_real.remove_file(path); }
    Outcome<void> flush_folder(const Path& folder) override { return m_real.flush_folder(folder); }
    Outcome<std::vector<std::string>> list_folder(const Path& folder) override { return m_real.list_folder(folder); }

private:
    PosixFileSystem m_real;
    std::optional<Path> m_rendezvous;
    std::string m_name;
    bool m_met = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::cerr << "usage: place_metadata_helper FOLDER HELD_FILE [RENDEZVOUS_FOLDER NAME]\n";
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RendezvousFileSystem files(argc == 5 ? std::optional<Path>(argv[3]) : std::nullopt, argc == 5 ? argv[4] : "");
    auto placed = zt::installer::place_metadata_file(files, argv[1], held);
    std::cout << (placed ? std::string("ok") : placed.error().text) << "\n"
              << "inspections " << files.inspections << "\n";
    return 0;
}
