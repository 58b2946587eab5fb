#pragma once

#include <memory>
#include <string_view>

#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/math/FormulaClock.h"
#include "core/math/MathInputConvention.h"

namespace kf {
class Defaults;
}

// Small pieces of process-wide state that parsing and rendering paths read when they have no
// context of their own: the user's disabled line prefixes, the default prefix mapping handed to
// views, and the math input convention and formula clock.
namespace kestrow::editor::assist {

// The item types whose line prefixes the user switched off ("disabledPrefixes": a JSON array of
// item-type raw values). Read from the store on every call, so a change is seen by the next
// caller; every failure (absent, not JSON, not an array of strings) gives the empty set, and a
// name that is no item type is skipped.
[[nodiscard]] markup::ItemTypeSet loadDisabledPrefixes(const kf::Defaults& store);
// The same decoding of a stored value's text (UTF-8, as the store keeps it).
[[nodiscard]] markup::ItemTypeSet decodeDisabledPrefixes(std::string_view stored);
// The same over the application's settings store (main thread only, as that store is).
[[nodiscard]] markup::ItemTypeSet loadDisabledPrefixes();

// The prefix mapping a view sees when no ancestor set one: the default mapping, made once.
struct PrefixMappingKey {
  [[nodiscard]] static const markup::PrefixMapping& defaultValue();
};

// The convention math results are read with; `canonical` until vault settings set another.
// Safe on any thread: both sides hold the lock only to copy the value.
[[nodiscard]] math::MathInputConvention sharedMathInputConvention();
void setSharedMathInputConvention(math::MathInputConvention convention);

// The clock math results and timer instants are read with. Until the application installs its
// own, a clock on the system's current instant in a Gregorian calendar of the current zone.
// Each reader takes its own reference, so a replaced clock lives as long as its last reader.
[[nodiscard]] std::shared_ptr<const math::FormulaClock> sharedFormulaClock();
void setSharedFormulaClock(std::shared_ptr<const math::FormulaClock> clock);

}  // namespace kestrow::editor::assist
