#include "engine/core/ordered_json_reader.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vireth {

namespace {

using Json = nlohmann::ordered_json;
// The ordered object is a vector of members underneath; appending to the vector itself skips
// the look-up that the object's own insertion makes.
using MemberVector = std::vector<std::pair<const std::string, Json>>;

MemberVector& members_of(Json& object) {
    return object.get_ref<Json::object_t&>();
}

// Where each key of one object sits, so that a repeated key finds its place at once.
using MemberIndex = std::unordered_map<std::string, std::size_t>;

void index_members(Json& object, MemberIndex& index) {
    const MemberVector& members = members_of(object);
    index.reserve(members.size());
    for (std::size_t position = 0; position < members.size(); ++position) {
        index.emplace(members[position].first, position);
    }
}

// The value slot for `key` in `object`, appended when the key is new.
Json& member_slot(Json& object, MemberIndex& index, const std::string& key) {
    MemberVector& members = members_of(object);
    const auto [found, inserted] = index.try_emplace(key, members.size());
    if (inserted) {
        members.emplace_back(key, Json());
    }
    return members[found->second].second;
}

// Builds the value as the reader reports it, much as the library's own builder does, but with
// an index per open object.
class OrderedBuilder {
public:
    explicit OrderedBuilder(Json& root) : _root(root) {}

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool value) { return place(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return place(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return place(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return place(Json(value)); }
    bool string(std::string& value) { return place(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return place(Json(Json::binary_t(std::move(value)))); }

    bool start_object(std::size_t) {
        Json& object = open(Json::object());
        _open.push_back({&object, std::make_unique<MemberIndex>()});
        return true;
    }
    bool key(std::string& name) {
        _next_slot = &member_slot(*_open.back().value, *_open.back().index, name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        Json& array = open(Json::array());
        _open.push_back({&array, nullptr});
        return true;
    }
    bool end_array() { return close(); }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& failure) {
        throw failure;
    }

private:
    struct OpenValue {
        Json* value;
        std::unique_ptr<MemberIndex> index;  // objects only
    };

    // Where the next value goes: the root, the slot of the key just read, or the end of the
    // innermost open array. An open container's own slot never moves, because nothing is
    // added to its parent until it is closed.
    Json& slot_for_next() {
        if (_open.empty()) {
            return _root;
        }
        Json& innermost = *_open.back().value;
        if (innermost.is_array()) {
            innermost.get_ref<Json::array_t&>().emplace_back();
            return innermost.get_ref<Json::array_t&>().back();
        }
        return *_next_slot;
    }

    Json& open(Json empty) {
        Json& slot = slot_for_next();
        slot = std::move(empty);
        return slot;
    }

    bool place(Json value) {
        slot_for_next() = std::move(value);
        return true;
    }

    bool close() {
        _open.pop_back();
        return true;
    }

    Json& _root;
    std::vector<OpenValue> _open;
    Json* _next_slot = nullptr;
};

}  // namespace

nlohmann::ordered_json parse_ordered_json(std::string_view text) {
    Json root;
    OrderedBuilder builder(root);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return root;
}

void overlay_members(nlohmann::ordered_json& target, const nlohmann::ordered_json& members) {
    MemberIndex index;
    index_members(target, index);
    for (const auto& [key, value] : members.items()) {
        member_slot(target, index, key) = value;
    }
}

}  // namespace vireth
