/*
 * Reduces the relay's usage JSON to one UsageRecord and fetches it with the saved key.
 * collect_candidates turns each usable limit into a UsageCandidate: the quota, each rate-limit
 * window, and the daily, weekly and monthly subscription allowances. interpret_usage picks the
 * candidate with the least money left, or falls back to a wallet balance, and then adds today's
 * spend. query_usage reads the key, makes the request, wipes the key and passes the body on.
 */
#include "relay/usage.hpp"

#include <algorithm>
#include <vector>

#include "base/secure_zero.hpp"
#include "relay/finite_numbers.hpp"
#include "relay/relay_messages.hpp"
#include "shell/key_store.hpp"

namespace zt {
namespace {

// One limit, with its clamped remaining money and the basis label shown for it.
struct UsageCandidate {
    double remaining;
    double limit;
    const char* label;
};

// Answers null for a null pointer or a non-object, so lookups can be chained without checks, as
// with usage then today.
const Json* find_member(const Json* object, std::string_view name) {
    if (object == nullptr || !object->is_object())
        return nullptr;
    auto found = object->find(name);
    return found == object->end() ? nullptr : &*found;
}

// A member that is missing or is not a number counts as absent.
std::optional<double> number_at(const Json* object, std::string_view name) {
    const Json* value = find_member(object, name);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

// Anything other than the three known window strings gets the other-window label, including a
// missing or non-string window.
const char* window_label(const Json* window) {
    if (window != nullptr && window->is_string()) {
        const auto& text = window->get_ref<const std::string&>();
        if (text == "5h")
            return msg::kBasisFiveHours;
        if (text == "1d")
            return msg::kBasisDaily;
        if (text == "7d")
            return msg::kBasisWeekly;
    }
    return msg::kBasisOtherWindow;
}

// Below 0 becomes 0 (a negative zero too, so the page never sees "-0"); above
// `limit` becomes `limit`.
double clamp_money(double value, double limit) { return value > 0 ? std::min(value, limit) : 0.0; }

// A limit counts only when it is above 0 and what is left is a number.
void add_candidate(std::vector<UsageCandidate>& candidates, std::optional<double> limit,
                   std::optional<double> remaining, const char* label) {
    // A limit of 0 or below is skipped, which also keeps the later division by the limit from
    // dividing by zero.
    if (!limit || !(*limit > 0) || !remaining)
        return;
    candidates.push_back({clamp_money(*remaining, *limit), *limit, label});
}

std::vector<UsageCandidate> collect_candidates(const Json& document) {
    std::vector<UsageCandidate> candidates;
    const Json* quota = find_member(&document, "quota");
    add_candidate(candidates, number_at(quota, "limit"), number_at(quota, "remaining"), msg::kBasisQuota);

    const Json* windows = find_member(&document, "rate_limits");
    if (windows != nullptr && windows->is_array())
        for (const Json& window : *windows)
            add_candidate(candidates, number_at(&window, "limit"), number_at(&window, "remaining"),
                          window_label(find_member(&window, "window")));

    const Json* subscription = find_member(&document, "subscription");
    struct Period {
        const char* name;
        const char* label;
    };
    for (Period period : {Period{"daily", msg::kBasisDaily}, Period{"weekly", msg::kBasisWeekly},
                          Period{"monthly", msg::kBasisMonthly}}) {
        auto limit = number_at(subscription, std::string(period.name) + "_limit_usd");
        auto used = number_at(subscription, std::string(period.name) + "_usage_usd");
        // Remaining is limit minus used, then clamped: a limit of 10 and usage of 12.5 give -2.5,
        // which is stored as 0. Both numbers must be present.
        if (limit && used)
            add_candidate(candidates, limit, *limit - *used, period.label);
    }
    return candidates;
}

}  // namespace

OrderedJson UsageRecord::to_json() const {
    auto number_or_null = [](const std::optional<double>& value) {
        return value ? OrderedJson(*value) : OrderedJson(nullptr);
    };
    OrderedJson out = OrderedJson::object();
    out["remaining_usd"] = number_or_null(remaining_usd);
    out["remaining_percent"] = number_or_null(remaining_percent);
    out["today_usd"] = number_or_null(today_usd);
    out["basis"] = basis;
    return out;
}

Result<UsageRecord> interpret_usage(std::string_view body) {
    auto parsed = parse_strict_json(body);
    if (!parsed || !holds_only_finite_numbers(*parsed))
        return fail(msg::kUsageIncompatible);
    const Json& document = *parsed;
    const Json* is_valid = find_member(&document, "isValid");
    // Only a JSON boolean true passes; 1 or "true" fail.
    if (is_valid == nullptr || !is_valid->is_boolean() || !is_valid->get<bool>())
        return fail(msg::kUsageNotValid);

    UsageRecord record;
    std::vector<UsageCandidate> candidates = collect_candidates(document);
    if (!candidates.empty()) {
        // Strictly smaller replaces: among equals the first found stays.
        const UsageCandidate* chosen = &candidates.front();
        for (const UsageCandidate& candidate : candidates)
            if (candidate.remaining < chosen->remaining)
                chosen = &candidate;
        record.remaining_usd = chosen->remaining;
        // Remaining 25 of a limit of 100 gives 25; clamping keeps the result between 0 and 100.
        record.remaining_percent = chosen->remaining / chosen->limit * 100.0;
        record.basis = chosen->label;
    } else {
        // Without any limit there is no percent. A top-level balance is preferred over remaining,
        // and a negative value shows as 0.
        auto wallet = number_at(&document, "balance");
        if (!wallet)
            wallet = number_at(&document, "remaining");
        if (wallet)
            record.remaining_usd = *wallet > 0 ? *wallet : 0.0;
        record.basis = msg::kBasisWallet;
    }

    // A missing usage or today member makes find_member return null, so today_usd simply stays
    // empty.
    const Json* today = find_member(find_member(&document, "usage"), "today");
    if (auto spent = number_at(today, "actual_cost"))
        record.today_usd = *spent > 0 ? *spent : 0.0;
    return record;
}

Result<UsageRecord> query_usage(platform::CredentialStore& store, const Relay& relay) {
    ASSIGN_OR_RETURN(std::optional<std::string> key, read_saved_key(store));
    if (!key)
        return fail(msg::kSaveKeyFirst);
    auto body = relay_get(relay, RelayRequest::Usage, *key);
    // The key is wiped before the body is checked, so it is cleared whether or not the request
    // succeeded.
    secure_zero(*key);
    if (!body)
        return unexpected(std::move(body).error());
    return interpret_usage(*body);
}

}  // namespace zt
