/*
 * Parses the input into items, gathers the distinct types among them and reports a type only when
 * exactly one is left. Callouts and timers get a second pass over the items for their id or mode.
 */
#include "app/capture/PrefixDetector.h"

#include <set>
#include <vector>

#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/ProcessedItem.h"
#include "platform/base/Whitespace.h"

namespace kestrow::capture {

PrefixDetector::Result PrefixDetector::detect(kf::TextView text,
                                              const markup::PrefixMapping& mapping,
                                              const markup::ItemTypeSet& disabled) {
  const Result none;
  if (kf::trimmedWhitespaceAndNewlinesView(text).empty()) return none;

  // A parser of its own, so nothing of an earlier input lingers in its line cache. Blocks are
  // always read here, whatever the user's switch says elsewhere.
  const auto parser = markup::MarkupParser::create(mapping);
  const auto lines = parser->parseText(text, disabled, false);
  const std::vector<markup::ProcessedItem> items =
      markup::BlockParser::process(lines, disabled, false);

  std::set<markup::ItemType> present;
  for (const auto& item : items) {
    if (item.isBlockDelimiter) continue;
    // Empty plain lines do not count, so a blank line between two items of one type does not make
    // the input mixed.
    if (item.type == markup::ItemType::plainText && item.content.empty()) continue;
    present.insert(item.type);
  }
  // Plain text is taken out of the set but remembered: alone it gives no type, beside another type
  // it makes the input mixed.
  const bool hasPlain = present.erase(markup::ItemType::plainText) > 0;
  if (present.empty()) return none;
  if (present.size() > 1 || hasPlain) return Result{.isMixed = true};

  Result result{.type = *present.begin()};
  for (const auto& item : items) {
    if (item.isBlockDelimiter || item.type != *result.type) continue;
    // A callout without an id lets the search go on to the next one, whereas the first timer ends
    // it even without a hint.
    if (item.type == markup::ItemType::callout && item.calloutId()) {
      result.calloutId = item.calloutId();
      break;
    }
    if (item.type == markup::ItemType::timer) {
      const auto& hint = item.languageHint();
      result.timerMode = markup::TimerModeVocabulary::modeForKeyword(
          hint ? std::optional<kf::TextView>(*hint) : std::nullopt);
      break;
    }
  }
  return result;
}

}  // namespace kestrow::capture
