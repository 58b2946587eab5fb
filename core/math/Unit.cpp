/*
 * Supplies the text form and the comparisons of units, where currencies are matched by symbol and
 * physical units by canonical name or kind.
 */
#include "core/math/Unit.h"

namespace kestrow::math {

std::string_view rawValue(Unit::Currency currency) {
  switch (currency) {
    case Unit::Currency::dollar:
      return "$";
    case Unit::Currency::euro:
      return "\u20AC";
    case Unit::Currency::pound:
      return "\u00A3";
    case Unit::Currency::yen:
      return "\u00A5";
  }
  // Reached only by a value outside the four enumerators.
  return "$";
}

std::optional<Unit::Currency> currencyFromRawValue(std::string_view raw) {
  for (const Unit::Currency currency : allCurrencies) {
    if (rawValue(currency) == raw) return currency;
  }
  return std::nullopt;
}

std::string Unit::displayName() const {
  if (const auto* currency = ifCurrency()) return std::string(rawValue(*currency));
  // The variant has just two alternatives, so a unit that is not a currency is physical and the
  // pointer can be dereferenced.
  return ifPhysical()->canonical;
}

bool Unit::operator==(const Unit& other) const {
  if (const auto* currency = ifCurrency()) {
    const auto* otherCurrency = other.ifCurrency();
    return otherCurrency != nullptr && *otherCurrency == *currency;
  }
  const auto* otherPhysical = other.ifPhysical();
  return otherPhysical != nullptr && otherPhysical->canonical == ifPhysical()->canonical;
}

bool Unit::sameKind(const Unit& a, const Unit& b) {
  // Settling every case with a currency first leaves two physical units for the dereferences
  // below.
  if (a.ifCurrency() != nullptr || b.ifCurrency() != nullptr) {
    return a.ifCurrency() != nullptr && b.ifCurrency() != nullptr &&
           *a.ifCurrency() == *b.ifCurrency();
  }
  return a.ifPhysical()->dimension.kind == b.ifPhysical()->dimension.kind;
}

}  // namespace kestrow::math
