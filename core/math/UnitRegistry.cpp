/*
 * Turns unit names into units and converts magnitudes between them, all driven by one table of
 * rows. On first use the rows are expanded into a map from lower-cased alias to entry, which a
 * lookup consults after trying the currency symbols. Conversion passes through the base unit of
 * the kind, so a unit needs only its own coefficient and constant, not a factor for each pair. The
 * derived tables are function-local statics and are only read once built.
 */
#include "core/math/UnitRegistry.h"

#include <initializer_list>

#include "core/math/MathNames.h"

namespace kestrow::math {

namespace {

// The standard definitions, each relative to its kind's base unit (see MeasurementUnit).
// International yard and pound; US customary volumes from the 231 cubic inch gallon.
constexpr double metresPerMile = 1609.344;
constexpr double metresPerYard = 0.9144;
constexpr double metresPerFoot = 0.3048;
constexpr double metresPerInch = 0.0254;
constexpr double kilogramsPerPound = 0.45359237;
constexpr double litresPerGallon = 3.785411784;
// A gallon holds 128 fluid ounces; the tablespoon row takes a half of one and the teaspoon row a
// sixth.
constexpr double litresPerFluidOunce = litresPerGallon / 128;
constexpr double secondsPerHour = 3600;
constexpr double metresPerNauticalMile = 1852;
// Celsius adds this to reach kelvin, so 25 C is 298.15 K. Fahrenheit also moves its zero by 32
// degrees scaled by 5/9, which puts 212 F at 373.15 K.
constexpr double celsiusZeroInKelvin = 273.15;

// Only the aliases become lookup keys. The canonical name is for display, so it has to be repeated
// among the aliases to be accepted as input, as "C" is through "c".
struct Row {
  const char* canonical;
  DimensionKind kind;
  double coefficient;
  double constant;
  std::initializer_list<const char*> aliases;
};

using enum DimensionKind;

// The one table of units: registration order is listing order.
const std::initializer_list<Row> rows = {
    {"km", length, 1000, 0, {"km", "kilometers", "kilometer"}},
    {"m", length, 1, 0, {"m", "meters", "meter"}},
    {"cm", length, 0.01, 0, {"cm", "centimeters", "centimeter"}},
    {"mm", length, 0.001, 0, {"mm", "millimeters", "millimeter"}},
    {"mi", length, metresPerMile, 0, {"mi", "miles", "mile"}},
    {"yd", length, metresPerYard, 0, {"yd", "yards", "yard"}},
    {"ft", length, metresPerFoot, 0, {"ft", "feet", "foot"}},
    {"in", length, metresPerInch, 0, {"in", "inches", "inch"}},
    {"kg", mass, 1, 0, {"kg", "kilograms", "kilogram"}},
    {"g", mass, 0.001, 0, {"g", "grams", "gram"}},
    {"mg", mass, 0.000001, 0, {"mg", "milligrams", "milligram"}},
    {"lb", mass, kilogramsPerPound, 0, {"lb", "lbs", "pounds", "pound"}},
    {"oz", mass, kilogramsPerPound / 16, 0, {"oz", "ounces", "ounce"}},
    {"st", mass, kilogramsPerPound * 14, 0, {"st", "stones", "stone"}},
    {"C", temperature, 1, celsiusZeroInKelvin, {"c", "celsius"}},
    {"F", temperature, 5.0 / 9.0, celsiusZeroInKelvin - 32 * 5.0 / 9.0, {"f", "fahrenheit"}},
    {"K", temperature, 1, 0, {"k", "kelvin"}},
    {"h", duration, secondsPerHour, 0, {"h", "hours", "hour", "hr"}},
    {"min", duration, 60, 0, {"min", "minutes", "minute"}},
    {"s", duration, 1, 0, {"s", "seconds", "second", "sec"}},
    {"ms", duration, 0.001, 0, {"ms", "milliseconds", "millisecond"}},
    {"days", duration, 86400, 0, {"d", "day", "days"}},
    {"weeks", duration, 604800, 0, {"w", "week", "weeks"}},
    {"L", volume, 1, 0, {"l", "liters", "liter", "litres", "litre"}},
    {"mL", volume, 0.001, 0, {"ml", "milliliters", "milliliter"}},
    {"gal", volume, litresPerGallon, 0, {"gal", "gallons", "gallon"}},
    {"qt", volume, litresPerGallon / 4, 0, {"qt", "quarts", "quart"}},
    {"pt", volume, litresPerGallon / 8, 0, {"pt", "pints", "pint"}},
    {"cup", volume, litresPerGallon / 16, 0, {"cup", "cups"}},
    {"floz", volume, litresPerFluidOunce, 0, {"floz"}},
    {"tsp", volume, litresPerFluidOunce / 6, 0, {"tsp", "teaspoons", "teaspoon"}},
    {"tbsp", volume, litresPerFluidOunce / 2, 0, {"tbsp", "tablespoons", "tablespoon"}},
    {"kph", speed, 1000 / secondsPerHour, 0, {"kph"}},
    {"mph", speed, metresPerMile / secondsPerHour, 0, {"mph"}},
    {"mps", speed, 1, 0, {"mps"}},
    {"knots", speed, metresPerNauticalMile / secondsPerHour, 0, {"knots", "knot"}},
    {"sqm", area, 1, 0, {"sqm"}},
    {"sqft", area, metresPerFoot* metresPerFoot, 0, {"sqft"}},
    {"sqkm", area, 1e6, 0, {"sqkm"}},
    {"sqmi", area, metresPerMile* metresPerMile, 0, {"sqmi"}},
    {"acre", area, metresPerMile* metresPerMile / 640, 0, {"acre", "acres"}},
    {"hectare", area, 10000, 0, {"hectare", "hectares"}},
};

std::string_view trimSpacesAndTabs(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  // Blank text has no first character to cut from, so it is answered before the length is
  // computed. Past this point the second search must succeed too.
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// Each alias gets its own copy of the entry, so "km" and "kilometers" lead to equal units. The
// returned reference stays valid because the map is a static.
const std::unordered_map<std::string, UnitRegistry::Entry>& UnitRegistry::entries() {
  static const auto table = [] {
    std::unordered_map<std::string, Entry> result;
    for (const Row& row : rows) {
      const Entry entry{
          .dimension = {.kind = row.kind, .coefficient = row.coefficient, .constant = row.constant},
          .canonical = row.canonical};
      // A later registration of the same key wins.
      for (const char* alias : row.aliases) result.insert_or_assign(lowerMathName(alias), entry);
    }
    return result;
  }();
  return table;
}

// Reads the rows and not the map, which has no fixed order and holds a unit once per alias.
const std::vector<std::string>& UnitRegistry::canonicalAbbreviations() {
  static const auto names = [] {
    std::vector<std::string> result;
    for (const Row& row : rows) result.emplace_back(row.canonical);
    return result;
  }();
  return names;
}

const Unit& UnitRegistry::dayUnit() {
  static const Unit unit = [] {
    // The key is an alias, and at() throws if no row registers "days", so that alias must stay in
    // the table.
    const Entry& entry = entries().at("days");
    return Unit::physical(entry.dimension, entry.canonical);
  }();
  return unit;
}

// Currency symbols are matched on the trimmed text before the map is searched. For the rest case
// is ignored: " KM " is trimmed, lower-cased to "km" and found.
std::optional<Unit> UnitRegistry::lookup(std::string_view name) {
  const std::string_view trimmed = trimSpacesAndTabs(name);
  if (const auto currency = currencyFromRawValue(trimmed)) return Unit::currency(*currency);
  const auto& table = entries();
  const auto found = table.find(lowerMathName(trimmed));
  if (found == table.end()) return std::nullopt;
  return Unit::physical(found->second.dimension, found->second.canonical);
}

std::optional<Unit> UnitRegistry::lookup(kf::TextView name) { return lookup(kf::toUtf8(name)); }

// Goes from the source to the base unit and on to the target: 2 mi is 3218.688 m, which divided by
// 1000 gives 3.218688 km.
MathResult<double> UnitRegistry::convert(double value, const Unit& from, const Unit& to) {
  if (from.ifCurrency() != nullptr || to.ifCurrency() != nullptr) {
    // A currency and a physical unit are never equal, so this covers mixed pairs as well as two
    // different currencies. Both pointers below are then non-null.
    if (from == to) return value;
    return mathError("Incompatible units");
  }
  const Unit::Physical& source = *from.ifPhysical();
  const Unit::Physical& target = *to.ifPhysical();
  if (source.dimension.kind != target.dimension.kind) return mathError("Incompatible units");
  // Identical units pass through untouched, so no rounding creeps into "5 km + 3 km".
  if (source.canonical == target.canonical) return value;
  return target.dimension.fromBase(source.dimension.toBase(value));
}

}  // namespace kestrow::math
