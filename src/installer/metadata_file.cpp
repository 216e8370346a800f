#include "installer/metadata_file.hpp"

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "installer/installer_messages.hpp"

namespace zt::installer {
namespace {

using platform::EntryKind;
using platform::ErrorKind;

// Another program that keeps creating and deleting the target could send the
// loop round forever, with the launch holding the operation gate; after this
// many lost races we give up with the rename message. Real races are lost once.
constexpr int kMostRounds = 64;

std::string temporary_name() {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t seed = 0;
    try {
        std::random_device device;
        seed = (std::uint64_t{device()} << 32) ^ device();
    } catch (...) {
        // No entropy source: the name only has to differ from a racing copy's,
        // and the exclusive creation refuses a clash anyway.
        seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               reinterpret_cast<std::uintptr_t>(&seed);
    }
    std::mt19937_64 engine(seed);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i)
        name += kAlphabet[pick(engine)];
    return name;
}

enum class Existing { Absent, Matches };

// Steps 2 to 5: what is at the target now. A message when it is there but not ours.
Result<Existing> examine(platform::FileSystem& files, const platform::Path& target, std::string_view held) {
    auto inspected = files.inspect(target);
    if (!inspected)
        return fail(msg::kMetadataUninspectable);
    if (!inspected->has_value())
        return Existing::Absent;
    const platform::EntryInfo& entry = **inspected;
    if (entry.kind != EntryKind::File || entry.size != held.size())
        return fail(msg::kMetadataMismatch);
    auto bytes = files.read_file(target, held.size());
    if (!bytes) {
        // It grew between the look and the read: another length all the same.
        if (bytes.error().kind == ErrorKind::TooLarge)
            return fail(msg::kMetadataMismatch);
        return fail(msg::kMetadataUnreadable);
    }
    if (*bytes != held)
        return fail(msg::kMetadataMismatch);
    return Existing::Matches;
}

}  // namespace

Result<void> place_metadata_file(platform::FileSystem& files, const platform::Path& folder, std::string_view held) {
    const platform::Path target = folder / kMetadataFileName;
    for (int round = 0; round < kMostRounds; ++round) {
        ASSIGN_OR_RETURN(Existing existing, examine(files, target, held));
        if (existing == Existing::Matches)
            return {};

        const platform::Path temporary = folder / temporary_name();
        auto created = files.create_new_file(temporary, platform::Privacy::Inherit);
        if (!created)
            return fail(msg::kMetadataNotCreated);
        {
            std::unique_ptr<platform::NewFile> file = std::move(*created);
            if (!file->write_all(held) || !file->flush_to_disk()) {
                file.reset();  // closed before the delete, which Windows needs
                (void)files.remove_file(temporary);
                return fail(msg::kMetadataNotWritten);
            }
        }
        auto renamed = files.rename_no_replace(temporary, target);
        if (renamed)
            return {};
        (void)files.remove_file(temporary);
        if (renamed.error().kind != ErrorKind::AlreadyExists)
            return fail(msg::kMetadataNotRenamed);
        // Another copy of the program placed it meanwhile: examine theirs.
    }
    return fail(msg::kMetadataNotRenamed);
}

}  // namespace zt::installer
