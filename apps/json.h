#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostra {

/// A JSON value as the tools print it. Numbers keep their text.
struct JsonValue {
    enum class Type { null, boolean, number, string, array, object };
    Type type = Type::null;
    std::string text; ///< of a number or a string, "true" or "false"
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    /// The member `name` of an object; nothing when there is none.
    const JsonValue *member(std::string_view name) const;
};

/// Reads one JSON document; nothing when it is not well formed or nests too deep.
std::optional<JsonValue> parse_json(std::string_view text);

} // namespace ostra
