/*
 * Implements a TOML value as a variant over strings, numbers, booleans, date/time types and boxed
 * arrays and tables, plus a table that keeps its members in insertion order. Typed getters return
 * a pointer that is null when the value holds another alternative. Once a table holds eight or
 * more members, it also keeps an open-addressing hash index of 1-based member positions in
 * m_slots. Append, erase and the copy operations keep that index in step with the members.
 * Equality compares values structurally and compares tables by key, whatever their member order.
 */
#include "toml/value.hpp"

#include <cmath>
#include <functional>

namespace zt::toml {
namespace {

// Below this member count, lookups scan members linearly and m_slots stays empty.
constexpr std::size_t kIndexThreshold = 8;

std::size_t hash_key(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

Value::Value(std::string text) : m_storage(std::move(text)) {}
Value::Value(std::string_view text) : m_storage(std::string(text)) {}
Value::Value(const char* text) : m_storage(std::string(text)) {}
Value::Value(std::int64_t number) : m_storage(number) {}
Value::Value(double number) : m_storage(number) {}
Value::Value(bool flag) : m_storage(flag) {}
Value::Value(OffsetDateTime when) : m_storage(when) {}
Value::Value(LocalDateTime when) : m_storage(when) {}
Value::Value(Date day) : m_storage(day) {}
Value::Value(Time time) : m_storage(time) {}
Value::Value(Array items) : m_storage(Box<Array>(std::move(items))) {}
Value::Value(Table table) : m_storage(Box<Table>(std::move(table))) {}

// Copies the storage and m_array_of_tables but leaves m_origin out, so a copy does not inherit the
// source's m_origin.
Value::Value(const Value& other) : m_storage(other.m_storage), m_array_of_tables(other.m_array_of_tables) {}
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) {
    if (this != &other) {
        m_storage = other.m_storage;
        m_array_of_tables = other.m_array_of_tables;
        // The assignment clears m_origin rather than copying it, matching the copy constructor.
        m_origin = nullptr;
    }
    return *this;
}
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

Type Value::type() const {
    // Relies on the order of the variant's alternatives; index 9, the boxed Table, falls to the
    // default.
    switch (m_storage.index()) {
        case 0: return Type::String;
        case 1: return Type::Integer;
        case 2: return Type::Float;
        case 3: return Type::Boolean;
        case 4: return Type::OffsetDateTime;
        case 5: return Type::LocalDateTime;
        case 6: return Type::LocalDate;
        case 7: return Type::LocalTime;
        case 8: return Type::Array;
        default: return Type::Table;
    }
}

const std::string* Value::as_string() const { return std::get_if<std::string>(&m_storage); }
const std::int64_t* Value::as_integer() const { return std::get_if<std::int64_t>(&m_storage); }
const double* Value::as_float() const { return std::get_if<double>(&m_storage); }
const bool* Value::as_boolean() const { return std::get_if<bool>(&m_storage); }
const OffsetDateTime* Value::as_offset_datetime() const { return std::get_if<OffsetDateTime>(&m_storage); }
const LocalDateTime* Value::as_local_datetime() const { return std::get_if<LocalDateTime>(&m_storage); }
const Date* Value::as_local_date() const { return std::get_if<Date>(&m_storage); }
const Time* Value::as_local_time() const { return std::get_if<Time>(&m_storage); }

const Array* Value::as_array() const {
    const auto* box = std::get_if<Box<Array>>(&m_storage);
    // Unwraps the box so callers get the Array itself rather than its holder.
    return box ? &**box : nullptr;
}
const Table* Value::as_table() const {
    const auto* box = std::get_if<Box<Table>>(&m_storage);
    return box ? &**box : nullptr;
}
Array* Value::as_array() {
    auto* box = std::get_if<Box<Array>>(&m_storage);
    return box ? &**box : nullptr;
}
Table* Value::as_table() {
    auto* box = std::get_if<Box<Table>>(&m_storage);
    return box ? &**box : nullptr;
}

bool operator==(const Value& a, const Value& b) {
    if (a.m_storage.index() != b.m_storage.index())
        return false;
    if (const double* x = a.as_float()) {
        // The index check above guarantees b also holds a double, so this pointer is non-null.
        const double y = *b.as_float();
        // Two NaNs count as equal here, unlike plain ==, while 0.0 and -0.0 still compare equal.
        return (std::isnan(*x) && std::isnan(y)) || *x == y;
    }
    // Arrays and tables compare their elements with this same operator.
    return a.m_storage == b.m_storage;
}

// m_slots can be copied as is because it holds member positions, not addresses; m_section is not
// copied.
Table::Table(const Table& other) : m_kind(other.m_kind), m_members(other.m_members), m_slots(other.m_slots) {}

Table& Table::operator=(const Table& other) {
    if (this != &other) {
        m_kind = other.m_kind;
        m_members = other.m_members;
        m_slots = other.m_slots;
        m_section = nullptr;
    }
    return *this;
}

// Returns m_members.size() as the not-found result, which find and erase test against.
std::size_t Table::index_of(std::string_view key) const {
    if (m_slots.empty()) {
        for (std::size_t i = 0; i < m_members.size(); ++i)
            if (m_members[i].key == key)
                return i;
        return m_members.size();
    }
    // Masking works as a modulo only because every index capacity is a power of two.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash_key(key) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = m_slots[slot];
        // A zero slot ends the probe. The load stays at most half, so an empty slot always exists
        // and the loop terminates.
        if (entry == 0)
            return m_members.size();
        // Entries are stored 1-based so that 0 can mark an empty slot.
        if (m_members[entry - 1].key == key)
            return entry - 1;
    }
}

void Table::rebuild_index() {
    m_slots.clear();
    if (m_members.size() < kIndexThreshold)
        return;
    // Capacity is the smallest power of two, at least 16, that reaches twice the member count. For
    // example, 9 members need 18, so the capacity becomes 32.
    std::size_t capacity = 16;
    while (capacity < m_members.size() * 2)
        capacity *= 2;
    m_slots.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        std::size_t slot = hash_key(m_members[i].key) & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

Value& Table::append(std::string key, Value value) {
    if (m_members.empty())
        m_members.reserve(4);  // tables seldom hold just one or two keys: skip those regrowths
    m_members.push_back(Member{std::move(key), std::move(value)});
    // The eighth member builds the first index with 16 slots. The ninth member gives 18 > 16,
    // which forces a rebuild at 32 slots.
    if (m_members.size() == kIndexThreshold || (!m_slots.empty() && m_members.size() * 2 > m_slots.size())) {
        rebuild_index();
    } else if (!m_slots.empty()) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t slot = hash_key(m_members.back().key) & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        // After the push, size() equals the new member's 1-based position.
        m_slots[slot] = static_cast<std::uint32_t>(m_members.size());
    }
    return m_members.back().value;
}

const Value* Table::find(std::string_view key) const {
    const std::size_t i = index_of(key);
    return i < m_members.size() ? &m_members[i].value : nullptr;
}

Value* Table::find(std::string_view key) {
    const std::size_t i = index_of(key);
    return i < m_members.size() ? &m_members[i].value : nullptr;
}

void Table::set(std::string key, Value value) {
    // Replacing an existing value keeps its position; append itself never checks for a duplicate
    // key.
    if (Value* existing = find(key))
        *existing = std::move(value);
    else
        append(std::move(key), std::move(value));
}

bool Table::erase(std::string_view key) {
    const std::size_t i = index_of(key);
    if (i == m_members.size())
        return false;
    m_members.erase(m_members.begin() + static_cast<std::ptrdiff_t>(i));
    // Erasing shifts later members down, which makes their stored positions stale, so the whole
    // index is rebuilt; below eight members the rebuild drops it.
    rebuild_index();
    return true;
}

bool operator==(const Table& a, const Table& b) {
    // With equal sizes, a key lookup per member of a makes the comparison independent of member
    // order; m_kind is not compared.
    if (a.size() != b.size())
        return false;
    for (const auto& member : a.m_members) {
        const Value* other = b.find(member.key);
        if (other == nullptr || !(member.value == *other))
            return false;
    }
    return true;
}

}  // namespace zt::toml
