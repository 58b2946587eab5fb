#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/math/MathError.h"
#include "core/math/Unit.h"
#include "platform/base/Text.h"

namespace kestrow::math {

// Every unit name a user may type, mapped to its measurement unit and canonical name. Built
// once on first use (thread-safe) and only read afterwards.
class UnitRegistry {
 public:
  struct Entry {
    MeasurementUnit dimension;
    std::string canonical;
  };

  // Trims spaces and tabs; "$", "€", "£" and "¥" are currencies; anything else is looked up
  // lower-cased (en_US_POSIX). Nothing for an unknown name; currency names and codes are not
  // units.
  static std::optional<Unit> lookup(std::string_view name);
  static std::optional<Unit> lookup(kf::TextView name);

  // `value` expressed in `to`. A currency converts only to itself; physical units only within
  // one kind. Fails with "Incompatible units".
  static MathResult<double> convert(double value, const Unit& from, const Unit& to);

  // "days": the unit of the difference of two dates.
  static const Unit& dayUnit();
  // The 42 canonical names in registration order, for listings.
  static const std::vector<std::string>& canonicalAbbreviations();
  // Lower-cased alias → entry.
  static const std::unordered_map<std::string, Entry>& entries();
};

}  // namespace kestrow::math
