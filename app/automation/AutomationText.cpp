/*
 * Translates the type names other programs use into item types, and shapes the text they hand in
 * into note markup. Shaping runs in two passes: the prefix or fence of the type goes on first,
 * then each resulting line passes through the timer shaping, which therefore sees the prefixes.
 * Neither pass keeps any state.
 */
#include "app/automation/AutomationText.h"

#include <array>
#include <utility>
#include <vector>

#include "app/capture/QuickCaptureService.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Lines.h"

namespace kestrow::automation {

namespace {

using markup::ItemType;

struct Alias {
  kf::TextView name;
  ItemType type;
};

// The names must be in lower case here, because they are compared with the lowered input.
constexpr std::array<Alias, 11> aliases{{
    {u"image", ItemType::media},
    {u"hardbreak", ItemType::horizontalRule},
    {u"hard-break", ItemType::horizontalRule},
    {u"horizontal-rule", ItemType::horizontalRule},
    {u"hr", ItemType::horizontalRule},
    {u"writeto", ItemType::writeTo},
    {u"write-to", ItemType::writeTo},
    {u"plain", ItemType::plainText},
    {u"plain-text", ItemType::plainText},
    {u"plaintext", ItemType::plainText},
    {u"text", ItemType::plainText},
}};

bool isBlockShaped(ItemType type) {
  return type == ItemType::code || type == ItemType::math || type == ItemType::escape;
}

kf::Text prefixed(kf::TextView text, ItemType type, const kf::Text& prefix) {
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  if (isBlockShaped(type)) {
    // With the prefix "`", the text "a" becomes "` a", while "a\nb" becomes "``\na\nb\n``".
    if (lines.size() < 2) return prefix + u" " + kf::Text(text);
    const kf::Text fence = prefix + prefix;
    return fence + u"\n" + kf::Text(text) + u"\n" + fence;
  }
  std::vector<kf::Text> shaped;
  shaped.reserve(lines.size());
  for (const kf::TextView line : lines) {
    // With the prefix "-", "a\n\nb" becomes "- a\n\n- b"; a prefix on the empty line would make an
    // item without content.
    shaped.push_back(line.empty() ? kf::Text() : prefix + u" " + kf::Text(line));
  }
  return kf::joinLines(shaped);
}

}  // namespace

std::optional<ItemType> itemTypeFromAutomationName(kf::TextView name) {
  // Only the aliases ignore case: "HR" is found below, but "TASK" is not, since lowering happens
  // after the exact lookup.
  if (const auto exact = markup::itemTypeFromRawValue(name)) return exact;
  const kf::Text lowered = kf::lowerPosix(name);
  for (const Alias& alias : aliases) {
    if (alias.name == lowered) return alias.type;
  }
  return std::nullopt;
}

kf::Text shapeAutomationText(kf::TextView text, std::optional<ItemType> type,
                             const markup::PrefixMapping& mapping, kf::Date now,
                             const kf::Calendar& calendar, const kf::Clock& clock) {
  kf::Text shaped(text);
  if (type) {
    const kf::Text prefix = markup::prefixInMapping(*type, mapping);
    // A type with an empty prefix leaves the text as it came.
    if (!prefix.empty()) shaped = prefixed(text, *type, prefix);
  }
  const kf::Text timerPrefix = mapping.prefixForType(ItemType::timer);
  if (timerPrefix.empty()) return shaped;
  std::vector<kf::Text> lines;
  // Split again because the first pass may have added fence lines.
  for (const kf::TextView line : kf::splitLinesLf(shaped)) {
    lines.push_back(
        capture::QuickCaptureService::shapeCapturedLine(line, timerPrefix, now, calendar, clock));
  }
  return kf::joinLines(lines);
}

}  // namespace kestrow::automation
