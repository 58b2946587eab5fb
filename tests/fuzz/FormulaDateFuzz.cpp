// Arbitrary text through the readers of math input that meet user text: a formula date that
// reads back must write the same text, and a unit name that is found must be found again
// under its own canonical name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/math/FormulaDate.h"
#include "core/math/UnitRegistry.h"

using kestrow::math::FormulaDate;
using kestrow::math::UnitRegistry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto date = FormulaDate::fromIso8601(text);
  if (date && date->iso8601() != text) std::abort();
  if (date && !FormulaDate::hasISO8601Shape(text)) std::abort();
  if (const auto unit = UnitRegistry::lookup(text)) {
    const auto again = UnitRegistry::lookup(std::string_view(unit->displayName()));
    if (!again || !(*again == *unit)) std::abort();
  }
  return 0;
}
