// Find directives read from their lines and applied to an item, as a note's "," lines are.
// Beyond not failing:
// - every match of a term lies in the text, in order, without overlapping;
// - the resolved item's ranges lie in its display text and its baked source;
// - baking keeps its promise: the baked source, given only the directives that were not baked
//   into it, displays as the item did with all of them.
//
// Input: a flags byte, directive lines ("term | replacement @ location", the text after the
// prefix) up to a NUL byte, then the item's source. UTF-8, read leniently.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Lines.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using namespace kestrow;
using kestrow::fuzz::check;

bool inside(kf::Range range, std::size_t length) {
  return range.isFound() && range.location >= 0 && range.length >= 0 &&
         range.end() <= static_cast<int64_t>(length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const kf::Text directiveText = kf::toUtf16(input.until(0));
  const kf::Text source = kf::toUtf16(input.remainingBytes());
  const bool inlineFormattingDisabled = (flags & 1) != 0;
  const auto& mapping = markup::PrefixMapping::defaultMapping();

  std::vector<markup::FindDirective> directives;
  int64_t lineNumber = 4;
  for (kf::TextView line : kf::splitLinesLf(directiveText)) {
    if (directives.size() >= 8) break;
    const auto readings = markup::FindDirective::parseBothReadings(line, mapping, lineNumber,
                                                                   inlineFormattingDisabled);
    const auto directive = markup::FindDirective::parse(line, mapping, lineNumber,
                                                        inlineFormattingDisabled, (flags & 2) != 0);
    check(readings.first.lineNumber == lineNumber && directive.lineNumber == lineNumber,
          "a directive keeps its line");
    directives.push_back(directive);
    ++lineNumber;
  }
  const std::string shown = kf::toUtf8(directiveText) + "\n--\n" + kf::toUtf8(source);

  for (const auto& directive : directives) {
    int64_t previousEnd = 0;
    for (const kf::Range match : search::FindReplaceEngine::matches(directive.searchTerm, source)) {
      check(inside(match, source.size()) && match.location >= previousEnd,
            "matches lie in the text, in order", shown);
      previousEnd = match.end();
    }
  }

  const search::FindReplaceEngine::ItemScope scope{
      .itemType = (flags & 4) != 0 ? std::optional(markup::ItemType::task) : std::nullopt,
      .lineNumber = 0,
      .sectionHeading = (flags & 8) != 0 ? std::optional<kf::Text>(u"Shopping") : std::nullopt};
  const search::FindReplaceEngine::EngineSettings settings{
      .smartTypography = (flags & 16) != 0,
      .inlineFormattingDisabled = inlineFormattingDisabled,
      .prefixMapping = mapping};
  const auto resolved = search::FindReplaceEngine::resolve(source, scope, directives, settings);
  for (const kf::Range range : resolved.replacementDisplayRanges) {
    check(inside(range, resolved.displayText.size()), "replacements lie in the display text",
          shown);
  }
  for (const kf::Range range : resolved.replacementSourceRanges) {
    check(inside(range, resolved.bakedSource.size()), "replacements lie in the baked source",
          shown);
  }
  std::vector<markup::FindDirective> unbaked;
  for (const auto& directive : directives) {
    if (resolved.unbakedDirectiveLines.contains(directive.lineNumber)) unbaked.push_back(directive);
  }
  const auto rebuilt =
      search::FindReplaceEngine::resolve(resolved.bakedSource, scope, unbaked, settings);
  check(rebuilt.displayText == resolved.displayText, "the baked source displays as the item did",
        shown + "\nbaked: " + kf::toUtf8(resolved.bakedSource) + "\ndisplay: " +
            kf::toUtf8(resolved.displayText) + "\nrebuilt: " + kf::toUtf8(rebuilt.displayText));
  return 0;
}
