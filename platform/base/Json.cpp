/*
 * Stores an object's members in a plain vector and reaches them by a front-to-back scan, and gives
 * the JSON value its copying, comparison and kind names. Setting goes through the same scan as
 * finding, while appending skips it. Comparing objects and comparing values call each other down
 * the tree.
 */
#include "platform/base/Json.h"

#include <algorithm>

namespace kf {

JsonObject::JsonObject(std::initializer_list<JsonMember> members) {
  members_.reserve(members.size());
  for (const JsonMember& member : members) set(member.key, member.value);
}

void JsonObject::set(std::string key, Json value) {
  // Assigning through the found pointer keeps the member's position: setting a to 3 in {a:1, b:2}
  // gives {a:3, b:2}.
  if (Json* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  members_.push_back(JsonMember{std::move(key), std::move(value)});
}

Json& JsonObject::append(std::string key, Json value) {
  members_.push_back(JsonMember{std::move(key), std::move(value)});
  return members_.back().value;
}

bool JsonObject::erase(std::string_view key) {
  auto found = std::find_if(members_.begin(), members_.end(),
                            [&](const JsonMember& member) { return member.key == key; });
  if (found == members_.end()) return false;
  members_.erase(found);
  return true;
}

const Json* JsonObject::find(std::string_view key) const {
  for (const JsonMember& member : members_) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

Json* JsonObject::find(std::string_view key) {
  for (JsonMember& member : members_) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

bool JsonObject::operator==(const JsonObject& other) const {
  if (members_.size() != other.members_.size()) return false;
  // With distinct keys, equal sizes and a match for each member here leave no room for an extra
  // one there.
  return std::all_of(members_.begin(), members_.end(), [&](const JsonMember& member) {
    const Json* theirs = other.find(member.key);
    return theirs != nullptr && *theirs == member.value;
  });
}

Json::Json(const Json&) = default;
Json::Json(Json&&) noexcept = default;
Json& Json::operator=(const Json&) = default;
Json& Json::operator=(Json&&) noexcept = default;
Json::~Json() = default;

// The variant compares which alternative is active first, so the integer 1 and the double 1.0 are
// unequal, and a NaN is unequal even to itself.
bool Json::operator==(const Json& other) const { return storage_ == other.storage_; }

std::string_view Json::kindDescription() const {
  switch (kind()) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return "a Boolean";
    case Kind::integer:
      return "an integer";
    case Kind::number:
      return "a number";
    case Kind::string:
      return "a string";
    case Kind::array:
      return "an array";
    case Kind::object:
      return "an object";
  }
  return "a value";
}

}  // namespace kf
