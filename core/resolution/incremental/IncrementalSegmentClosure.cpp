#include <algorithm>
#include <cassert>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/markup/DirectiveLocation.h"
#include "core/resolution/incremental/IncrementalPreparationInternal.h"
#include "platform/base/CaseFold.h"

namespace kestrow::resolution::preparation {

namespace {

using markup::ItemType;

// The segment of an edit in a note whose directives can reach past the rules.
//
// A segment run resolves again the directives strictly between two rules, starting from the
// previous result with every record of the entries between them taken back, and keeps the rest.
// That is exact when nothing outside the segment acts on or reads what the segment holds, and
// nothing inside acts outside it. Every directive looks only at lines above its own; without a
// location clause it stays between the rule above it and its line; moves and write-tos find
// their destination there too. What reaches further:
// - a location clause lifts the floor: the directive looks at every line above it whose section
//   heading (rules do not end those) or block name the clause admits;
// - a block-form directive acts on every member of the named block it matches, wherever;
// - a heading removal re-parents its section's items under the nearest heading above that is
//   not removed, which reads the removal state of headings in earlier segments.
// So the segment starts as the one between the rules around the edit and grows until it is
// closed: a clause inside that admits a line above it takes the floor to the note's start; a
// clause below that admits a line inside takes the ceiling to the rule after it. No named block
// (one group of lines) may have members on both sides of it, and heading removals may not stand
// both inside and below. The edited line itself must not be a rule (the barriers follow them),
// nor become or stop being a heading (the sections follow them); both its old and its new form
// count as inside. No segment (the whole note) when the closure gives up or covers everything.
// A line with a location clause, and the clause's text (a view of its entry's).
struct ScopedLine {
  int64_t line = 0;
  kf::TextView clause;
};

// What the segment's closure reads of a note: the kept outline's short lists of lines, which
// the closure bisects and walks instead of walking every entry several times. A text is read
// from its entry only when the closure comes to its line, rather than every heading's, clause's
// and named entry's gathered for each closure. For one closure; the entries and the outline
// outlive it.
struct NoteOutline {
  const std::vector<DocumentEntry>& entries;
  const SegmentOutline& kept;
  // The edited line's clause before the edit: what it did counts as inside too.
  std::optional<ScopedLine> formerClause;
  // The words before the edit of the headings it renamed or took out, and the edited line they
  // count as names of: clauses that admitted them may no longer admit the sections.
  std::span<const kf::SharedText> formerHeadings;
  int64_t formerHeadingsLine = 0;

  [[nodiscard]] kf::TextView clauseOf(const OutlineLine& at) const {
    return *entries[at.position].scopeLocation();
  }
  [[nodiscard]] kf::TextView headingOf(const OutlineLine& at) const {
    return entries[at.position].content;
  }
  [[nodiscard]] kf::TextView blockNameOf(const OutlineLine& at) const {
    return *entries[at.position].blockName();
  }
  [[nodiscard]] std::optional<kf::TextView> blockGroupOf(const OutlineLine& at) const {
    const DocumentEntry& entry = entries[at.position];
    if (!entry.blockGroupId) return std::nullopt;
    return kf::TextView(*entry.blockGroupId);
  }
  // Whether `visit(line, clause)` holds for one of the lines with a clause, in line order and
  // the edited line's former clause last; `clause()` reads the clause's text.
  template <class Visit>
  bool anyScoped(Visit visit) const {
    for (const OutlineLine& at : kept.scoped) {
      if (visit(at.line, [&] { return clauseOf(at); })) return true;
    }
    return formerClause && visit(formerClause->line, [&] { return formerClause->clause; });
  }
};

bool removesHeading(const DocumentEntry& entry) {
  return entry.type == ItemType::removal && entry.completionTarget == ItemType::heading;
}

}  // namespace

SegmentOutline keptOutlineOf(const std::vector<DocumentEntry>& entries) {
  SegmentOutline outline;
  for (std::size_t position = 0; position < entries.size(); ++position) {
    const DocumentEntry& entry = entries[position];
    const OutlineLine at{.line = entry.line, .position = position};
    if (entry.type == ItemType::horizontalRule) outline.rules.push_back(entry.line);
    if (removesHeading(entry)) outline.headingRemovals.push_back(entry.line);
    if (entry.scopeLocation()) outline.scoped.push_back(at);
    if (entry.type == ItemType::heading) outline.headings.push_back(at);
    if (entry.blockName()) outline.named.push_back(at);
  }
  return outline;
}

namespace {

// Puts `line` into, or takes it out of, the line-ordered `lines`.
template <class Lines, class Line>
void placeLine(Lines& lines, const Line& line, bool present) {
  const auto at =
      std::lower_bound(lines.begin(), lines.end(), line, [](const auto& a, const auto& b) {
        if constexpr (std::is_same_v<Line, int64_t>) {
          return a < b;
        } else {
          return a.line < b.line;
        }
      });
  const bool there = at != lines.end() && [&] {
    if constexpr (std::is_same_v<Line, int64_t>) {
      return *at == line;
    } else {
      return at->line == line.line;
    }
  }();
  if (present && !there) lines.insert(at, line);
  if (!present && there) lines.erase(at);
}

}  // namespace

std::shared_ptr<const SegmentOutline> patchedOutline(std::shared_ptr<const SegmentOutline> prior,
                                                     std::size_t position,
                                                     const DocumentEntry& before,
                                                     const DocumentEntry& after) {
  if (!prior) return nullptr;
  const auto isRule = [](const DocumentEntry& e) { return e.type == ItemType::horizontalRule; };
  const auto isHeading = [](const DocumentEntry& e) { return e.type == ItemType::heading; };
  if (isRule(before) != isRule(after) || isHeading(before) != isHeading(after) ||
      before.blockName() != after.blockName() || before.blockGroupId != after.blockGroupId) {
    return nullptr;
  }
  // A heading's words are read from the entries, not held: its place stays, the closures that
  // may have read the words go.
  const bool headingWords = isHeading(after) && before.content != after.content;
  if (!headingWords && before.scopeLocation() == after.scopeLocation() &&
      removesHeading(before) == removesHeading(after)) {
    return prior;
  }
  auto patched = std::make_shared<SegmentOutline>(*prior);
  patched->closures.clear();
  patched->closureMapping.reset();
  placeLine(patched->scoped, OutlineLine{.line = after.line, .position = position},
            after.scopeLocation().has_value());
  placeLine(patched->headingRemovals, int64_t{after.line}, removesHeading(after));
  return patched;
}

namespace {

// Whether `text` is `last`'s text. The entries of one block share its texts (a block's name and
// group are boxed once), so most comparisons of a run of them are of the very same characters.
bool sameAsLast(kf::TextView text, const std::optional<kf::TextView>& last) {
  return last && ((text.data() == last->data() && text.size() == last->size()) || text == *last);
}

// The first of the line-ordered `lines` (entries, named lines) on `line` or below it.
template <class Lines>
auto firstAtOrBelow(const Lines& lines, int64_t line) {
  return std::lower_bound(lines.begin(), lines.end(), line,
                          [](const auto& e, int64_t l) { return e.line < l; });
}

// The section headings and the distinct block names of the entries on lines `from` to `to`
// (inclusive): the names a location clause is compared with. Headings are listed in line order,
// each once unless the note repeats it; a block's entries share its name, which is looked up
// once per run of entries that share it.
struct RegionNames {
  std::vector<kf::TextView> headings;
  std::unordered_set<kf::TextView> blockNames;
};

RegionNames regionNames(int64_t from, int64_t to, const NoteOutline& outline) {
  RegionNames names;
  // The heading in force on `from` (the last one above it), then those of the region.
  const std::vector<OutlineLine>& headings = outline.kept.headings;
  auto heading = firstAtOrBelow(headings, from);
  const int64_t firstLine = heading != headings.begin() ? std::prev(heading)->line : from;
  if (heading != headings.begin()) names.headings.push_back(outline.headingOf(*std::prev(heading)));
  for (; heading != headings.end() && heading->line <= to; ++heading) {
    names.headings.push_back(outline.headingOf(*heading));
  }
  // The headings' former words, when their line is in the region.
  if (firstLine <= outline.formerHeadingsLine && outline.formerHeadingsLine <= to) {
    names.headings.insert(names.headings.end(), outline.formerHeadings.begin(),
                          outline.formerHeadings.end());
  }
  std::size_t namedCount = 0;
  std::optional<kf::TextView> lastBlockName;
  const std::vector<OutlineLine>& named = outline.kept.named;
  for (auto it = firstAtOrBelow(named, from); it != named.end() && it->line <= to; ++it) {
    ++namedCount;
    const kf::TextView name = outline.blockNameOf(*it);
    if (!sameAsLast(name, lastBlockName)) {
      lastBlockName = name;
      names.blockNames.insert(name);
    }
  }
  // An entry outside any named block counts under the empty name.
  const auto firstEntry = firstAtOrBelow(outline.entries, from);
  const auto pastEntries =
      firstAtOrBelow(outline.entries, to == std::numeric_limits<int64_t>::max() ? to : to + 1);
  if (static_cast<std::size_t>(pastEntries - firstEntry) > namedCount) {
    names.blockNames.insert(kf::TextView());
  }
  return names;
}

// The names of a region as one text, a line break between two names, for one containment test
// per clause instead of one per name. A match cannot cross a break: a clause is one line, case
// folding makes no line break, and a line break is a character boundary on both sides, so
// the joined text holds the clause exactly when one of the names does. Absent when a name holds
// a line break or carriage return itself.
// The names are joined in two texts, the names of ASCII letters alone and the others: a search
// of an ASCII text takes a fast path that does not fold, so one name outside ASCII no longer
// makes every search fold all of them.
struct JoinedNames {
  kf::Text ascii;
  kf::Text other;
};

bool isAsciiText(kf::TextView text) {
  return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

template <class Names>
std::optional<JoinedNames> joinedNames(const Names& names) {
  JoinedNames joined;
  for (const kf::TextView name : names) {
    if (name.find_first_of(u"\r\n") != kf::TextView::npos) return std::nullopt;
    kf::Text& into = isAsciiText(name) ? joined.ascii : joined.other;
    if (!into.empty()) into.push_back(u'\n');
    into.append(name);
  }
  return joined;
}

// Whether one of `names`, or their `joined` texts when there are some, contains `term` as
// `localizedCiContains` compares.
template <class Names>
bool anyContains(const Names& names, const std::optional<JoinedNames>& joined, kf::TextView term) {
  if (term.find_first_of(u"\r\n") == kf::TextView::npos && joined) {
    return kf::localizedCiContains(joined->ascii, term) ||
           kf::localizedCiContains(joined->other, term);
  }
  return std::any_of(names.begin(), names.end(),
                     [&](kf::TextView name) { return kf::localizedCiContains(name, term); });
}

// Whether clauses may admit an entry of one region, asked for many clause lines: the comparison
// of `ResolutionCore::locationAdmits` with the region's names, also for named blocks (which
// test their heading or name). Notes repeat a few clause texts over many lines: each distinct
// text is parsed and compared once.
class ClauseAdmission {
 public:
  ClauseAdmission(RegionNames names, const markup::PrefixMapping& mapping,
                  std::unordered_map<kf::TextView, markup::DirectiveLocation>& parsed)
      : names_(std::move(names)),
        joinedHeadings_(joinedNames(names_.headings)),
        joinedBlockNames_(joinedNames(names_.blockNames)),
        mapping_(mapping),
        parsed_(parsed) {}

  bool operator()(kf::TextView clause) {
    const auto known = answers_.find(clause);
    if (known != answers_.end()) return known->second;
    auto location = parsed_.find(clause);
    if (location == parsed_.end()) {
      location = parsed_.emplace(clause, markup::DirectiveLocation::parse(clause, mapping_)).first;
    }
    const bool admits = mayAdmit(location->second);
    answers_.emplace(clause, admits);
    return admits;
  }

 private:
  bool mayAdmit(const markup::DirectiveLocation& location) const {
    if (location.blockName && location.type) {
      return anyContains(names_.blockNames, joinedBlockNames_, *location.blockName);
    }
    return anyContains(names_.headings, joinedHeadings_,
                       location.heading ? *location.heading : location.rawText);
  }

  RegionNames names_;
  std::optional<JoinedNames> joinedHeadings_;
  std::optional<JoinedNames> joinedBlockNames_;
  const markup::PrefixMapping& mapping_;
  std::unordered_map<kf::TextView, markup::DirectiveLocation>& parsed_;
  std::unordered_map<kf::TextView, bool> answers_;
};

}  // namespace

std::pair<int64_t, int64_t> rulesAround(const std::vector<int64_t>& rules, int64_t line) {
  const auto firstRuleBelow = std::lower_bound(rules.begin(), rules.end(), line);
  const auto next = std::upper_bound(rules.begin(), rules.end(), line);
  return {firstRuleBelow == rules.begin() ? -1 : *std::prev(firstRuleBelow),
          next == rules.end() ? noCeiling : *next};
}

namespace {

// The closure itself, over the outline of the entries after the edit.
std::optional<ResolutionCore::IncrementalSegment> closeSegment(
    const DocumentEntry& before, int64_t editLine, NoteOutline outline,
    const markup::PrefixMapping& mapping) {
  const std::vector<int64_t>& rules = outline.kept.rules;
  const std::vector<int64_t>& headingRemovals = outline.kept.headingRemovals;
  const bool removedHeadingBefore = removesHeading(before);
  const auto ruleAfter = [&](int64_t line) {
    const auto next = std::upper_bound(rules.begin(), rules.end(), line);
    return next == rules.end() ? noCeiling : *next;
  };
  const std::pair<int64_t, int64_t> around = rulesAround(rules, editLine);
  int64_t lower = around.first;
  int64_t upper = around.second;

  // What the edited line did before the edit counts as inside too. (The floor only falls and
  // every test below reads clauses inside the segment or under it, so clauses on or above the
  // first floor never count.)
  if (before.scopeLocation()) outline.formerClause = ScopedLine{editLine, *before.scopeLocation()};

  std::unordered_map<kf::TextView, markup::DirectiveLocation> parsed;
  // The region above the floor stays the same until the floor falls to the note's start, after
  // which it is not asked again: its names and answers are gathered once, when first needed.
  std::optional<ClauseAdmission> admitsAbove;
  for (bool grew = true; grew;) {
    grew = false;
    const auto inside = [&](int64_t line) { return lower < line && line < upper; };
    if (lower >= 0 && outline.anyScoped([&](int64_t line, const auto& clause) {
          if (!inside(line)) return false;
          if (!admitsAbove) admitsAbove.emplace(regionNames(0, lower, outline), mapping, parsed);
          return (*admitsAbove)(clause());
        })) {
      lower = -1;
      grew = true;
    }
    if (upper != noCeiling) {
      ClauseAdmission admitsWithin(regionNames(lower + 1, upper - 1, outline), mapping, parsed);
      (void)outline.anyScoped([&](int64_t line, const auto& clause) {
        if (line >= upper && admitsWithin(clause())) {
          upper = std::max(upper, ruleAfter(line));
          grew = true;
        }
        return false;
      });
    }
  }
  if (lower < 0 && upper == noCeiling) return std::nullopt;

  const auto inside = [&](int64_t line) { return lower < line && line < upper; };
  const bool removalInside =
      removedHeadingBefore || std::any_of(headingRemovals.begin(), headingRemovals.end(), inside);
  const bool removalBelow = std::any_of(headingRemovals.begin(), headingRemovals.end(),
                                        [&](int64_t line) { return line >= upper; });
  if (removalInside && removalBelow) return std::nullopt;

  // Named blocks are grouped by their group id (see `blockGroups`): the groups inside first,
  // then whether any entry outside belongs to one of them.
  // A block's entries follow one another and share its group: each run of one group is looked
  // up once.
  std::unordered_set<kf::TextView> blocksInside;
  if (before.blockGroupId) blocksInside.insert(*before.blockGroupId);
  const std::vector<OutlineLine>& named = outline.kept.named;
  std::optional<kf::TextView> lastGroup;
  for (auto entry = firstAtOrBelow(named, lower + 1); entry != named.end() && inside(entry->line);
       ++entry) {
    const std::optional<kf::TextView> group = outline.blockGroupOf(*entry);
    if (!group || sameAsLast(*group, lastGroup)) continue;
    lastGroup = group;
    blocksInside.insert(*group);
  }
  if (!blocksInside.empty()) {
    lastGroup.reset();
    for (const OutlineLine& entry : named) {
      if (inside(entry.line)) continue;
      const std::optional<kf::TextView> group = outline.blockGroupOf(entry);
      if (!group || sameAsLast(*group, lastGroup)) continue;
      lastGroup = group;
      if (blocksInside.contains(*group)) return std::nullopt;
    }
  }
  return ResolutionCore::IncrementalSegment{.lowerBarrier = lower, .upperRule = upper};
}

}  // namespace

bool editsHeadingWords(const DocumentEntry& before, const DocumentEntry& after) {
  return before.type == ItemType::heading && after.type == ItemType::heading &&
         before.blockName() == after.blockName() && before.blockGroupId == after.blockGroupId;
}

// The segment of an edit that changed section headings: a heading's words, or lines that took
// headings out or put them in. The barriers stay (no rule came or went), and what reads the
// headings is inside the closure. A clause reads a section's heading wherever the section
// reaches, past rules: any clause below that admitted a former heading's words or admits the new
// headings' is taken in by the closure, which counts them all as names of the edited line. (A
// line whose section changed was under one of the former headings or the heading in force above
// the edit, and is now under one of the new ones or that same heading: all are names of the
// region the edit is in.) A move or write-to finds its destination among the headings of its own
// window, inside the segment when the heading is. A heading removal matches headings by their
// words and re-parents the removed section's items under a heading above, so the items' section
// changes where no clause of the closure need name either heading: a note with one is left to a
// full resolve. The answer depends on the former words and is not kept with the outline's
// closures.
std::optional<ResolutionCore::IncrementalSegment> headingWordsSegment(
    const DocumentEntry& before, int64_t editLine, std::span<const kf::SharedText> formerHeadings,
    const std::vector<DocumentEntry>& entries, const markup::PrefixMapping& mapping,
    const SegmentOutline& kept) {
  if (!kept.headingRemovals.empty()) return std::nullopt;
  return closeSegment(before, editLine,
                      NoteOutline{.entries = entries,
                                  .kept = kept,
                                  .formerHeadings = formerHeadings,
                                  .formerHeadingsLine = editLine},
                      mapping);
}

std::optional<ResolutionCore::IncrementalSegment> constrainedSegment(
    const DocumentEntry& before, const DocumentEntry& after,
    const std::vector<DocumentEntry>& entries, const markup::PrefixMapping& mapping,
    const SegmentOutline& outline) {
  if (editsHeadingWords(before, after)) {
    return headingWordsSegment(before, after.line, std::span(&before.content, 1), entries, mapping,
                               outline);
  }
  if (before.blockName() != after.blockName() || before.blockGroupId != after.blockGroupId) {
    return std::nullopt;
  }
  const auto reshapes = [](const DocumentEntry& e) {
    return e.type == ItemType::heading || e.type == ItemType::horizontalRule;
  };
  if (reshapes(before) || reshapes(after)) return std::nullopt;
  return keptClosure(before, after.line, entries, mapping, outline);
}

std::optional<ResolutionCore::IncrementalSegment> keptClosure(
    const DocumentEntry& before, int64_t editLine, const std::vector<DocumentEntry>& entries,
    const markup::PrefixMapping& mapping, const SegmentOutline& outline) {
  const auto [ruleBelow, ruleAbove] = rulesAround(outline.rules, editLine);
  const bool removedHeadingBefore = removesHeading(before);
  if (outline.closureMapping != mapping) {
    outline.closures.clear();
    outline.closureMapping = mapping;
  }
  const auto kept = std::find_if(
      outline.closures.begin(), outline.closures.end(), [&](const SegmentClosure& closure) {
        return closure.ruleBelow == ruleBelow && closure.ruleAbove == ruleAbove &&
               closure.removedHeadingBefore == removedHeadingBefore &&
               closure.scopeBefore == before.scopeLocation() &&
               closure.blockGroupBefore == before.blockGroupId;
      });
  if (kept != outline.closures.end()) {
    assert(kept->segment == closeSegment(before, editLine,
                                         NoteOutline{.entries = entries, .kept = outline},
                                         mapping) &&
           "a kept closure is the closure worked out afresh");
    ++outline.keptAnswers;
    return kept->segment;
  }
  std::optional<ResolutionCore::IncrementalSegment> segment =
      closeSegment(before, editLine, NoteOutline{.entries = entries, .kept = outline}, mapping);
  // A few segments of one note are typed in at a time; past that the list starts again.
  constexpr std::size_t keptClosures = 16;
  if (outline.closures.size() >= keptClosures) outline.closures.clear();
  outline.closures.push_back({.ruleBelow = ruleBelow,
                              .ruleAbove = ruleAbove,
                              .scopeBefore = before.scopeLocation(),
                              .blockGroupBefore = before.blockGroupId,
                              .removedHeadingBefore = removedHeadingBefore,
                              .segment = segment});
  return segment;
}

}  // namespace kestrow::resolution::preparation
