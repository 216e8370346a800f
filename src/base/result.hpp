// A value or an error (by default a user-facing Message). The member names are
// a subset of std::expected's so that moving to it later is one header; it is
// not std::expected now because g++ 12 lacks the monadic members and clang 14
// with libstdc++ 12 cannot see it at all. Included everywhere.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/message.hpp"

namespace zt {

template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
    return Unexpected<std::decay_t<E>>{std::forward<E>(e)};
}

// Shorthand for the common case of failing with a Message.
inline Unexpected<Message> fail(std::string text) { return Unexpected<Message>{Message{std::move(text)}}; }

template <class T, class E = Message>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T>
        requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::decay_t<U>, Result>) &&
                 (!std::is_same_v<std::decay_t<U>, Unexpected<E>>)
    Result(U&& value) : m_state(std::in_place_index<0>, std::forward<U>(value)) {}

    template <class G>
        requires std::is_constructible_v<E, G&&>
    Result(Unexpected<G> failure) : m_state(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { assert(has_value()); return std::get<0>(m_state); }
    const T& value() const& { assert(has_value()); return std::get<0>(m_state); }
    T&& value() && { assert(has_value()); return std::get<0>(std::move(m_state)); }

    E& error() & { assert(!has_value()); return std::get<1>(m_state); }
    const E& error() const& { assert(!has_value()); return std::get<1>(m_state); }
    E&& error() && { assert(!has_value()); return std::get<1>(std::move(m_state)); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, E> m_state;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;

    template <class G>
        requires std::is_constructible_v<E, G&&>
    Result(Unexpected<G> failure) : m_error(std::in_place, std::move(failure.error)) {}

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }

    E& error() & { assert(!has_value()); return *m_error; }
    const E& error() const& { assert(!has_value()); return *m_error; }
    E&& error() && { assert(!has_value()); return std::move(*m_error); }

private:
    std::optional<E> m_error;
};

}  // namespace zt

// Early return of the error of an expression whose Result carries one.
#define ZT_CONCAT_INNER(a, b) a##b
#define ZT_CONCAT(a, b) ZT_CONCAT_INNER(a, b)

#define RETURN_IF_ERROR(expr)                                              \
    do {                                                                   \
        auto&& zt_result_ = (expr);                                        \
        if (!zt_result_.has_value())                                       \
            return ::zt::unexpected(std::move(zt_result_).error());        \
    } while (false)

#define ASSIGN_OR_RETURN(lhs, expr) ZT_ASSIGN_OR_RETURN_IMPL(ZT_CONCAT(zt_result_, __LINE__), lhs, expr)
#define ZT_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr)                           \
    auto tmp = (expr);                                                     \
    if (!tmp.has_value())                                                  \
        return ::zt::unexpected(std::move(tmp).error());                   \
    lhs = std::move(tmp).value()
