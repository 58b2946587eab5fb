#include "core/search/SourceBaking.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <utility>

#include "core/formatting/InlineFormatter.h"
#include "core/formatting/TextStylizer.h"
#include "core/search/DisplayDerivation.h"
#include "core/search/DisplayDerivationCache.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FindTermIndex.h"
#include "core/search/RewriteTailCache.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CaseFoldSearch.h"
#include "platform/base/Whitespace.h"

namespace kestrow::search::FindReplaceEngine {

namespace {

using markup::FindDirective;
using markup::ItemType;

kf::Range unionOf(kf::Range a, kf::Range b) {
  const int64_t start = std::min(a.location, b.location);
  return {.location = start, .length = std::max(a.end(), b.end()) - start};
}

bool meets(kf::Range a, kf::Range b) {
  return std::max(a.location, b.location) < std::min(a.end(), b.end());
}

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

bool isBlank(char16_t unit) { return !isSurrogate(unit) && kf::isWhitespaceOrNewline(unit); }

kf::TextView bakedSlice(kf::TextView text, kf::Range range) {
  return text.substr(size_t(range.location), size_t(range.length));
}

void sortRanges(std::vector<kf::Range>& ranges) {
  std::sort(ranges.begin(), ranges.end(), [](kf::Range a, kf::Range b) {
    return a.location != b.location ? a.location < b.location : a.length < b.length;
  });
}

// Grows `target` by the source of the whitespace run `run` and returns the run's display text;
// nothing when the run has no source.
std::optional<kf::Text> takeInWhitespace(kf::Range& target, kf::Range run,
                                         const DisplayDerivation& derivation) {
  const auto source = derivation.map.sourceRange(run);
  if (!source) return std::nullopt;
  target = unionOf(target, *source);
  return kf::Text(bakedSlice(derivation.text, run));
}

// Whether `text` derives to itself under `type` and `settings` with nothing in between: the same
// text, a map that sends every range to itself, no formatting span and no protected range. Told
// from its units alone, more strictly than `displaysAsSource`: no "[" or "{" either, whatever
// the type (neither a span nor, in a table, a math embed). Such a text is one stretch with no
// marker, which the formatter maps unit for unit.
bool showsAsItself(kf::TextView text, std::optional<ItemType> type,
                   const EngineSettings& settings) {
  // `displaysAsSource` and the test for "[" and "{" in one pass over the text: it is asked of
  // every replacement a plain item takes.
  if (!settings.footnoteOrdinals.empty() || settings.smartTypography) return false;
  // Any "[" or "{" counts, whatever the type.
  constexpr bool spansMatter = true;
  return holdsNoInlineMarks(text, spansMatter,
                            !settings.inlineFormattingDisabled && type != ItemType::escape);
}

// The units of emphasis and code markers.
constexpr kf::TextView markerUnits = u"*`";

// Derives the display of an item's sources with one configuration: through `cache` when there
// is one (made for `settings`), otherwise anew each time.
struct Deriver {
  const EngineSettings& settings;
  DisplayDerivationCache* cache = nullptr;

  std::shared_ptr<const DisplayDerivation> operator()(kf::TextView source,
                                                      std::optional<ItemType> type) const {
    if (cache != nullptr) return cache->derive(source, type);
    return std::make_shared<const DisplayDerivation>(deriveDisplay(source, type, settings));
  }
};

// The source after one directive's replacements, and the committed replacement ranges in it;
// from `bake`, also the display derivation of the new source, and whether its text is the one
// before with each match replaced by `shownReplacement` and nothing else (every edit showed as
// exactly its match, with no whitespace kept around it).
struct Baked {
  kf::Text source;
  std::vector<kf::Range> ranges;
  std::shared_ptr<const DisplayDerivation> derivation;
  kf::Text shownReplacement;
  bool matchesReplacedInDisplay = false;
};

// The derivation of `next`, the source of `before` with `edit` made: spliced into `before` on the
// indexed route where the edit is local (see `splicedDerivation`), derived otherwise. The plain
// route, which the indexed one must agree with, derives every source.
std::shared_ptr<const DisplayDerivation> derivationAfter(
    const DisplayDerivation& before, kf::TextView source, const SourceEdit& edit,
    const kf::Text& next, std::optional<ItemType> type, const Deriver& derive, bool splices) {
  if (splices) {
    if (auto spliced =
            splicedDerivation(before, source, edit.target, edit.insertion, derive.settings)) {
      return std::make_shared<const DisplayDerivation>(std::move(*spliced));
    }
  }
  return derive(next, type);
}

// Rewrites every match, last to first, each checked by deriving the new source (or splicing its
// derivation, see `derivationAfter`) and comparing its display with the predicted one. Nothing when
// any match cannot be baked: the whole directive is then left to the display. `currentDerivation`,
// when given, is the derivation of `current` (deriving is pure: the same source gives the same
// derivation), and saves deriving it again.
std::optional<Baked> bake(const kf::Text& current, const std::vector<kf::Range>& committed,
                          const std::vector<kf::Range>& found, const FindDirective& directive,
                          std::optional<ItemType> type, const Deriver& derive,
                          const DisplayDerivation* currentDerivation = nullptr) {
  const kf::Text& replacement = *directive.replacement;
  // The indexed route, which passes `currentDerivation`, also takes a replacement that shows as
  // itself for its display; the plain route derives everything.
  const bool indexed = currentDerivation != nullptr;
  Baked baked{.source = current,
              .ranges = committed,
              .shownReplacement = indexed && showsAsItself(replacement, type, derive.settings)
                                      ? replacement
                                      : derive(replacement, type)->text,
              .matchesReplacedInDisplay = true};
  const kf::Text& shownReplacement = baked.shownReplacement;
  // The derivation of `baked.source` as it stands: the given one at first, then the check's.
  std::shared_ptr<const DisplayDerivation> derived;
  for (auto match = found.rbegin(); match != found.rend(); ++match) {
    if (!derived && !currentDerivation) derived = derive(baked.source, type);
    const DisplayDerivation& before = derived ? *derived : *currentDerivation;
    if (!termMatchesAt(*match, directive.searchTerm, before.text)) return std::nullopt;
    const auto edit = makeSourceEdit(*match, replacement, before);
    if (!edit) return std::nullopt;
    const auto& protectedRanges = before.protectedSourceRanges;
    if (std::any_of(protectedRanges.begin(), protectedRanges.end(),
                    [&](kf::Range range) { return meets(range, edit->target); })) {
      return std::nullopt;
    }
    const kf::TextView shown = before.text;
    kf::Text predicted(shown.substr(0, size_t(edit->displayTarget.location)));
    predicted += edit->preservedDisplayPrefix;
    predicted += shownReplacement;
    predicted += edit->preservedDisplaySuffix;
    predicted += shown.substr(size_t(edit->displayTarget.end()));

    kf::Text next = baked.source;
    next.replace(size_t(edit->target.location), size_t(edit->target.length), edit->insertion);
    std::shared_ptr<const DisplayDerivation> after =
        derivationAfter(before, baked.source, *edit, next, type, derive, indexed);
    if (after->text != predicted) return std::nullopt;
    // The display shows as predicted: with the edit covering exactly the match and keeping no
    // whitespace, that is the match replaced by the shown replacement.
    baked.matchesReplacedInDisplay =
        baked.matchesReplacedInDisplay && edit->displayTarget == *match &&
        edit->preservedDisplayPrefix.empty() && edit->preservedDisplaySuffix.empty();
    baked.ranges = adjustRanges(baked.ranges, edit->target, std::ssize(edit->insertion));
    baked.ranges.push_back(edit->replacementRange);
    baked.source = std::move(next);
    derived = std::move(after);
  }
  baked.derivation = std::move(derived);
  return baked;
}

// What is left of `range` once `edited` was replaced by `newLength` units: the range itself
// before the edit, moved after it, and where the edit cut through it, the part before the edit
// and the part after the new units (either may be empty).
std::pair<kf::Range, kf::Range> rangeAfterEdit(kf::Range range, kf::Range edited,
                                               int64_t newLength) {
  if (range.end() <= edited.location) return {range, {}};
  if (range.location >= edited.end()) {
    return {{.location = range.location + newLength - edited.length, .length = range.length}, {}};
  }
  return {{.location = range.location,
           .length = std::max<int64_t>(0, edited.location - range.location)},
          {.location = edited.location + newLength,
           .length = std::max<int64_t>(0, range.end() - edited.end())}};
}

// `adjustRanges` written into `ranges` itself. The pieces may stand in another order (a range
// cut in two leaves its second piece at the end), which no reader of the committed ranges sees:
// they are sorted before they are shown.
void adjustRangesInPlace(std::vector<kf::Range>& ranges, kf::Range edited, int64_t newLength) {
  const std::size_t count = ranges.size();
  std::size_t kept = 0;
  std::vector<kf::Range> cutOff;  // second pieces of ranges the edit cut through
  for (std::size_t k = 0; k < count; ++k) {
    const auto [first, second] = rangeAfterEdit(ranges[k], edited, newLength);
    if (second.length > 0) cutOff.push_back(second);
    if (first.length > 0) ranges[kept++] = first;
  }
  ranges.resize(kept);
  ranges.insert(ranges.end(), cutOff.begin(), cutOff.end());
}

// `termMatchesAt` told without a search where `term` and the matched units are ASCII: the search
// confined to the range then finds the whole range exactly when the units equal the term's but
// for case (no CR-LF pair is cut at the ends of the searched text). Nothing for other texts.
std::optional<bool> asciiTermMatchesAt(kf::Range range, kf::TextView term, kf::TextView text) {
  if (range.location < 0 || range.length < 0 || range.end() > std::ssize(text)) return false;
  const kf::TextView units = bakedSlice(text, range);
  const auto isAscii = [](kf::TextView view) {
    return std::all_of(view.begin(), view.end(), [](char16_t unit) { return unit < 0x80; });
  };
  if (term.empty() || !isAscii(term) || !isAscii(units)) return std::nullopt;
  const auto lower = [](char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit - u'A' + u'a') : unit;
  };
  return units.size() == term.size() &&
         std::equal(units.begin(), units.end(), term.begin(),
                    [&](char16_t a, char16_t b) { return lower(a) == lower(b); });
}

// `bake` where the current source and the replacement show as themselves (see `showsAsItself`),
// and so does every source between: each derivation is the identity, a match's edit is the match
// itself, and the rewritten source shows exactly as predicted. Only the check that the term
// still matches there is left to make, and it is made first for every match: `bake` checks each
// in the source with the later matches rewritten, whose text up to the match's end is the
// current one. Rewrites `current` and `committed` (unless it is null) in place and returns true,
// or leaves them alone and returns false where `bake` gives nothing.
bool bakeShownAsItself(kf::Text& current, std::vector<kf::Range>* committed,
                       const std::vector<kf::Range>& found, const FindDirective& directive) {
  for (const kf::Range match : found) {
    if (!termMatchesAt(match, directive.searchTerm, current)) return false;
  }
  const kf::Text& replacement = *directive.replacement;
  for (auto match = found.rbegin(); match != found.rend(); ++match) {
    current.replace(size_t(match->location), size_t(match->length), replacement);
    if (committed == nullptr) continue;
    adjustRangesInPlace(*committed, *match, std::ssize(replacement));
    committed->push_back({.location = match->location, .length = std::ssize(replacement)});
  }
  return true;
}

// How a replacement shows when it is applied to the display alone.
kf::Text shownReplacement(const kf::Text& replacement, bool literal) {
  return literal ? replacement : formatting::InlineFormatter::cachedParse(replacement)->text();
}

// The display-only form of a replacement: every match replaced, last to first, with the ranges
// of earlier replacements kept in step.
void replaceInDisplay(kf::Text& text, std::vector<kf::Range>& ranges,
                      const std::vector<kf::Range>& found, const kf::Text& shown) {
  for (auto match = found.rbegin(); match != found.rend(); ++match) {
    ranges = adjustRanges(ranges, *match, std::ssize(shown));
    text.replace(size_t(match->location), size_t(match->length), shown);
    ranges.push_back({.location = match->location, .length = std::ssize(shown)});
  }
}

}  // namespace

std::optional<SourceEdit> makeSourceEdit(kf::Range match, kf::TextView replacement,
                                         const DisplayDerivation& derivation) {
  auto target = derivation.map.sourceRange(match);
  if (!target) return std::nullopt;
  std::vector<const FormattingSpan*> closers;
  std::vector<const FormattingSpan*> reopeners;
  for (const FormattingSpan& span : derivation.formattingSpans) {
    const kf::Range shown = span.displayRange;
    if (!meets(shown, match)) continue;
    if (shown.location < match.location) {
      closers.push_back(&span);
      if (shown.end() <= match.end()) {
        target = unionOf(*target, span.closingMarkerRange);
      } else {
        reopeners.push_back(&span);
      }
    } else if (shown.end() > match.end()) {
      target = unionOf(*target, span.openingMarkerRange);
      reopeners.push_back(&span);
    } else {
      target = unionOf(*target, span.sourceRange);
    }
  }
  // Innermost closes first; outermost reopens first.
  std::stable_sort(closers.begin(), closers.end(), [](const auto* a, const auto* b) {
    return a->openingMarkerRange.location > b->openingMarkerRange.location;
  });
  std::stable_sort(reopeners.begin(), reopeners.end(), [](const auto* a, const auto* b) {
    return a->openingMarkerRange.location < b->openingMarkerRange.location;
  });

  SourceEdit edit;
  if (!closers.empty()) {
    int64_t bound = 0;
    for (const auto* span : closers) bound = std::max(bound, span->displayRange.location);
    if (const auto run = whitespaceBefore(match.location, bound, derivation.text)) {
      auto text = takeInWhitespace(*target, *run, derivation);
      if (!text) return std::nullopt;
      edit.preservedDisplayPrefix = std::move(*text);
    }
  }
  if (!reopeners.empty()) {
    int64_t bound = reopeners.front()->displayRange.end();
    for (const auto* span : reopeners) bound = std::min(bound, span->displayRange.end());
    if (const auto run = whitespaceAfter(match.end(), bound, derivation.text)) {
      auto text = takeInWhitespace(*target, *run, derivation);
      if (!text) return std::nullopt;
      edit.preservedDisplaySuffix = std::move(*text);
    }
  }

  kf::Text closing;
  for (const auto* span : closers) closing += span->marker;
  closing += edit.preservedDisplayPrefix;
  edit.insertion = closing;
  edit.insertion += replacement;
  edit.insertion += edit.preservedDisplaySuffix;
  for (const auto* span : reopeners) edit.insertion += span->marker;

  const auto displayTarget = derivation.map.displayRange(*target);
  if (!displayTarget) return std::nullopt;
  edit.target = *target;
  edit.displayTarget = *displayTarget;
  edit.replacementRange = {.location = target->location + std::ssize(closing),
                           .length = std::ssize(replacement)};
  return edit;
}

std::vector<kf::Range> adjustRanges(const std::vector<kf::Range>& ranges, kf::Range edited,
                                    int64_t newLength) {
  std::vector<kf::Range> adjusted;
  for (const kf::Range range : ranges) {
    const auto [first, second] = rangeAfterEdit(range, edited, newLength);
    if (first.length > 0) adjusted.push_back(first);
    if (second.length > 0) adjusted.push_back(second);
  }
  return adjusted;
}

bool termMatchesAt(kf::Range range, kf::TextView term, kf::TextView text) {
  if (range.location < 0 || range.length < 0 || range.end() > std::ssize(text)) return false;
  // Most terms and matched units are ASCII: told without a search (a rewrite checks each match).
  if (const std::optional<bool> ascii = asciiTermMatchesAt(range, term, text)) return *ascii;
  return kf::findCi(text.substr(0, size_t(range.end())), term, range.location) == range;
}

std::optional<kf::Range> whitespaceBefore(int64_t position, int64_t lowerBound, kf::TextView text) {
  position = std::min(position, std::ssize(text));
  lowerBound = std::max<int64_t>(lowerBound, 0);
  if (lowerBound >= position) return std::nullopt;
  int64_t start = position;
  while (start > lowerBound && isBlank(text[size_t(start - 1)])) --start;
  if (start == position) return std::nullopt;
  return kf::Range{.location = start, .length = position - start};
}

std::optional<kf::Range> whitespaceAfter(int64_t position, int64_t upperBound, kf::TextView text) {
  upperBound = std::min(upperBound, std::ssize(text));
  position = std::max<int64_t>(position, 0);
  if (upperBound <= position) return std::nullopt;
  int64_t end = position;
  while (end < upperBound && isBlank(text[size_t(end)])) ++end;
  if (end == position) return std::nullopt;
  return kf::Range{.location = position, .length = end - position};
}

std::vector<kf::Range> displayRanges(const std::vector<kf::Range>& sourceRanges,
                                     const formatting::SourceDisplayRangeMap& map) {
  std::vector<kf::Range> result;
  for (const kf::Range range : sourceRanges) {
    if (range.length <= 0 || range.location < 0 || range.end() > map.sourceLength) continue;
    if (const auto shown = map.displayRange(range)) result.push_back(*shown);
  }
  sortRanges(result);
  return result;
}

Resolution resolveItem(kf::TextView source, const ItemScope& scope,
                       const std::vector<FindDirective>& directives,
                       const EngineSettings& settings) {
  const auto type = scope.itemType;
  const bool literal = settings.inlineFormattingDisabled || type == ItemType::escape;
  Resolution result;
  kf::Text current(source);
  std::vector<kf::Range> committed;
  // Once a directive could not be baked, this and every later directive act on the display only.
  std::optional<kf::Text> displayOnly;
  std::vector<kf::Range> displayOnlyRanges;
  // The display of `current`, derived once for every directive that reads it and again only
  // after a directive baked `current` anew.
  std::optional<DisplayDerivation> derived;

  for (const FindDirective& directive : directives) {
    if (!directiveApplies(directive, scope)) continue;
    if (displayOnly) {
      const auto found = matches(directive.searchTerm, *displayOnly);
      if (found.empty()) continue;
      result.matchedDirectiveLines.insert(directive.lineNumber);
      if (!directive.replacement) continue;
      const kf::Text shown = shownReplacement(*directive.replacement, literal);
      replaceInDisplay(*displayOnly, displayOnlyRanges, found, shown);
      result.unbakedDirectiveLines.insert(directive.lineNumber);
      continue;
    }
    if (!derived) derived = deriveDisplay(current, type, settings);
    const auto found = matches(directive.searchTerm, derived->text);
    if (found.empty()) continue;
    result.matchedDirectiveLines.insert(directive.lineNumber);
    // A find-only directive changes nothing here: highlighting is the caller's business.
    if (!directive.replacement) continue;
    if (auto baked =
            bake(current, committed, found, directive, type, Deriver{.settings = settings})) {
      current = std::move(baked->source);
      committed = std::move(baked->ranges);
      derived.reset();
      continue;
    }
    displayOnlyRanges = displayRanges(committed, derived->map);
    displayOnly = derived->text;
    const kf::Text shown = shownReplacement(*directive.replacement, literal);
    replaceInDisplay(*displayOnly, displayOnlyRanges, found, shown);
    result.unbakedDirectiveLines.insert(directive.lineNumber);
  }

  std::erase_if(committed, [](kf::Range range) { return range.length < 1; });
  sortRanges(committed);
  result.replacementSourceRanges = committed;
  if (displayOnly) {
    result.displayText = std::move(*displayOnly);
    sortRanges(displayOnlyRanges);
    result.replacementDisplayRanges = std::move(displayOnlyRanges);
  } else {
    if (!derived) derived = deriveDisplay(current, type, settings);
    result.displayText = derived->text;
    result.replacementDisplayRanges = displayRanges(committed, derived->map);
  }
  result.bakedSource = std::move(current);
  return result;
}

namespace {

// The indexed loop visits directives by ascending position, and a program lists its directives
// by line, so a line usually goes last: hinted there, a long chain of rewrites adds each line in
// constant time rather than searching the tree for it. Any other line is placed as usual.
void addLine(std::set<int64_t>& lines, int64_t line) { lines.insert(lines.end(), line); }

// What a caller reads of a resolution: all of it, or only its display text and whether any
// directive matched (a display pass), which spares keeping the lines and ranges.
enum class Reading { whole, displayAlone };

struct IndexedResolution {
  Resolution resolution;  // with `Reading::displayAlone`, only its display text
  bool matched = false;
};

// For a display pass: the cache of the tails of the directive list (made for the very
// directives and settings resolved), and the reaching bits of the item, which with its state
// name a tail.
struct TailReuse {
  RewriteTailCache* cache = nullptr;
  std::span<const uint64_t> reaching;
};

// The indexed loop, with `reaches(position)` standing for directiveApplies of that directive.
template <typename Reaches>
IndexedResolution resolveIndexed(kf::TextView source, const ItemScope& scope,
                                 const std::vector<FindDirective>& directives,
                                 const EngineSettings& settings, const FindTermIndex& index,
                                 uint32_t firstReaching, Reaches reaches,
                                 DisplayDerivationCache* derivations = nullptr,
                                 Reading reading = Reading::whole, TailReuse tails = {}) {
  // The plain loop of `resolveItem`, visiting only the directives the index names for the text
  // as it stands at their turn. Every other directive would find nothing and change nothing
  // there, so skipping it gives the same result. The names are worked out again after each
  // change of the text.
  const auto type = scope.itemType;
  const bool literal = settings.inlineFormattingDisabled || type == ItemType::escape;
  const bool whole = reading == Reading::whole;
  Resolution result;
  bool matched = false;
  const auto addMatched = [&](int64_t line) {
    matched = true;
    if (whole) addLine(result.matchedDirectiveLines, line);
  };
  const auto addUnbaked = [&](int64_t line) {
    if (whole) addLine(result.unbakedDirectiveLines, line);
  };
  // The states this item passes through at its replacing matches are remembered, each to end
  // as the item does (see RewriteTailCache); only a display reading, which shows nothing but
  // the text, is answered from a tail.
  const bool reusesTails = !whole && tails.cache != nullptr;
  if (reusesTails) tails.cache->startItem(type, tails.reaching);
  kf::Text current(source);
  std::vector<kf::Range> committed;
  std::optional<kf::Text> displayOnly;
  std::vector<kf::Range> displayOnlyRanges;
  // The display of `current`, derived once per state of `current`, and only when `current`
  // does not show as itself: most items are plain text, and so are most replacements, and
  // those are searched and rewritten with no derivation at all.
  const Deriver derive{.settings = settings, .cache = derivations};
  std::shared_ptr<const DisplayDerivation> derived;
  bool currentShownAsItself = showsAsItself(current, type, settings);
  const auto derivedText = [&]() -> const DisplayDerivation& {
    if (!derived) derived = derive(current, type);
    return *derived;
  };
  const auto shownText = [&]() -> kf::TextView {
    return currentShownAsItself ? kf::TextView(current) : kf::TextView(derivedText().text);
  };

  // The first directive not yet visited; none before `firstReaching` reaches the item.
  uint32_t next = firstReaching;
  bool textChanged = true;
  // The terms the index finds in the text searched at this turn (the display only, or the
  // display of `current`), which is folded once for the index and every directive visited
  // until it changes.
  FindTermIndex::Found named;
  std::optional<kf::FoldedSearchText> searched;
  // The matches of the terms find-only directives searched in the text as it stands: a later
  // directive of the same term finds exactly these, until the text changes. A long note holds
  // many directives of one term, and most of them only find.
  std::vector<std::pair<kf::TextView, std::vector<kf::Range>>> foundInText;
  // After `found` of the searched text were replaced by `replacement`, giving `now`: the folding
  // and the names are made from the ones before where the splice allows, so a rewrite costs
  // about its own length rather than the item's (see FoldedSearchText::splice, which rewrites
  // the search text itself, and FindTermIndex::foundAfterChange); otherwise they are made anew
  // at the next turn.
  // The form of the directive's own term is dropped at once when the rewrite left none of it,
  // rather than at the visit of the next directive of that term.
  const auto searchedAfter = [&](std::size_t position, const std::vector<kf::Range>& found,
                                 kf::TextView replacement, kf::TextView now) {
    foundInText.clear();
    const std::optional<std::vector<kf::Range>> foldedReplacements =
        searched->splice(now, found, replacement);
    if (!foldedReplacements) {
      textChanged = true;
      return;
    }
    named = index.foundAfterChange(std::move(named), searched->folded(), *foldedReplacements);
    if (!searched->mayFind(directives[position].searchTerm)) {
      named = index.withoutFormOf(std::move(named), uint32_t(position));
    }
  };
  while (true) {
    if (textChanged) {
      searched.emplace(displayOnly ? kf::TextView(*displayOnly) : shownText());
      named = index.foundInFolded(searched->folded());
      foundInText.clear();
      textChanged = false;
    }
    const std::optional<uint32_t> visited = index.firstFrom(named, next);
    if (!visited) break;
    const std::size_t position = *visited;
    next = *visited + 1;
    if (!reaches(position)) continue;
    const FindDirective& directive = directives[position];
    const auto known = std::find_if(
        foundInText.begin(), foundInText.end(),
        [&](const auto& searchedTerm) { return searchedTerm.first == directive.searchTerm; });
    if (known != foundInText.end() && !directive.replacement) {
      // Matched in this very text by an earlier directive of the same term.
      addMatched(directive.lineNumber);
      continue;
    }
    auto found =
        known != foundInText.end() ? known->second : searched->findAll(directive.searchTerm);
    if (found.empty()) {
      // No other term of the same folded form matches this text either: their directives need
      // no visit until the text changes (a change names again what it may have written).
      named = index.withoutFormOf(std::move(named), uint32_t(position));
      continue;
    }
    if (!directive.replacement) {
      // A find-only directive changes nothing here: highlighting is the caller's business.
      addMatched(directive.lineNumber);
      foundInText.emplace_back(directive.searchTerm, std::move(found));
      continue;
    }
    if (reusesTails) {
      // What follows depends only on the text, whether it is the display alone, the type and
      // the directives from here on that reach the item.
      const kf::TextView text = displayOnly ? kf::TextView(*displayOnly) : kf::TextView(current);
      const uint32_t tail = tails.cache->tail(uint32_t(position), displayOnly.has_value());
      if (const std::optional<uint32_t> ending = tails.cache->findOrRemember(text, tail)) {
        result.displayText = kf::Text(tails.cache->ending(*ending));
        tails.cache->finish(*ending);
        return {.resolution = std::move(result), .matched = true};
      }
    }
    if (displayOnly) {
      addMatched(directive.lineNumber);
      const kf::Text shown = shownReplacement(*directive.replacement, literal);
      replaceInDisplay(*displayOnly, displayOnlyRanges, found, shown);
      addUnbaked(directive.lineNumber);
      searchedAfter(position, found, shown, *displayOnly);
      continue;
    }
    addMatched(directive.lineNumber);
    if (currentShownAsItself && showsAsItself(*directive.replacement, type, settings)) {
      if (bakeShownAsItself(current, whole ? &committed : nullptr, found, directive)) {
        derived.reset();
        // The text searched is `current` itself, before and after.
        searchedAfter(position, found, *directive.replacement, current);
        continue;
      }
    } else if (auto baked =
                   bake(current, committed, found, directive, type, derive, &derivedText())) {
      current = std::move(baked->source);
      committed = std::move(baked->ranges);
      derived = std::move(baked->derivation);
      currentShownAsItself = showsAsItself(current, type, settings);
      if (baked->matchesReplacedInDisplay) {
        // As on the plain route: the text searched is the one before with the matches replaced.
        searchedAfter(position, found, baked->shownReplacement, shownText());
      } else {
        textChanged = true;
      }
      continue;
    }
    const DisplayDerivation& shownNow = derivedText();
    if (whole) displayOnlyRanges = displayRanges(committed, shownNow.map);
    displayOnly = shownNow.text;
    const kf::Text shown = shownReplacement(*directive.replacement, literal);
    replaceInDisplay(*displayOnly, displayOnlyRanges, found, shown);
    addUnbaked(directive.lineNumber);
    textChanged = true;
  }

  if (!whole) {
    // The display text as below, without the ranges; nothing is shown when nothing matched.
    if (!matched) return {};
    result.displayText = displayOnly            ? std::move(*displayOnly)
                         : currentShownAsItself ? std::move(current)
                                                : derivedText().text;
    if (reusesTails) {
      if (const std::optional<uint32_t> ending = tails.cache->addEnding(result.displayText)) {
        tails.cache->finish(*ending);
      }
    }
    return {.resolution = std::move(result), .matched = true};
  }
  std::erase_if(committed, [](kf::Range range) { return range.length < 1; });
  sortRanges(committed);
  result.replacementSourceRanges = committed;
  if (displayOnly) {
    result.displayText = std::move(*displayOnly);
    sortRanges(displayOnlyRanges);
    result.replacementDisplayRanges = std::move(displayOnlyRanges);
  } else if (currentShownAsItself) {
    // The identity map keeps each committed range that lies in the text.
    result.displayText = current;
    result.replacementDisplayRanges =
        displayRanges(committed, formatting::SourceDisplayRangeMap::identity(current));
  } else {
    const DisplayDerivation& finished = derivedText();
    result.displayText = finished.text;
    result.replacementDisplayRanges = displayRanges(committed, finished.map);
  }
  result.bakedSource = std::move(current);
  return {.resolution = std::move(result), .matched = matched};
}

}  // namespace

namespace {

// The indexed loop for a caller that knows which directives reach the item (see the public
// `resolveItem` taking `reaching`), read as `reading` says.
IndexedResolution resolveReaching(kf::TextView source, const ItemScope& scope,
                                  const std::vector<FindDirective>& directives,
                                  const EngineSettings& settings, const FindTermIndex& index,
                                  std::span<const uint64_t> reaching,
                                  DisplayDerivationCache* derivations, Reading reading,
                                  RewriteTailCache* tails = nullptr) {
  // A cache made with other settings would answer for another configuration.
  assert(derivations == nullptr || &derivations->settings() == &settings);
  if (index.size() != directives.size()) {
    Resolution plain = resolveItem(source, scope, directives, settings);
    const bool matched = !plain.matchedDirectiveLines.empty();
    return {.resolution = std::move(plain), .matched = matched};
  }
  if (reaching.size() * 64 < directives.size()) {
    return resolveIndexed(
        source, scope, directives, settings, index, 0,
        [&](std::size_t position) { return directiveApplies(directives[position], scope); },
        derivations, reading);
  }
  // Most directives lie above most items: the visit starts at the first that reaches it.
  uint32_t firstReaching = 0;
  for (std::size_t w = 0; w < reaching.size(); ++w) {
    if (reaching[w] != 0) {
      firstReaching = static_cast<uint32_t>(64 * w + std::countr_zero(reaching[w]));
      break;
    }
    firstReaching = static_cast<uint32_t>(64 * (w + 1));
  }
  // A cache made for other directives or settings would answer for another resolution.
  if (tails != nullptr && !tails->serves(directives, settings)) tails = nullptr;
  return resolveIndexed(
      source, scope, directives, settings, index, firstReaching,
      [&](std::size_t position) { return (reaching[position / 64] >> (position % 64) & 1) != 0; },
      derivations, reading, {.cache = tails, .reaching = reaching});
}

}  // namespace

Resolution resolveItem(kf::TextView source, const ItemScope& scope,
                       const std::vector<FindDirective>& directives, const EngineSettings& settings,
                       const FindTermIndex& index) {
  if (index.size() != directives.size()) return resolveItem(source, scope, directives, settings);
  return resolveIndexed(
             source, scope, directives, settings, index, 0,
             [&](std::size_t position) { return directiveApplies(directives[position], scope); })
      .resolution;
}

Resolution resolveItem(kf::TextView source, const ItemScope& scope,
                       const std::vector<FindDirective>& directives, const EngineSettings& settings,
                       const FindTermIndex& index, std::span<const uint64_t> reaching,
                       DisplayDerivationCache* derivations) {
  return resolveReaching(source, scope, directives, settings, index, reaching, derivations,
                         Reading::whole)
      .resolution;
}

bool findsNothing(kf::TextView source, std::optional<ItemType> type,
                  const std::vector<FindDirective>& directives, const EngineSettings& settings,
                  const FindTermIndex& index, std::span<const uint64_t> reaching) {
  // Only the route of `resolveReaching` that reads `reaching` and the index alone: the others
  // test the scope or visit every directive.
  if (index.size() != directives.size() || reaching.size() * 64 < directives.size()) return false;
  // A text that shows as itself (see `showsAsItself`) is what `resolveIndexed` searches first;
  // with no reaching term named there it visits no directive and matches nothing.
  if (!settings.footnoteOrdinals.empty()) return false;
  const InlineMarks marks = inlineMarksIn(source);
  if (marks.spans) return false;
  const bool literal = settings.inlineFormattingDisabled || type == ItemType::escape;
  const bool unmarked = literal || (!marks.markers && !marks.backslash);
  // Typography is applied to the one stretch such a text is, and a stretch the stylizer leaves
  // as it is shows as it would without typography (the derivation asks `leavesTextAsItIs` of
  // it, trailing blanks trimmed or not: trimming asks more). A marked text's stretch is not the
  // source: it is not told.
  if (settings.smartTypography &&
      !(unmarked && formatting::TextStylizer::leavesTextAsItIs(source, {.trimTrailing = true}))) {
    return false;
  }
  if (unmarked) return !index.mayHoldAnyOf(source, reaching);
  // Formatted, with emphasis and code markers but no escape (and, above, no opaque span, nor in
  // a table a math embed), the text is one plain stretch, which the formatter shows as it is but
  // for the runs of markers it pairs: those it leaves out, every other unit (unpaired markers,
  // runs of four stars and more, code) it keeps, in order. The index walks it with all of the
  // markers left out.
  return !marks.backslash && !index.mayHoldAnyOf(source, reaching, markerUnits);
}

std::optional<kf::Text> resolveItemDisplay(
    kf::TextView source, const ItemScope& scope, const std::vector<FindDirective>& directives,
    const EngineSettings& settings, const FindTermIndex& index, std::span<const uint64_t> reaching,
    DisplayDerivationCache* derivations, RewriteTailCache* tails) {
  IndexedResolution resolved = resolveReaching(source, scope, directives, settings, index, reaching,
                                               derivations, Reading::displayAlone, tails);
  if (!resolved.matched) return std::nullopt;
  return std::move(resolved.resolution.displayText);
}

}  // namespace kestrow::search::FindReplaceEngine
