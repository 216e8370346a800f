// The usage query: the stored key's remaining quota, which limit that figure
// comes from, and today's spend, reduced from the relay's usage document.
// Included by the command load_usage.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/credentials.hpp"
#include "relay/request.hpp"

namespace zt {

struct UsageRecord {
    std::optional<double> remaining_usd;      // never negative
    std::optional<double> remaining_percent;  // 0 to 100; none without a limit
    std::optional<double> today_usd;          // never negative
    std::string basis;

    // {remaining_usd, remaining_percent, today_usd, basis} in that order, nulls included.
    OrderedJson to_json() const;
    friend bool operator==(const UsageRecord&, const UsageRecord&) = default;
};

// Reduces a usage document. Every limit found (the quota, each rate-limit
// window, the daily, weekly and monthly subscription allowances, in that
// order) is a candidate with its remaining money clamped to 0..limit; the one
// with the least money left wins, the first found among equals. Without any,
// the wallet balance is shown. Messages: "用量格式不兼容。" for a body that is
// not one JSON value (or holds a number beyond a double's range),
// "无法读取此 API Key 的用量。" when `isValid` is not true.
Result<UsageRecord> interpret_usage(std::string_view body);

// Reads the stored key and asks the relay. Messages: the key store's,
// "请先保存 API Key。" (no request is made), relay_get's, interpret_usage's.
Result<UsageRecord> query_usage(platform::CredentialStore& store, const Relay& relay);

}  // namespace zt
