/*
 * Turns a decoded TOML table into the tagged JSON form of toml-test by recursion: to_tagged_json
 * converts each member with tagged, which tags scalars and recurses into arrays and, through
 * to_tagged_json, into nested tables.
 */
#include "tagged_json.hpp"

#include "toml/write.hpp"

namespace zt::toml {
namespace {

// Declared ahead because it and to_tagged_json call each other.
Json tagged(const Value& value);

Json scalar(const char* type, std::string text) { return Json{{"type", type}, {"value", std::move(text)}}; }

Json tagged(const Value& value) {
    switch (value.type()) {
        case Type::String: return scalar("string", *value.as_string());
        case Type::Integer: return scalar("integer", std::to_string(*value.as_integer()));
        // Floats and date-times take their text from write_value, so the value string is formatted
        // by the TOML writer.
        case Type::Float: return scalar("float", write_value(value));
        case Type::Boolean: return scalar("bool", *value.as_boolean() ? "true" : "false");
        case Type::OffsetDateTime: return scalar("datetime", write_value(value));
        case Type::LocalDateTime: return scalar("datetime-local", write_value(value));
        case Type::LocalDate: return scalar("date-local", write_value(value));
        case Type::LocalTime: return scalar("time-local", write_value(value));
        case Type::Array: {
            Json items = Json::array();
            for (const Value& item : *value.as_array())
                items.push_back(tagged(item));
            return items;
        }
        case Type::Table: return to_tagged_json(*value.as_table());
    }
    // Reached only for a type outside the enumerators, and yields JSON null.
    return Json();
}

}  // namespace

Json to_tagged_json(const Table& table) {
    Json object = Json::object();
    for (const auto& member : table.members())
        object[member.key] = tagged(member.value);
    return object;
}

}  // namespace zt::toml
