/*
 * Takes a path spelling apart into a prefix kind, the prefix's identifying text, whether a root
 * follows, and the names. split_path picks the form. The Windows splitter hands "\\?\" paths to
 * the verbatim splitter and recognises device, UNC and drive prefixes itself. Every form ends in
 * split_names, which drops empty names and, outside verbatim paths, "." names. Nothing here
 * touches the file system.
 */
#include "sync/path_rules.hpp"

namespace zt::sync {
namespace {

bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Only ASCII letters change, so a drive letter reads as "C" whatever its case, while other bytes,
// UTF-8 included, pass through.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i]))
            return false;
    return true;
}

// The text up to the first separator, and what follows that separator.
template <class IsSeparator>
std::string_view take_component(std::string_view& rest, IsSeparator is_separator) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end]))
        ++end;
    std::string_view component = rest.substr(0, end);
    // The separator is consumed too, so the next call starts at the following name: "a\b" yields
    // "a" and leaves "b".
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    return component;
}

template <class IsSeparator>
void split_names(std::string_view rest, IsSeparator is_separator, bool keep_dots, PathParts& parts) {
    while (!rest.empty()) {
        std::string_view name = take_component(rest, is_separator);
        // Empty names come from doubled or trailing separators: "a//b/" gives only "a" and "b".
        if (name.empty() || (name == "." && !keep_dots))
            continue;
        parts.names.push_back(name);
    }
}

// A verbatim path ("\\?\") goes to the file system as written: only "\"
// separates names there, and "." is an ordinary name.
PathParts split_verbatim(std::string_view rest) {
    auto backslash = [](char c) { return c == '\\'; };
    PathParts parts;
    parts.has_root = true;
    if (rest.size() >= 4 && equals_ignoring_ascii_case(rest.substr(0, 3), "UNC") && rest[3] == '\\') {
        rest.remove_prefix(4);
        std::string_view server = take_component(rest, backslash);
        std::string_view share = take_component(rest, backslash);
        parts.prefix_kind = PrefixKind::VerbatimUnc;
        parts.prefix = std::string(server) + "\\" + std::string(share);
    } else if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':' &&
               (rest.size() == 2 || rest[2] == '\\')) {
        parts.prefix_kind = PrefixKind::VerbatimDisk;
        // "\\?\c:\x" gives prefix "C" and the name "x"; the backslash after the colon becomes an
        // empty name and is dropped.
        parts.prefix = std::string(1, ascii_upper(rest[0]));
        rest.remove_prefix(2);
    } else {
        parts.prefix_kind = PrefixKind::Verbatim;
        parts.prefix = std::string(take_component(rest, backslash));
    }
    split_names(rest, backslash, /*keep_dots=*/true, parts);
    return parts;
}

PathParts split_windows(std::string_view path) {
    if (path.starts_with("\\\\?\\"))
        return split_verbatim(path.substr(4));

    PathParts parts;
    std::string_view rest = path;
    const bool two_separators = path.size() >= 2 && is_windows_separator(path[0]) && is_windows_separator(path[1]);
    if (two_separators && path.size() >= 3 && (path[2] == '.' || path[2] == '?') &&
        (path.size() == 3 || is_windows_separator(path[3]))) {
        // A bare "\\." has nothing after the marker; otherwise the marker's separator goes too, so
        // "//./pipe/x" gives prefix "pipe" and the name "x".
        rest.remove_prefix(path.size() == 3 ? 3 : 4);
        parts.prefix_kind = PrefixKind::Device;
        parts.prefix = std::string(take_component(rest, is_windows_separator));
        parts.has_root = true;
    } else if (two_separators) {
        std::string_view after = path.substr(2);
        std::string_view server = take_component(after, is_windows_separator);
        std::string_view share = take_component(after, is_windows_separator);
        // A UNC prefix needs both server and share; rest then starts after the share, so
        // "\\srv\sh\a" gives the name "a".
        if (!server.empty() && !share.empty()) {
            parts.prefix_kind = PrefixKind::Unc;
            parts.prefix = std::string(server) + "\\" + std::string(share);
            parts.has_root = true;
            rest = after;
        } else {
            // "\\" or "\\server" names no share: a rooted path without a prefix.
            parts.has_root = true;
        }
    } else if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
        parts.prefix_kind = PrefixKind::Disk;
        parts.prefix = std::string(1, ascii_upper(path[0]));
        rest.remove_prefix(2);
        // "C:x" has no separator after the colon, so it is relative to that drive's current folder
        // and gets no root.
        parts.has_root = !rest.empty() && is_windows_separator(rest[0]);
    } else {
        parts.has_root = !rest.empty() && is_windows_separator(rest[0]);
    }
    split_names(rest, is_windows_separator, /*keep_dots=*/false, parts);
    return parts;
}

PathParts split_posix(std::string_view path) {
    PathParts parts;
    // The empty name before the leading "/" is dropped by split_names.
    parts.has_root = path.starts_with('/');
    split_names(path, [](char c) { return c == '/'; }, /*keep_dots=*/false, parts);
    return parts;
}

}  // namespace

PathParts split_path(std::string_view path, PathStyle style) {
    // Any style other than Windows is read as POSIX.
    return style == PathStyle::Windows ? split_windows(path) : split_posix(path);
}

}  // namespace zt::sync
