/*
 * Cuts a find line from its right end inwards: the location clause comes off first, then the
 * replacement, and what is left becomes the search term, which may still start with a backslash or
 * a type prefix. Since " @ " may also be meant as text, parseBothReadings can parse the line twice
 * and keep the second reading when its term differs.
 */
#include "core/markup/FindDirective.h"

#include "core/markup/DirectiveLocation.h"
#include "core/markup/InlineDisplayText.h"
#include "core/markup/MarkupText.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

namespace {

constexpr kf::TextView locationSeparator = u" @ ";
constexpr kf::TextView replacementSeparator = u" | ";

bool isPrefix(kf::TextView character, const PrefixMapping& mapping) {
  return !character.empty() && mapping.itemTypeForPrefix(character).has_value();
}

// Step 4: a leading backslash (always the backslash, whatever the escape entry says).
// Returns false when the term does not begin with one.
bool applyBackslash(kf::Text& term, std::optional<ItemType>& targetType,
                    const PrefixMapping& mapping) {
  if (!term.starts_with(u'\\')) return false;
  // A space after the backslash selects the escape type; a mapped prefix stays as literal text and
  // only the backslash goes; before anything else the backslash stays in the term.
  const kf::TextView next = text::clusterAt(term, 1);
  if (next == u" ") {
    targetType = ItemType::escape;
    term.erase(0, 2);
  } else if (isPrefix(next, mapping)) {
    term.erase(0, 1);
  }
  // True even when nothing was removed, so that parse does not go on to read the term's start as a
  // type.
  return true;
}

// Step 5: a prefix and a space at the start of the term name the type to search.
void applyTargetType(kf::Text& term, std::optional<ItemType>& targetType,
                     const PrefixMapping& mapping) {
  const kf::TextView first = text::clusterAt(term, 0);
  if (first.empty()) return;
  const std::optional<ItemType> type = mapping.itemTypeForPrefix(first);
  if (!type || text::clusterAt(term, first.size()) != u" ") return;
  targetType = type;
  term.erase(0, first.size() + 1);
}

}  // namespace

FindDirective FindDirective::parse(kf::TextView text, const PrefixMapping& mapping,
                                   int64_t lineNumber, bool inlineFormattingDisabled,
                                   bool ignoreLocationClause) {
  FindDirective directive{.lineNumber = lineNumber};
  kf::TextView working = text;
  if (!ignoreLocationClause) {
    // The last separator counts: «a @ b @ c» has the clause "c" and keeps «a @ b». If only blanks
    // follow it, the line has no clause and stays whole.
    const std::size_t at = text.rfind(locationSeparator);
    if (at != kf::TextView::npos) {
      const kf::TextView clause = kf::trimmedView(text.substr(at + locationSeparator.size()));
      if (!clause.empty()) {
        working = text.substr(0, at);
        DirectiveLocation location = DirectiveLocation::parse(clause, mapping);
        directive.locationHeading = std::move(location.heading);
        directive.locationBlockName = std::move(location.blockName);
        directive.locationType = location.type;
        directive.hasLocationClause = true;
      }
    }
  }

  kf::TextView term = kf::trimmedView(working);
  // Searched in what is left after the clause is cut, so a bar inside the clause is not seen.
  const std::size_t bar = working.rfind(replacementSeparator);
  if (bar != kf::TextView::npos) {
    const kf::TextView before = kf::trimmedView(working.substr(0, bar));
    const kf::TextView after = kf::trimmedView(working.substr(bar + replacementSeparator.size()));
    // Both sides need text; otherwise the bar stays part of the term and no replacement is set.
    if (!before.empty() && !after.empty()) {
      term = before;
      directive.replacement = kf::Text(after);
    }
  }

  // Only the term loses its inline markup; the replacement and the location keep theirs as typed.
  directive.searchTerm = inlineFormattingDisabled ? kf::Text(term) : inlineDisplayText(term);
  if (!applyBackslash(directive.searchTerm, directive.targetType, mapping)) {
    applyTargetType(directive.searchTerm, directive.targetType, mapping);
  }
  return directive;
}

FindReadings FindDirective::parseBothReadings(kf::TextView text, const PrefixMapping& mapping,
                                              int64_t lineNumber, bool inlineFormattingDisabled) {
  FindReadings readings{.first = parse(text, mapping, lineNumber, inlineFormattingDisabled, false)};
  if (!readings.first.hasLocationClause) return readings;
  FindDirective second = parse(text, mapping, lineNumber, inlineFormattingDisabled, true);
  // «a | b @ c» has the term "a" in both readings, so the one that would replace with «b @ c» is
  // dropped.
  if (second.searchTerm != readings.first.searchTerm) readings.second = std::move(second);
  return readings;
}

}  // namespace kestrow::markup
