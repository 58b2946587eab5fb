/*
 * Converts directive verdicts to text and back by scanning one shared table, so both directions
 * agree on every name.
 */
#include "core/resolution/values/ResolverOutput.h"

#include <array>
#include <utility>

namespace kestrow::resolution {

namespace {

// A new enumerator needs its own row and a larger array size, or neither lookup finds it.
constexpr std::array<std::pair<ActionLineState, kf::TextView>, 4> rawValues{{
    {ActionLineState::matched, u"matched"},
    {ActionLineState::noMatch, u"noMatch"},
    {ActionLineState::ambiguous, u"ambiguous"},
    {ActionLineState::negated, u"negated"},
}};

}  // namespace

kf::TextView rawValue(ActionLineState state) {
  for (const auto& [candidate, raw] : rawValues) {
    if (candidate == state) return raw;
  }
  // Reached only by a value without a row, such as one cast from an integer.
  return u"";
}

std::optional<ActionLineState> actionLineStateFromRawValue(kf::TextView raw) {
  for (const auto& [state, candidate] : rawValues) {
    if (candidate == raw) return state;
  }
  return std::nullopt;
}

}  // namespace kestrow::resolution
