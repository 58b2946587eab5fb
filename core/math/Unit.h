#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrow::math {

// The kinds of physical quantity the math language knows. Units of one kind convert into
// each other; units of different kinds never do.
enum class DimensionKind { length, mass, temperature, duration, volume, speed, area };

// One measurement unit with its linear converter to its kind's base unit (metre, kilogram,
// kelvin, second, litre, metre per second, square metre):
//   base = value × coefficient + constant.
// Only temperatures have a constant.
struct MeasurementUnit {
  DimensionKind kind = DimensionKind::length;
  double coefficient = 1;
  double constant = 0;

  [[nodiscard]] double toBase(double value) const { return value * coefficient + constant; }
  [[nodiscard]] double fromBase(double value) const { return (value - constant) / coefficient; }

  bool operator==(const MeasurementUnit&) const = default;
};

// The unit of a quantity: a physical unit from the unit registry or one of four currencies.
struct Unit {
  enum class Currency { dollar, euro, pound, yen };

  struct Physical {
    MeasurementUnit dimension;
    // The registry's canonical name ("km", "C", "days"): what results show.
    std::string canonical;
  };

  std::variant<Physical, Currency> kind;

  static Unit physical(MeasurementUnit dimension, std::string canonical) {
    return Unit{.kind = Physical{.dimension = dimension, .canonical = std::move(canonical)}};
  }
  static Unit currency(Currency currency) { return Unit{.kind = currency}; }

  [[nodiscard]] const Physical* ifPhysical() const { return std::get_if<Physical>(&kind); }
  [[nodiscard]] const Currency* ifCurrency() const { return std::get_if<Currency>(&kind); }

  // The currency's symbol, or the physical unit's canonical name.
  [[nodiscard]] std::string displayName() const;

  // The same currency, or physical units with equal canonical names (converters are not
  // compared).
  bool operator==(const Unit& other) const;

  // Whether two units may be combined: the same currency, or physical units of one kind (all
  // durations, days and weeks included, are one kind). A currency never meets a physical unit.
  static bool sameKind(const Unit& a, const Unit& b);
};

inline constexpr std::array<Unit::Currency, 4> allCurrencies = {
    Unit::Currency::dollar, Unit::Currency::euro, Unit::Currency::pound, Unit::Currency::yen};

// The symbol, UTF-8: "$", "€", "£", "¥".
std::string_view rawValue(Unit::Currency currency);
// Exactly one of the four symbols; no codes ("EUR"), no blanks around it.
std::optional<Unit::Currency> currencyFromRawValue(std::string_view raw);

}  // namespace kestrow::math
