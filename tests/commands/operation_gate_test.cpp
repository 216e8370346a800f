/*
 * Checks OperationGate's token: the gate stays held while a token from try_take lives, even after
 * the token is moved, and it is freed once the last owner is destroyed, whether by leaving scope
 * or by unwinding.
 */
#include "commands/operation_gate.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zt {
namespace {

TEST(OperationGate, IsHeldWhileATokenLivesAndFreeAfterItGoes) {
    OperationGate gate;
    {
        auto token = gate.try_take();
        ASSERT_TRUE(token.has_value());
        EXPECT_FALSE(gate.try_take().has_value());
        auto moved = std::move(*token);
        token.reset();  // the moved-from token must not release the gate
        EXPECT_FALSE(gate.try_take().has_value());
    }
    // Leaving the block destroys moved, the only owner left, and that frees the gate.
    EXPECT_TRUE(gate.try_take().has_value());
}

TEST(OperationGate, IsReleasedWhenAnExceptionUnwindsThroughTheHolder) {
    OperationGate gate;
    try {
        auto token = gate.try_take();
        throw std::runtime_error("fault");
    } catch (const std::runtime_error&) {
    }
    // Unwinding destroyed the token, so the gate can be taken again.
    EXPECT_TRUE(gate.try_take().has_value());
}

}  // namespace
}  // namespace zt
