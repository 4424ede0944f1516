#pragma once
// JSON objects that keep their members in the file's order, read in time linear in the text.
// The JSON library's own reader for ordered objects looks up every member among those before
// it, so an object of many members takes time that grows with the square of their number.

#include <string_view>

#include <nlohmann/json.hpp>

namespace vireth {

// Parses `text` as one JSON value. Objects keep their members in the text's order; a key given
// twice keeps its first place and its last value. Throws the JSON library's exception (its
// parse_error or out_of_range, whose what() names the place) for text that is not JSON.
nlohmann::ordered_json parse_ordered_json(std::string_view text);

// Sets each member of the object `members` in the object `target`, in order: a key that
// `target` holds gets the new value in its old place, any other key is appended.
void overlay_members(nlohmann::ordered_json& target, const nlohmann::ordered_json& members);

}  // namespace vireth
