/*
 * Reads JSON through nlohmann's SAX interface into a builder that assembles the same tree
 * nlohmann's parser would. Along the way it refuses a repeated member name, binary values and
 * nesting past a depth limit, and records the byte offset where reading stopped. Writing goes
 * through nlohmann's dump with strict UTF-8 handling and gives no value instead of throwing.
 * to_ordered rebuilds a value as an OrderedJson, copying members in the sorted order of the
 * source.
 */
#include "base/json.hpp"

#include <string>
#include <utility>
#include <vector>

namespace zt {
namespace {

// Builds the document like nlohmann's own DOM parser, refusing a member given
// twice and nesting beyond the limit; nlohmann checks neither itself.
class StrictBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // m_max_depth bounds how many containers may be open at once; open checks it against the
    // stack's size.
    explicit StrictBuilder(int max_depth) : m_max_depth(max_depth) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(number_integer_t v) { return put(v); }
    bool number_unsigned(number_unsigned_t v) { return put(v); }
    bool number_float(number_float_t v, const string_t&) { return put(v); }
    bool string(string_t& v) { return put(std::move(v)); }
    // Binary values cannot occur in JSON text; this handler refuses one and records it as a syntax
    // failure.
    bool binary(binary_t&) { return fail(JsonFailure::Syntax); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        Json& object = *m_stack.back();
        if (object.contains(name))
            return fail(JsonFailure::DuplicateMember);
        // operator[] inserts a null member, and the pointer is kept so the next value event lands
        // there. Pointers into nlohmann's std::map objects stay valid as other members are added.
        m_member = &object[name];
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        m_offset = position;
        // Keeps a kind already set by fail, so a duplicate or depth failure is not relabelled as a
        // syntax error.
        if (!m_failure)
            m_failure = JsonFailure::Syntax;
        return false;
    }

    Json take() { return std::move(m_root); }
    std::optional<JsonFailure> failure() const { return m_failure; }
    std::size_t offset() const { return m_offset; }

private:
    template <class V>
    Json* place(V&& v) {
        // An empty stack means this value is the whole document.
        if (m_stack.empty()) {
            m_root = Json(std::forward<V>(v));
            return &m_root;
        }
        Json& parent = *m_stack.back();
        // Returning the address of the new last element is enough for containers: the parent array
        // gets no further elements until the child closes and is popped.
        if (parent.is_array()) {
            parent.emplace_back(std::forward<V>(v));
            return &parent.back();
        }
        *m_member = Json(std::forward<V>(v));
        return m_member;
    }

    template <class V>
    bool put(V&& v) {
        place(std::forward<V>(v));
        return true;
    }

    bool open(Json::value_t type) {
        // The stack's size is the number of open containers, outermost counted as 1. With the
        // default of 127, the 128th nested opening fails.
        if (static_cast<int>(m_stack.size()) >= m_max_depth)
            return fail(JsonFailure::TooDeep);
        // Constructing from a value_t makes an empty object or array, which is then pushed as the
        // new parent.
        m_stack.push_back(place(type));
        return true;
    }

    bool close() {
        m_stack.pop_back();
        return true;
    }

    bool fail(JsonFailure kind) {
        m_failure = kind;
        return false;
    }

    int m_max_depth;
    Json m_root;
    std::vector<Json*> m_stack;
    Json* m_member = nullptr;
    std::optional<JsonFailure> m_failure;
    std::size_t m_offset = 0;
};

template <class J>
std::optional<std::string> dump(const J& value, int indent) {
    try {
        // error_handler_t::strict throws on a string that is not valid UTF-8; the catch turns that
        // into no value.
        return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

Result<Json, JsonError> parse_strict_json(std::string_view text, int max_depth) {
    // nlohmann skips a byte-order mark silently; the files we read must not have one.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        return unexpected(JsonError{JsonFailure::ByteOrderMark, 0});

    StrictBuilder builder(max_depth);
    bool ok = false;
    try {
        // The final argument, true, makes sax_parse demand that only whitespace follows the value
        // up to the end of the text.
        ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    // Checks the builder's own failure as well as the return value. When there is none, for
    // instance after an exception, the error falls back to Syntax with whatever offset was
    // recorded.
    if (!ok || builder.failure())
        return unexpected(JsonError{builder.failure().value_or(JsonFailure::Syntax), builder.offset()});
    return builder.take();
}

std::optional<std::string> write_pretty_json(const Json& value) { return dump(value, 2); }
std::optional<std::string> write_pretty_json(const OrderedJson& value) { return dump(value, 2); }
// An indent of -1 selects nlohmann's compact form, with no whitespace between tokens.
std::optional<std::string> write_compact_json(const Json& value) { return dump(value, -1); }

// Recurses through objects and arrays. Json's objects iterate in sorted member order, so the
// ordered copy keeps that order. Null, and any other type not listed, becomes null.
OrderedJson to_ordered(const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        OrderedJson out = OrderedJson::object();
        for (const auto& [name, member] : value.items())
            out[name] = to_ordered(member);
        return out;
    }
    case Json::value_t::array: {
        OrderedJson out = OrderedJson::array();
        for (const auto& element : value)
            out.push_back(to_ordered(element));
        return out;
    }
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<Json::number_integer_t>();
    case Json::value_t::number_unsigned: return value.get<Json::number_unsigned_t>();
    case Json::value_t::number_float: return value.get<Json::number_float_t>();
    default: return nullptr;
    }
}

}  // namespace zt
