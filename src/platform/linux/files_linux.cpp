/*
 * Implements the file primitives with POSIX calls on raw descriptors. kind_of folds errno values
 * into portable error kinds, from_errno attaches the failing call and path as debug detail, and
 * interruptible calls are repeated through retry_eintr. A file made by create_new_file comes back
 * as a PosixNewFile that owns the descriptor and closes it when destroyed, so callers write, flush
 * and drop it before renaming it into place.
 */
#include "platform/linux/files_linux.hpp"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zt::platform {
namespace {

// ENOTEMPTY maps to AlreadyExists because rename onto a non-empty folder fails with it; ETXTBSY
// and EBUSY count as access denied.
ErrorKind kind_of(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR: return ErrorKind::NotFound;
    case EEXIST:
    case ENOTEMPTY: return ErrorKind::AlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY: return ErrorKind::AccessDenied;
    case EIO:
    case ENOSPC:
    case EDQUOT: return ErrorKind::Io;
    default: return ErrorKind::Other;
    }
}

Unexpected<Error> from_errno(std::string_view what, const Path& path) {
    // Reads errno first, before building the detail string can change it.
    int code = errno;
    return platform_error(kind_of(code), code, std::string(what) + " " + path.string());
}

// Retries a call that a signal interrupted; the rest of the program never
// installs handlers, but a debugger or a terminal can still deliver signals.
template <class F>
auto retry_eintr(F call) {
    // The result has the call's own type, ssize_t for read and write, int for open and fsync; only
    // -1 together with EINTR repeats the call.
    decltype(call()) r;
    do {
        r = call();
    } while (r == -1 && errno == EINTR);
    return r;
}

class PosixNewFile final : public NewFile {
public:
    PosixNewFile(int fd, Path path) : m_fd(fd), m_path(std::move(path)) {}
    ~PosixNewFile() override { ::close(m_fd); }

    Outcome<void> write_all(std::string_view bytes) override {
        while (!bytes.empty()) {
            ssize_t n = retry_eintr([&] { return ::write(m_fd, bytes.data(), bytes.size()); });
            if (n < 0)
                return from_errno("write", m_path);
            // A short write moves past the bytes written and loops until every byte is out.
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

    Outcome<void> flush_to_disk() override {
        if (retry_eintr([&] { return ::fsync(m_fd); }) != 0)
            return from_errno("fsync", m_path);
        return {};
    }

private:
    int m_fd;
    Path m_path;
};

}  // namespace

Outcome<std::optional<EntryInfo>> PosixFileSystem::inspect(const Path& path) {
    struct stat st{};
    // lstat describes a link itself; ENOENT or ENOTDIR means nothing is there and answers no value
    // rather than an error.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::optional<EntryInfo>{};
        return from_errno("lstat", path);
    }
    EntryInfo info;
    if (S_ISLNK(st.st_mode))
        info.kind = EntryKind::Link;
    else if (S_ISDIR(st.st_mode))
        info.kind = EntryKind::Folder;
    else if (S_ISREG(st.st_mode))
        info.kind = EntryKind::File;
    else
        info.kind = EntryKind::Other;
    // For a link, st_size is the length of the path it holds, not the size of the file it points
    // to.
    info.size = static_cast<std::uint64_t>(st.st_size);
    return std::optional<EntryInfo>{info};
}

Outcome<std::string> PosixFileSystem::read_file(const Path& path, std::uint64_t max_bytes) {
    // O_NOFOLLOW: a link that appeared after the caller inspected the path is refused, not followed.
    int fd = retry_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); });
    if (fd < 0)
        return from_errno("open", path);
    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = retry_eintr([&] { return ::read(fd, buffer, sizeof buffer); });
        if (n < 0) {
            auto failure = from_errno("read", path);
            ::close(fd);
            return failure;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        // The limit is checked after each chunk, so up to 64 KiB past max_bytes can be read before
        // TooLarge; a file of exactly max_bytes passes.
        if (out.size() > max_bytes) {
            ::close(fd);
            return platform_error(ErrorKind::TooLarge, 0, path.string());
        }
    }
    ::close(fd);
    return out;
}

Outcome<void> PosixFileSystem::create_folders(const Path& path, Privacy privacy) {
    mode_t mode = privacy == Privacy::OwnerOnly ? 0700 : 0777;
    Path current;
    // Walks the path one component at a time; for an absolute path the first step is the root,
    // whose mkdir fails with EEXIST and then passes the folder check.
    for (const auto& part : path) {
        current /= part;
        if (::mkdir(current.c_str(), mode) == 0)
            continue;
        if (errno != EEXIST)
            return from_errno("mkdir", current);
        struct stat st{};
        // stat follows links, so a link to a folder counts as an existing folder; anything else
        // already there answers AlreadyExists.
        if (::stat(current.c_str(), &st) != 0)
            return from_errno("stat", current);
        if (!S_ISDIR(st.st_mode))
            return platform_error(ErrorKind::AlreadyExists, EEXIST, "not a folder: " + current.string());
    }
    return {};
}

Outcome<std::unique_ptr<NewFile>> PosixFileSystem::create_new_file(const Path& path, Privacy privacy) {
    mode_t mode = privacy == Privacy::OwnerOnly ? 0600 : 0666;
    int fd = retry_eintr(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode); });
    if (fd < 0)
        return from_errno("create", path);
    return std::unique_ptr<NewFile>(std::make_unique<PosixNewFile>(fd, path));
}

Outcome<void> PosixFileSystem::replace(const Path& from, const Path& to) {
    // The user chose who may read their existing file; a rewrite must not widen
    // or narrow that, so the new file takes the old one's permission bits.
    struct stat st{};
    // Permissions are copied only from an existing regular file, never from a link or its target.
    if (::lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(from.c_str(), st.st_mode & 07777);
    if (::rename(from.c_str(), to.c_str()) != 0)
        return from_errno("rename", to);
    return {};
}

Outcome<void> PosixFileSystem::rename_no_replace(const Path& from, const Path& to) {
    // renameat2(RENAME_NOREPLACE) is not on every file system; a hard link
    // fails with EEXIST just the same and is atomic everywhere POSIX is.
    if (::link(from.c_str(), to.c_str()) != 0)
        return from_errno("link", to);
    ::unlink(from.c_str());
    // The link made both names refer to one file, and the unlink above leaves only to.
    return {};
}

Outcome<void> PosixFileSystem::remove_file(const Path& path) {
    if (::unlink(path.c_str()) != 0)
        return from_errno("unlink", path);
    return {};
}

Outcome<void> PosixFileSystem::flush_folder(const Path& folder) {
    // O_DIRECTORY makes the open fail when the path is not a folder.
    int fd = retry_eintr([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return from_errno("open folder", folder);
    int rc = retry_eintr([&] { return ::fsync(fd); });
    // errno is saved before close can change it, then restored for from_errno.
    int code = errno;
    ::close(fd);
    if (rc != 0) {
        errno = code;
        return from_errno("fsync folder", folder);
    }
    return {};
}

Outcome<std::vector<std::string>> PosixFileSystem::list_folder(const Path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return from_errno("opendir", folder);
    std::vector<std::string> names;
    // readdir returns null both at the end and on error; only a nonzero errno, cleared beforehand,
    // tells the two apart.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    int code = errno;
    ::closedir(dir);
    if (code != 0) {
        errno = code;
        return from_errno("readdir", folder);
    }
    return names;
}

}  // namespace zt::platform
