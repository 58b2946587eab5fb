#pragma once

#include <optional>

#include "core/markup/ItemType.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class PrefixMapping;
}  // namespace kestrow::markup

namespace kestrow::automation {

// The item type other programs name: the exact text form of a type ("task", "writeTo",
// "footnote-definition", case-sensitive), else one of the aliases, compared lower-cased
// ("image"; "hr", "hardbreak", "hard-break", "horizontal-rule"; "writeto", "write-to"; "plain",
// "plain-text", "plaintext", "text"). None for anything else ("TASK" included).
[[nodiscard]] std::optional<markup::ItemType> itemTypeFromAutomationName(kf::TextView name);

// Text other programs hand in, made into note markup of `type` under `mapping`: with a type
// whose prefix is not empty, code, math and escape text of one line becomes one item ("` a")
// and of several lines a block between doubled prefixes alone on their lines; for every other
// type each non-empty line gets the prefix and a space (also when it already begins with it)
// and empty lines stay. Then, whatever the type, each line is passed through the capture's
// timer line shaping ("since now" and instants in words become written instants) when the
// mapping has a timer prefix. Pure.
[[nodiscard]] kf::Text shapeAutomationText(kf::TextView text, std::optional<markup::ItemType> type,
                                           const markup::PrefixMapping& mapping, kf::Date now,
                                           const kf::Calendar& calendar, const kf::Clock& clock);

}  // namespace kestrow::automation
