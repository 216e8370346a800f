/*
 * Checks that Result carries a value or the first error through ASSIGN_OR_RETURN and
 * RETURN_IF_ERROR, and that it can hold a move-only value.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zt {
namespace {

Result<int> half(int n) {
    if (n % 2 != 0)
        return fail("odd");
    return n / 2;
}

Result<int> quarter(int n) {
    ASSIGN_OR_RETURN(int h, half(n));
    ASSIGN_OR_RETURN(int q, half(h));
    return q;
}

Result<void> check_even(int n) {
    RETURN_IF_ERROR(half(n));
    return {};
}

TEST(Result, PropagatesTheFirstMessageUnchanged) {
    EXPECT_EQ(*quarter(8), 2);
    // half(6) gives 3, then half(3) fails, so the second step's "odd" text comes back unchanged.
    auto odd = quarter(6);
    ASSERT_FALSE(odd.has_value());
    EXPECT_EQ(odd.error().text, "odd");
    EXPECT_TRUE(check_even(4).has_value());
    EXPECT_EQ(check_even(3).error().text, "odd");
}

TEST(Result, HoldsMoveOnlyValues) {
    Result<std::unique_ptr<int>> r = std::make_unique<int>(7);
    ASSERT_TRUE(r);
    // Moving r before value() lets the unique_ptr be taken out rather than copied.
    std::unique_ptr<int> taken = std::move(r).value();
    EXPECT_EQ(*taken, 7);
}

}  // namespace
}  // namespace zt
