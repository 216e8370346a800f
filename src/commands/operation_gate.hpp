// The one program lock: a try-only gate that keeps a save and a launch apart.
// Taken as the first step of those two command bodies; never waited for.
#pragma once

#include <atomic>
#include <optional>

namespace zt {

inline constexpr const char* kGateHeldMessage = "请等待当前操作完成。";

class OperationGate {
public:
    // Holding a token holds the gate; dropping it (on any path, unwinding
    // included) releases it.
    class Token {
    public:
        Token(Token&& other) noexcept : m_gate(other.m_gate) { other.m_gate = nullptr; }
        Token& operator=(Token&&) = delete;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token() {
            if (m_gate != nullptr)
                m_gate->m_held.store(false, std::memory_order_release);
        }

    private:
        friend class OperationGate;
        explicit Token(OperationGate* gate) : m_gate(gate) {}
        OperationGate* m_gate;
    };

    // A token, or no value when the gate is held.
    std::optional<Token> try_take() {
        bool expected = false;
        if (!m_held.compare_exchange_strong(expected, true, std::memory_order_acquire))
            return std::nullopt;
        return Token(this);
    }

private:
    std::atomic<bool> m_held{false};
};

}  // namespace zt
