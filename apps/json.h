#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostra {

struct JsonMember;

/// A JSON value as the tools print it. Numbers keep their text.
struct JsonValue {
    enum class Type { null, boolean, number, string, array, object };
    Type type = Type::null;
    std::string text; ///< of a number or a string, "true" or "false"
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;

    /// The member `name` of an object; nothing when there is none.
    const JsonValue *member(std::string_view name) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

/// Reads one JSON document; nothing when it is not well formed or nests too deep.
std::optional<JsonValue> parse_json(std::string_view text);

} // namespace ostra
