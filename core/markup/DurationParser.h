#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::markup {

// One stretch of a countdown: «25m focus» is 1500 seconds named "focus".
struct Phase {
  // Seconds; finite and greater than zero in a parsed phase.
  double duration = 0;
  // Never empty when present.
  std::optional<kf::Text> name;

  bool operator==(const Phase&) const = default;
};

// Whether a segment may be a bare number of minutes followed by a name («5 tea»). Timer items
// allow it; metadata durations do not, so «5 tea» is not a length of time there.
enum class NamedMinutes { allowed, rejected };

// Reads timer duration texts: comma-separated phases, each a run of number-unit terms («1h
// 30m», «1h30m») or a bare number of minutes, optionally followed by a name. Stateless.
namespace DurationParser {

// The phases in text order, or nothing when any segment does not read (an empty segment, a
// leading "-", an unknown unit, a zero total).
std::optional<std::vector<Phase>> parse(kf::TextView text,
                                        NamedMinutes namedMinutes = NamedMinutes::allowed);

// The sum of all phases read without the named-minutes form; nothing unless positive and finite.
std::optional<double> totalSeconds(kf::TextView text);

// The sum of each comma-separated segment, in order; nothing when any segment fails.
std::optional<std::vector<double>> segmentDurations(kf::TextView text);

// Whole seconds rounded up, as "m:ss" below an hour and "h:mm:ss" from an hour on
// ("0:00", "1:01", "10:00:00"). Negative and not-a-number values show "0:00"; values beyond
// the 64-bit range are clamped to it.
kf::Text formatClock(double seconds);

// One trimmed segment made of number-unit terms and an optional name; nothing when it does
// not start with a term.
std::optional<Phase> parsePhase(kf::TextView segment);

// Seconds per unit word, any case: "h"/"hr"/"hrs"/"hour"/"hours" 3600, the minute words 60,
// the second words 1, anything else 0.
double unitSeconds(kf::TextView unit);

}  // namespace DurationParser
}  // namespace kestrow::markup

template <>
struct std::hash<kestrow::markup::Phase> {
  size_t operator()(const kestrow::markup::Phase& phase) const noexcept;
};
