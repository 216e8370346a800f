// Decoded TOML values: what a document's keys hold, and what a caller builds to
// write into a document. Included by anyone who reads or edits TOML.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zt::toml {

namespace layout {
struct Entry;
struct Section;
}  // namespace layout
namespace detail {
class Parser;
}  // namespace detail
class Document;
class Table;
class Value;

enum class Type : std::uint8_t {
    String,
    Integer,
    Float,
    Boolean,
    OffsetDateTime,
    LocalDateTime,
    LocalDate,
    LocalTime,
    Array,
    Table,
};

// How a table came to exist. It decides what TOML still lets a document add to
// it, and it is what an editor must look at before writing into it.
enum class TableKind : std::uint8_t {
    Root,          // the document's top level
    Standard,      // defined by its own [header]
    Implicit,      // only named inside a longer header: [a.b] makes `a` implicit
    Dotted,        // made by dotted keys: `a.b = 1` makes `a` dotted
    Inline,        // written as a value: { ... }; also every table a caller builds
    ArrayElement,  // one [[header]] of an array of tables
};

struct Date {
    int year = 1;
    int month = 1;
    int day = 1;
    friend bool operator==(const Date&, const Date&) = default;
};

// Fractions finer than a nanosecond are cut off when read.
struct Time {
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanosecond = 0;
    friend bool operator==(const Time&, const Time&) = default;
};

struct LocalDateTime {
    Date date;
    Time time;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

struct OffsetDateTime {
    Date date;
    Time time;
    int offset_minutes = 0;  // east of UTC; "Z" and "-00:00" are both 0
    friend bool operator==(const OffsetDateTime&, const OffsetDateTime&) = default;
};

using Array = std::vector<Value>;

// Owns one heap value and copies it deeply, so that Value can hold arrays and
// tables of itself.
template <class T>
class Box {
public:
    explicit Box(T value) : m_ptr(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : m_ptr(std::make_unique<T>(*other.m_ptr)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other)
            m_ptr = std::make_unique<T>(*other.m_ptr);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;

    T& operator*() { return *m_ptr; }
    const T& operator*() const { return *m_ptr; }
    T* operator->() { return m_ptr.get(); }
    const T* operator->() const { return m_ptr.get(); }

    friend bool operator==(const Box& a, const Box& b) { return *a.m_ptr == *b.m_ptr; }

private:
    std::unique_ptr<T> m_ptr;
};

class Value {
public:
    Value(std::string text);
    Value(std::string_view text);
    Value(const char* text);
    Value(std::int64_t number);
    Value(double number);
    Value(bool flag);
    Value(OffsetDateTime when);
    Value(LocalDateTime when);
    Value(Date day);
    Value(Time time);
    Value(Array items);
    Value(Table table);

    // A copy is a free-standing value: it keeps the content, not the place in
    // a document it may have come from.
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Type type() const;

    // Each answers the content when the value has that type, else nullptr.
    const std::string* as_string() const;
    const std::int64_t* as_integer() const;
    const double* as_float() const;
    const bool* as_boolean() const;
    const OffsetDateTime* as_offset_datetime() const;
    const LocalDateTime* as_local_datetime() const;
    const Date* as_local_date() const;
    const Time* as_local_time() const;
    const Array* as_array() const;
    const Table* as_table() const;
    Array* as_array();
    Table* as_table();

    // True for an array made of [[header]] tables rather than written as a value.
    bool is_array_of_tables() const { return m_array_of_tables; }

    // Equal decoded content: same types and values, tables compared by their
    // members whatever their order and kind; NaN equals NaN.
    friend bool operator==(const Value& a, const Value& b);

private:
    friend class Document;
    friend class detail::Parser;

    using Storage = std::variant<std::string, std::int64_t, double, bool, OffsetDateTime, LocalDateTime, Date,
                                 Time, Box<Array>, Box<Table>>;
    Storage m_storage;
    bool m_array_of_tables = false;
    layout::Entry* m_origin = nullptr;  // the `key = value` line that wrote it, inside a document
};

class Table {
public:
    struct Member {
        std::string key;
        Value value;
    };

    explicit Table(TableKind kind = TableKind::Inline) : m_kind(kind) {}
    Table(const Table& other);
    Table(Table&& other) noexcept = default;
    Table& operator=(const Table& other);
    Table& operator=(Table&& other) noexcept = default;
    ~Table() = default;

    TableKind kind() const { return m_kind; }
    bool empty() const { return m_members.empty(); }
    std::size_t size() const { return m_members.size(); }

    // Members in the order in which the text defined them (or they were added).
    const std::vector<Member>& members() const { return m_members; }
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);

    // For tables a caller builds: replaces the value of an existing key where it
    // stands, or adds the key at the end.
    void set(std::string key, Value value);
    bool erase(std::string_view key);

    friend bool operator==(const Table& a, const Table& b);

private:
    friend class Document;
    friend class detail::Parser;

    std::size_t index_of(std::string_view key) const;  // size() when absent
    Value& append(std::string key, Value value);        // the key must be absent
    void rebuild_index();

    TableKind m_kind;
    std::vector<Member> m_members;
    // Open-addressed slots holding member index + 1, kept only for tables large
    // enough that a linear search would make parsing quadratic.
    std::vector<std::uint32_t> m_slots;
    layout::Section* m_section = nullptr;  // the [header] block that defines it, inside a document
};

}  // namespace zt::toml
