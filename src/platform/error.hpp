// The small portable error that every platform call answers. The feature that
// knows what the user was doing turns it into its message; no errno text or
// Windows error string ever reaches the user. Included by platform interfaces.
#pragma once

#include <string>

#include "base/result.hpp"

namespace zt::platform {

enum class ErrorKind {
    NotFound,       // the entry, item or program does not exist
    AlreadyExists,  // exclusive creation or a non-replacing rename met an existing entry
    AccessDenied,   // permissions, or a file held open by another program
    Locked,         // the store exists but is locked (a keyring waiting to be unlocked)
    Unavailable,    // the service is not there at all (no Secret Service, no D-Bus)
    TooLarge,       // more data than the caller allowed
    Io,             // reading, writing or flushing failed
    Other,
};

struct Error {
    ErrorKind kind = ErrorKind::Other;
    long native_code = 0;  // errno, a Win32 error or an HRESULT; for debugging only
    std::string detail;    // for debugging only; never shown to the user

    friend bool operator==(const Error& a, const Error& b) { return a.kind == b.kind; }
};

template <class T>
using Outcome = Result<T, Error>;

inline Unexpected<Error> platform_error(ErrorKind kind, long native_code = 0, std::string detail = {}) {
    return Unexpected<Error>{Error{kind, native_code, std::move(detail)}};
}

}  // namespace zt::platform
