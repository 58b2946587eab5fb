#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Date.h"

namespace kf {

// The ISO 8601 internet date-time in UTC: "2026-05-15T09:00:00Z". Seconds are truncated
// towards the past; years outside 0…9999 keep their sign and digits. An empty text for a
// date with no text form (not finite, or millions of years away).
std::string formatIso8601(Date date);

// Reads "yyyy-MM-ddTHH:mm:ss" followed by "Z" or an offset "+hh:mm" / "-hh:mm", nothing
// before or after. Fractional seconds, a missing zone, a lower-case "t" or "z", and fields out
// of range (month 13, 31 April, hour 24, second 60) all give nothing.
std::optional<Date> parseIso8601(std::string_view text);

// The ISO 8601 full date of the instant's day in UTC: "2026-05-20".
std::string formatIsoFullDate(Date date);

// Reads exactly "yyyy-MM-dd" as 00:00 UTC of that day; nothing for any other text or a day
// the month does not have.
std::optional<Date> parseIsoFullDate(std::string_view text);

}  // namespace kf
