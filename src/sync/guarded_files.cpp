#include "sync/guarded_files.hpp"

#include <memory>
#include <optional>
#include <string>
#include <random>
#include <utility>

#include "sync/path_rules.hpp"
#include "sync/sync_messages.hpp"

namespace zt::sync {
namespace {

using platform::EntryKind;
using platform::ErrorKind;
using platform::FileSystem;
using platform::Path;

// With 62^6 names, a taken one is a leftover of a crash or plain bad luck; a
// few tries step around those, and sixteen taken in a row mean something else
// is wrong, which more tries would not mend.
constexpr int kTemporaryNameTries = 16;

std::string temporary_name(std::mt19937& generator) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i)
        name += kAlphabet[pick(generator)];
    return name;
}

std::mt19937 seeded_generator() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937(seed);
}

// The path rule, answering also the deepest entry on the path that exists (the
// path itself, or the nearest folder above it), so that a replacement knows
// which folders it is about to create.
Result<Path> check_and_find_existing(FileSystem& files, const Path& path) {
    if (!is_absolute_config_path(path.string(), kNativePathStyle))
        return fail(msg::kConfigPathNotAbsolute);
    std::optional<Path> deepest_existing;
    Path current = path;
    for (;;) {
        auto entry = files.inspect(current);
        if (!entry)
            return fail(msg::kConfigPathUncheckable);
        if (entry->has_value()) {
            if ((*entry)->kind == EntryKind::Link)
                return fail(msg::kConfigPathHasLink);
            if (!deepest_existing)
                deepest_existing = current;
        }
        Path parent = current.parent_path();
        if (parent.empty() || parent == current)
            break;
        current = std::move(parent);
    }
    // Even the root was absent: only a file system that cannot see its own root
    // answers that; treat the root as the place where creation starts.
    return deepest_existing ? *deepest_existing : path.root_path();
}

// Makes the new name, and the names of the folders created for it, survive a
// power cut: the target's folder and every folder that received a new entry.
// A failure is not reported: the rename has already happened, so the file holds
// the new bytes and every reader sees them; saying "failed" would invite the
// caller to believe the old content is still there. What is lost is only the
// promise about a power cut in the next moments, the same promise Windows never
// gives without a write-through flag.
void flush_new_names(FileSystem& files, const Path& target, const Path& deepest_existing) {
    const Path folder = target.parent_path();
    // The deepest existing entry is the target itself, its folder or a folder
    // above it; the folders above that one existed already and did not change.
    const Path last = deepest_existing == target ? folder : deepest_existing;
    for (Path current = folder;; current = current.parent_path()) {
        (void)files.flush_folder(current);
        if (current == last || current == current.parent_path())
            return;
    }
}

// Deletes a temporary file after a failed step. Nothing more can be done if
// that fails too; the step's own message is the one the user needs.
void discard(FileSystem& files, const Path& temporary) { (void)files.remove_file(temporary); }

}  // namespace

bool is_absolute_config_path(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix)
        return path.starts_with('/');
    const PathParts parts = split_path(path, style);
    switch (parts.prefix_kind) {
    case PrefixKind::None: return false;
    case PrefixKind::Disk: return parts.has_root;
    default: return true;
    }
}

Result<void> check_config_path(FileSystem& files, const Path& path) {
    RETURN_IF_ERROR(check_and_find_existing(files, path));
    return {};
}

Result<std::optional<std::string>> read_existing_file(FileSystem& files, const Path& path) {
    RETURN_IF_ERROR(check_config_path(files, path));
    auto entry = files.inspect(path);
    if (!entry)
        return fail(msg::kConfigUnreadable);
    if (!entry->has_value())
        return std::optional<std::string>{};
    if ((*entry)->kind != EntryKind::File || (*entry)->size > kMaxConfigFileBytes)
        return fail(msg::kConfigNotRegularFile);
    auto bytes = files.read_file(path, kMaxConfigFileBytes);
    if (!bytes) {
        // It grew past the limit since we looked: the same answer as if it had been that big.
        if (bytes.error().kind == ErrorKind::TooLarge)
            return fail(msg::kConfigNotRegularFile);
        return fail(msg::kConfigUnreadable);
    }
    return std::optional<std::string>{std::move(*bytes)};
}

Result<Json> read_json_object_file(FileSystem& files, const Path& path) {
    ASSIGN_OR_RETURN(std::optional<std::string> bytes, read_existing_file(files, path));
    if (!bytes)
        return Json::object();
    auto value = parse_strict_json(*bytes);
    if (!value)
        return fail(msg::kJsonConfigDamaged);
    if (!value->is_object())
        return fail(msg::kJsonConfigNotObject);
    return std::move(*value);
}

Result<void> replace_file_atomically(FileSystem& files, const Path& path, std::string_view bytes,
                                     platform::Privacy privacy) {
    ASSIGN_OR_RETURN(const Path deepest_existing, check_and_find_existing(files, path));
    const Path folder = path.parent_path();
    if (folder.empty() || folder == path || !path.has_filename())
        return fail(msg::kConfigPathInvalid);
    if (!files.create_folders(folder, privacy))
        return fail(msg::kConfigFolderNotCreated);

    // The temporary file lives beside the target so that the final step is a
    // rename within one volume: readers see the old file or the whole new one,
    // never half of either. Copying over the target was rejected for that reason.
    std::mt19937 generator = seeded_generator();
    Path temporary;
    std::unique_ptr<platform::NewFile> file;
    for (int attempt = 0; attempt < kTemporaryNameTries && !file; ++attempt) {
        temporary = folder / temporary_name(generator);
        auto created = files.create_new_file(temporary, privacy);
        if (created)
            file = std::move(*created);
        else if (created.error().kind != ErrorKind::AlreadyExists)
            return fail(msg::kConfigTemporaryNotCreated);
    }
    if (!file)
        return fail(msg::kConfigTemporaryNotCreated);

    if (!file->write_all(bytes) || !file->flush_to_disk()) {
        file.reset();
        discard(files, temporary);
        return fail(msg::kConfigTemporaryNotSaved);
    }
    // Closed before the rename: the bytes are on the disk already, and Windows
    // cannot move a file that is still open without delete sharing.
    file.reset();

    if (!files.replace(temporary, path)) {
        discard(files, temporary);
        return fail(msg::kConfigNotReplaced);
    }
    flush_new_names(files, path, deepest_existing);
    return {};
}

std::optional<std::string> json_file_bytes(const Json& value) { return write_pretty_json(value); }

}  // namespace zt::sync
