// The written form of SavedState, the record of the last completed sync kept in
// the state file. Included by the sync, which reads and writes that file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "relay/policy.hpp"

namespace zt {

// Pretty JSON, two spaces, no trailing newline; the record's members and the
// policy's in their fixed order (key_fingerprint, policy; schema, service_url,
// codex_base_url, default_model, catalog, revision), the catalog's objects
// sorted by name. The same record always gives the same bytes. No value when a
// text of the record is not valid UTF-8.
std::optional<std::string> saved_state_bytes(const SavedState& state);

// Reads a record back: both members required (`key_fingerprint` a string,
// `policy` by the client configuration's wire-format rules), no member twice,
// other top-level members ignored. Not validated. No value when the bytes are
// not such a record; the caller owns the message.
std::optional<SavedState> saved_state_from_bytes(std::string_view bytes);

}  // namespace zt
