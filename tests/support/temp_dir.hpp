// A temporary folder that is removed when the test ends, pass or fail.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zt::testing {

// Owns one freshly made, uniquely named folder under the system temp directory; copying is deleted
// so exactly one object removes it.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
        // std::string handed over through data(); on failure it throws, so a constructed TempDir
        // always has a real folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "zt-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    // Every call takes an error_code, so the destructor never throws, even while a failed test is
    // unwinding.
    ~TempDir() {
        std::error_code ignored;
        // Tests may take write permission away from folders; give it back first.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Only joins the name onto the folder; nothing is created on disk.
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Creates any missing parent folders and truncates, so writing a path twice leaves only the second
// bytes.
inline void write_text(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Reads raw bytes to the end; a file that cannot be opened yields an empty string.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace zt::testing
