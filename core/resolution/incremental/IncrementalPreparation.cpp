#include "core/resolution/incremental/IncrementalPreparation.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/markup/BlockParser.h"
#include "core/markup/DirectiveLocation.h"
#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/display/FindDirectiveCollection.h"
#include "core/resolution/handlers/NegationLedger.h"
#include "core/resolution/incremental/LineShift.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/ResolvePipeline.h"
#include "core/resolution/tree/SpineExtraction.h"
#include "core/resolution/tree/StructuralFlagsScan.h"
#include "core/search/DisplayDerivation.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Exec.h"

namespace kestrow::resolution {

namespace {

using markup::ItemType;

// The item that starts on the edited line, with its entry and cached section heading.
struct EditedItem {
  DocumentEntry entry;
  std::optional<kf::Text> sectionHeading;
};

std::optional<EditedItem> editedItem(const document::DocumentNode& document, int64_t line) {
  const auto found = [](const document::ItemNode& item, const ResolutionInputNodeContext& context) {
    return EditedItem{.entry = makeEntry(item, context),
                      .sectionHeading = item.cachedSectionHeading()};
  };
  // The children are in line order and a block's inner items lie at or below its first line:
  // only the last child starting at or above the line can hold the item.
  const std::vector<document::Node>& children = document.children();
  auto node = std::upper_bound(
      children.begin(), children.end(), line,
      [](int64_t wanted, const document::Node& child) { return wanted < child.startLine(); });
  if (node == children.begin()) return std::nullopt;
  --node;
  if (const auto* item = node->item()) {
    if (item->range().start.line == line) return found(*item, {});
    return std::nullopt;
  }
  const auto* block = node->block();
  const auto& inner = block->innerItems();
  const auto at = std::partition_point(inner.begin(), inner.end(), [&](const auto& candidate) {
    return candidate->range().start.line < line;
  });
  if (at != inner.end() && (*at)->range().start.line == line) {
    return found(**at, ResolutionInputNodeContext::of(block));
  }
  return std::nullopt;
}

// An edit that can change which find directives are in force, or what they show, needs the
// whole display program rebuilt: only the full route does that.
// Whether an edit leaves every find line with two readings on the reading it had. A payload
// reading wins when its text shows in an item it reaches, so only the edited item's own
// witness can change; when no payload reading won before the edit (no item witnessed any), the
// readings stay exactly when the edited item witnesses none after it. Any other case is left to
// a full resolve. `entry` is the edited item after the edit, not a find line.
bool keepsFindReadings(const DocumentEntry& entry, const StructuralFlags& flags,
                       const IncrementalResolveState& state, const ResolveSettings& settings) {
  if (!flags.hasDualReadingFind) return true;
  if (!state.seed.clauseAsPayloadLines.empty()) return false;
  const search::FindReplaceEngine::ItemScope scope{.itemType = entry.type,
                                                   .lineNumber = entry.line};
  std::optional<kf::Text> shown;
  for (const markup::FindDirective& reading : flags.payloadReadings) {
    if (!search::FindReplaceEngine::directiveApplies(reading, scope)) continue;
    if (!shown) {
      const auto engine = search::FindReplaceEngine::EngineSettings::engineBuilt(
          settings.prefixMapping, settings.inlineFormattingDisabled);
      shown = search::FindReplaceEngine::deriveDisplay(entry.content, entry.type, engine).text;
    }
    if (!search::FindReplaceEngine::matches(reading.searchTerm, *shown).empty()) return false;
  }
  return true;
}

bool touchesFindProgram(const DocumentEntry& entry, const markup::PrefixMapping& mapping) {
  return entry.type == ItemType::find ||
         ResolutionEntryDisplayEnricher::detail::isFindRemoval(entry, mapping);
}

// Whether the flags computed before the edit still describe the note after it. Beyond the
// location clause and named-block tasks, the flags follow each entry's type, inner target and
// scope, so an edit that changes one of those (a task rewritten as a move) recomputes them.
bool keepsStructuralFlags(const DocumentEntry& before, const DocumentEntry& after) {
  if (after.type == ItemType::task && after.blockName) return false;
  return before.scopeLocation.has_value() == after.scopeLocation.has_value() &&
         before.type == after.type && before.completionTarget == after.completionTarget &&
         before.directiveScope == after.directiveScope;
}

OffMainResolveInput fullRouteInput(const document::DocumentNode& document,
                                   const ResolveSettings& settings,
                                   const ResolvePhaseTimer& timer) {
  ExtractedSpine spine =
      extractSpine(document, settings.inlineFormattingDisabled, settings.prefixMapping, timer);
  StructuralFlags flags =
      structuralFlags(spine.entries, settings.inlineFormattingDisabled, settings.prefixMapping);
  return makeFullResolveInput(std::move(spine), settings, std::move(flags));
}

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
// both inside and below. The edited line itself must not be a heading or a rule (the sections and
// barriers follow them); both its old and its new form count as inside. No segment (the whole note)
// when the closure gives up or covers everything.
// A line with a location clause, and the clause's text (a view of its entry's).
struct ScopedLine {
  int64_t line = 0;
  kf::TextView clause;
};

// A line and a text of its entry (a heading's content, a block's name).
struct NamedLine {
  int64_t line = 0;
  kf::TextView text;
  std::optional<kf::TextView> blockGroupId;
};

// What the segment's closure reads of a note, as views of the entries' own texts: the closure
// bisects and walks these short lists instead of walking every entry several times. Made from
// the kept outline for one closure; the entries outlive it.
struct NoteOutline {
  const std::vector<DocumentEntry>& entries;
  std::vector<int64_t> rules;
  std::vector<int64_t> headingRemovals;
  std::vector<ScopedLine> scoped;
  std::vector<NamedLine> headings;
  // The entries in named blocks, with their block's name and group.
  std::vector<NamedLine> named;
};

bool removesHeading(const DocumentEntry& entry) {
  return entry.type == ItemType::removal && entry.completionTarget == ItemType::heading;
}

}  // namespace

// A line of the kept outline and the position of its entry in the note's entries.
struct OutlineLine {
  int64_t line = 0;
  std::size_t position = 0;
};

// One closure worked out over an outline: what it read besides the outline (the rules around
// the edit and the edited entry's former clause, group and heading removal) and its answer.
struct SegmentClosure {
  int64_t ruleBelow = 0;
  int64_t ruleAbove = 0;
  std::optional<kf::Text> scopeBefore;
  std::optional<kf::Text> blockGroupBefore;
  bool removedHeadingBefore = false;
  std::optional<ResolutionCore::IncrementalSegment> segment;
};

// The kept outline. Lines name entries by position, so the outline stays true while the entries
// keep their positions and only the edited entry changes; the edits the closure follows change
// no rule, heading or named block (those drop the outline), only location clauses and heading
// removals, which are patched in. The closures are answers for exactly this outline: a patch
// that changes it starts without them. Only the preparation (main thread) reads or fills them.
struct SegmentOutline {
  std::vector<int64_t> rules;
  std::vector<int64_t> headingRemovals;
  std::vector<OutlineLine> scoped;
  std::vector<OutlineLine> headings;
  std::vector<OutlineLine> named;
  // The prefix mapping the closures parsed their clauses with.
  mutable std::optional<markup::PrefixMapping> closureMapping;
  mutable std::vector<SegmentClosure> closures;
  // How many segments were answered from a kept closure, carried on from the outline this one
  // was patched or moved from.
  mutable int64_t keptAnswers = 0;
};

namespace {

SegmentOutline keptOutlineOf(const std::vector<DocumentEntry>& entries) {
  SegmentOutline outline;
  for (std::size_t position = 0; position < entries.size(); ++position) {
    const DocumentEntry& entry = entries[position];
    const OutlineLine at{.line = entry.line, .position = position};
    if (entry.type == ItemType::horizontalRule) outline.rules.push_back(entry.line);
    if (removesHeading(entry)) outline.headingRemovals.push_back(entry.line);
    if (entry.scopeLocation) outline.scoped.push_back(at);
    if (entry.type == ItemType::heading) outline.headings.push_back(at);
    if (entry.blockName) outline.named.push_back(at);
  }
  return outline;
}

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

// The outline of the entries once `before`, at `position`, is replaced by `after` (same line):
// `prior` itself when the edit changes nothing it holds, a patched copy when it changes a
// location clause or a heading removal, and nothing when it changes a rule, a heading or a named
// block.
std::shared_ptr<const SegmentOutline> patchedOutline(std::shared_ptr<const SegmentOutline> prior,
                                                     std::size_t position,
                                                     const DocumentEntry& before,
                                                     const DocumentEntry& after) {
  if (!prior) return nullptr;
  const auto isRule = [](const DocumentEntry& e) { return e.type == ItemType::horizontalRule; };
  const auto isHeading = [](const DocumentEntry& e) { return e.type == ItemType::heading; };
  if (isRule(before) != isRule(after) || isHeading(before) != isHeading(after) ||
      (isHeading(after) && before.content != after.content) ||
      before.blockName != after.blockName || before.blockGroupId != after.blockGroupId) {
    return nullptr;
  }
  if (before.scopeLocation == after.scopeLocation &&
      removesHeading(before) == removesHeading(after)) {
    return prior;
  }
  auto patched = std::make_shared<SegmentOutline>(*prior);
  patched->closures.clear();
  patched->closureMapping.reset();
  placeLine(patched->scoped, OutlineLine{.line = after.line, .position = position},
            after.scopeLocation.has_value());
  placeLine(patched->headingRemovals, after.line, removesHeading(after));
  return patched;
}

// The views of `kept` into `entries`, for one closure.
NoteOutline outlineOf(const SegmentOutline& kept, const std::vector<DocumentEntry>& entries) {
  NoteOutline outline{
      .entries = entries, .rules = kept.rules, .headingRemovals = kept.headingRemovals};
  outline.scoped.reserve(kept.scoped.size());
  for (const OutlineLine& at : kept.scoped) {
    outline.scoped.push_back({at.line, *entries[at.position].scopeLocation});
  }
  outline.headings.reserve(kept.headings.size());
  for (const OutlineLine& at : kept.headings) {
    outline.headings.push_back({at.line, entries[at.position].content});
  }
  outline.named.reserve(kept.named.size());
  for (const OutlineLine& at : kept.named) {
    const DocumentEntry& entry = entries[at.position];
    std::optional<kf::TextView> group;
    if (entry.blockGroupId) group = *entry.blockGroupId;
    outline.named.push_back({at.line, *entry.blockName, group});
  }
  return outline;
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
  auto heading = firstAtOrBelow(outline.headings, from);
  if (heading != outline.headings.begin()) names.headings.push_back(std::prev(heading)->text);
  for (; heading != outline.headings.end() && heading->line <= to; ++heading) {
    names.headings.push_back(heading->text);
  }
  std::size_t namedCount = 0;
  std::optional<kf::TextView> lastBlockName;
  for (auto it = firstAtOrBelow(outline.named, from); it != outline.named.end() && it->line <= to;
       ++it) {
    ++namedCount;
    if (lastBlockName != it->text) {
      lastBlockName = it->text;
      names.blockNames.insert(it->text);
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

constexpr int64_t noCeiling = std::numeric_limits<int64_t>::max();

// The rules around `line` in the line-ordered `rules`: the greatest below it (-1 without one)
// and the smallest above it (`noCeiling` without one).
std::pair<int64_t, int64_t> rulesAround(const std::vector<int64_t>& rules, int64_t line) {
  const auto firstRuleBelow = std::lower_bound(rules.begin(), rules.end(), line);
  const auto next = std::upper_bound(rules.begin(), rules.end(), line);
  return {firstRuleBelow == rules.begin() ? -1 : *std::prev(firstRuleBelow),
          next == rules.end() ? noCeiling : *next};
}

// The closure itself, over the outline of the entries after the edit.
std::optional<ResolutionCore::IncrementalSegment> closeSegment(
    const DocumentEntry& before, int64_t editLine, NoteOutline outline,
    const markup::PrefixMapping& mapping) {
  const std::vector<int64_t>& rules = outline.rules;
  const std::vector<int64_t>& headingRemovals = outline.headingRemovals;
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
  std::vector<ScopedLine>& scoped = outline.scoped;
  if (before.scopeLocation) scoped.push_back({editLine, *before.scopeLocation});

  std::unordered_map<kf::TextView, markup::DirectiveLocation> parsed;
  // The region above the floor stays the same until the floor falls to the note's start, after
  // which it is not asked again: its names and answers are gathered once, when first needed.
  std::optional<ClauseAdmission> admitsAbove;
  for (bool grew = true; grew;) {
    grew = false;
    const auto inside = [&](int64_t line) { return lower < line && line < upper; };
    if (lower >= 0) {
      for (const ScopedLine& s : scoped) {
        if (!inside(s.line)) continue;
        if (!admitsAbove) admitsAbove.emplace(regionNames(0, lower, outline), mapping, parsed);
        if ((*admitsAbove)(s.clause)) {
          lower = -1;
          grew = true;
          break;
        }
      }
    }
    if (upper != noCeiling) {
      ClauseAdmission admitsWithin(regionNames(lower + 1, upper - 1, outline), mapping, parsed);
      for (const ScopedLine& s : scoped) {
        if (s.line >= upper && admitsWithin(s.clause)) {
          upper = std::max(upper, ruleAfter(s.line));
          grew = true;
        }
      }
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
  std::optional<kf::TextView> lastGroup;
  for (auto entry = firstAtOrBelow(outline.named, lower + 1);
       entry != outline.named.end() && inside(entry->line); ++entry) {
    if (!entry->blockGroupId || entry->blockGroupId == lastGroup) continue;
    lastGroup = entry->blockGroupId;
    blocksInside.insert(*entry->blockGroupId);
  }
  if (!blocksInside.empty()) {
    lastGroup.reset();
    for (const NamedLine& entry : outline.named) {
      if (!entry.blockGroupId || inside(entry.line) || entry.blockGroupId == lastGroup) continue;
      lastGroup = entry.blockGroupId;
      if (blocksInside.contains(*entry.blockGroupId)) return std::nullopt;
    }
  }
  return ResolutionCore::IncrementalSegment{.lowerBarrier = lower, .upperRule = upper};
}

std::optional<ResolutionCore::IncrementalSegment> keptClosure(
    const DocumentEntry& before, int64_t editLine, const std::vector<DocumentEntry>& entries,
    const markup::PrefixMapping& mapping, const SegmentOutline& outline);

// The segment of an edit that replaced `before` by `after`, in `entries` (the edit applied)
// outlined by `outline`. The closure reads, besides the outline, only the rules around the edit
// and what `before` held (a clause, a group, a heading removal): the edited line is inside from
// the start and every inside line counts alike. So an answer kept for the same outline and the
// same inputs is the answer: typing on and on in one segment works the closure out once.
std::optional<ResolutionCore::IncrementalSegment> constrainedSegment(
    const DocumentEntry& before, const DocumentEntry& after,
    const std::vector<DocumentEntry>& entries, const markup::PrefixMapping& mapping,
    const SegmentOutline& outline) {
  const auto reshapes = [](const DocumentEntry& e) {
    return e.type == ItemType::heading || e.type == ItemType::horizontalRule;
  };
  if (reshapes(before) || reshapes(after) || before.blockName != after.blockName ||
      before.blockGroupId != after.blockGroupId) {
    return std::nullopt;
  }
  return keptClosure(before, after.line, entries, mapping, outline);
}

// The closure of an edit on `editLine` whose line held `before`, from the closures kept with
// `outline` when one was worked out for the same inputs, else worked out and kept.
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
               closure.scopeBefore == before.scopeLocation &&
               closure.blockGroupBefore == before.blockGroupId;
      });
  if (kept != outline.closures.end()) {
    assert(kept->segment == closeSegment(before, editLine, outlineOf(outline, entries), mapping) &&
           "a kept closure is the closure worked out afresh");
    ++outline.keptAnswers;
    return kept->segment;
  }
  std::optional<ResolutionCore::IncrementalSegment> segment =
      closeSegment(before, editLine, outlineOf(outline, entries), mapping);
  // A few segments of one note are typed in at a time; past that the list starts again.
  constexpr std::size_t keptClosures = 16;
  if (outline.closures.size() >= keptClosures) outline.closures.clear();
  outline.closures.push_back({.ruleBelow = ruleBelow,
                              .ruleAbove = ruleAbove,
                              .scopeBefore = before.scopeLocation,
                              .blockGroupBefore = before.blockGroupId,
                              .removedHeadingBefore = removedHeadingBefore,
                              .segment = segment});
  return segment;
}

}  // namespace

std::optional<std::size_t> entryIndex(int64_t line, const std::vector<DocumentEntry>& entries) {
  std::size_t low = 0;
  std::size_t high = entries.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const int64_t middleLine = entries[middle].line;
    if (middleLine == line) return middle;
    if (line < middleLine) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return std::nullopt;
}

ResolutionCore::IncrementalSegment incrementalSegment(int64_t line,
                                                      const std::vector<DocumentEntry>& entries) {
  ResolutionCore::IncrementalSegment segment{.lowerBarrier = -1,
                                             .upperRule = std::numeric_limits<int64_t>::max()};
  for (const DocumentEntry& entry : entries) {
    if (entry.type != ItemType::horizontalRule) continue;
    if (entry.line < line) {
      segment.lowerBarrier = std::max(segment.lowerBarrier, entry.line);
    } else if (entry.line > line) {
      segment.upperRule = std::min(segment.upperRule, entry.line);
    }
  }
  return segment;
}

bool touchesRuleBarrier(const DocumentEntry* entry) {
  if (entry == nullptr) return true;
  if (entry->type == ItemType::horizontalRule) return true;
  return entry->type == ItemType::removal && entry->completionTarget == ItemType::horizontalRule;
}

bool hasNegatingRemoval(const std::vector<DocumentEntry>& entries) {
  return ResolutionCore::needsNegationLedger(entries);
}

const std::vector<DocumentEntry>& materializeOverlayEntries(
    std::optional<std::vector<DocumentEntry>>& materialized,
    const std::vector<DocumentEntry>& priorEntries, const std::optional<DocumentSpineEdit>& edit,
    const ResolvePhaseTimer& timer) {
  if (materialized) return *materialized;
  ResolvePhaseClock clock(timer);
  materialized = priorEntries;
  if (edit && edit->position >= 0 && edit->position < static_cast<int64_t>(materialized->size())) {
    (*materialized)[static_cast<std::size_t>(edit->position)] = edit->entry;
  }
  clock.report(ResolvePhase::extract);
  return *materialized;
}

namespace {

// Whether an entry added or taken away by a line-count change can only be reached from the
// rules around it: running text, a task, or a line of a composite block that is not the block's
// first (a block's first line stands for the block) nor a directive, heading or rule line.
// Directives, headings, rules, finds and
// named lists reach other lines or change what the note's directives read.
bool staysLocal(const DocumentEntry& entry, const DocumentEntry* before) {
  if (entry.compositeBlockInner) {
    // The kept structures file these kinds by line even inside a block.
    switch (entry.type) {
      case ItemType::completion:
      case ItemType::removal:
      case ItemType::move:
      case ItemType::writeTo:
      case ItemType::find:
      case ItemType::heading:
      case ItemType::horizontalRule:
        return false;
      default:
        break;
    }
    return before != nullptr && before->blockGroupId == entry.blockGroupId;
  }
  if (entry.type != ItemType::plainText && entry.type != ItemType::task) return false;
  return !entry.blockName && !entry.completionTarget && !entry.destination &&
         !entry.scopeLocation && entry.directiveScope == markup::DirectiveScope::item;
}

template <typename Key, typename Value>
std::map<Key, Value> movedKeys(std::map<Key, Value>&& map, const LineCountEdit& edit) {
  std::map<Key, Value> moved;
  for (auto& [line, value] : map) {
    if (line >= edit.fromLine && line < edit.fromLine + edit.removedLines) continue;
    moved.emplace_hint(moved.end(), edit.moved(line), std::move(value));
  }
  return moved;
}

template <typename Value>
LineChunkedMap<Value> movedKeys(LineChunkedMap<Value>&& map, const LineCountEdit& edit) {
  map.moveLines(edit.fromLine, edit.fromLine + edit.removedLines, edit.delta());
  return std::move(map);
}

void moveLine(std::optional<int64_t>& line, const LineCountEdit& edit) {
  if (line) line = edit.moved(*line);
}

// The statuses of `seed` stamped on a line the edit moves, moved with it. With `stampLines` (the
// seed's) only the statuses stamped from the edit on are visited; else every status. Adds the
// items whose status moved to `restamped`.
void moveStatuses(DocumentResult& seed, const LineCountEdit& edit, const StampLines* stampLines,
                  DocumentIDSet& restamped) {
  const auto moved = [&](NodeStatus status) {
    moveLine(status.removedByLine, edit);
    moveLine(status.completedByLine, edit);
    return status;
  };
  if (stampLines == nullptr) {
    seed.statuses.rewriteEach([&](const document::NodeID& id, NodeStatus& status) {
      const NodeStatus after = moved(status);
      if (after != status) restamped.insert(id);
      status = after;
      return true;
    });
    return;
  }
  // An item stamped on two lines is listed twice: it moves on its first visit only.
  for (auto stamp = stampLines->lower_bound({edit.fromLine, document::NodeID{}});
       stamp != stampLines->end(); ++stamp) {
    const document::NodeID& id = stamp->second;
    const auto status = seed.statuses.find(id);
    if (status == seed.statuses.end() || restamped.contains(id)) continue;
    const NodeStatus after = moved(status->second);
    if (after == status->second) continue;
    restamped.insert(id);
    seed.statuses.insert_or_assign(id, after);
  }
}

// The prior result in the note's new lines: every line it names moved with the edit, the
// records of the items taken away dropped. Adds to `restamped` the items whose stamping line
// moved: the tree holds those lines too, so they are written again. `stampLines`, when given,
// are the seed's before the edit.
void moveSeed(DocumentResult& seed, const LineCountEdit& edit, const DocumentIDSet& removed,
              const StampLines* stampLines, DocumentIDSet& restamped) {
  for (const document::NodeID& id : removed) {
    seed.statuses.erase(id);
    seed.primaryRefs.erase(id);
    seed.destRefs.erase(id);
    seed.wordsToCache.erase(id);
    seed.directiveWordsToCache.erase(id);
    seed.sectionOverrides.erase(id);
    seed.writeToResolutions.erase(id);
  }
#ifndef NDEBUG
  DocumentResult::Statuses everyStatusMoved = seed.statuses;
  DocumentIDSet everyRestamped = restamped;
  {
    DocumentResult walked{.statuses = std::move(everyStatusMoved)};
    moveStatuses(walked, edit, nullptr, everyRestamped);
    everyStatusMoved = std::move(walked.statuses);
  }
#endif
  moveStatuses(seed, edit, stampLines, restamped);
#ifndef NDEBUG
  assert(seed.statuses == everyStatusMoved && restamped == everyRestamped &&
         "the statuses found through the stamp lines are those a walk over every status moves");
#endif
  seed.actionLineStates = movedKeys(std::move(seed.actionLineStates), edit);
  seed.completionResults = movedKeys(std::move(seed.completionResults), edit);
  seed.moveMatches.erase(seed.moveMatches.lower_bound(edit.fromLine),
                         seed.moveMatches.lower_bound(edit.fromLine + edit.removedLines));
  ResolutionCore::moveLineKeys(seed.moveMatches, edit.fromLine + edit.removedLines, edit.delta());
  for (auto& [line, match] : seed.moveMatches) {
    match.matchedLine = edit.moved(match.matchedLine);
    moveLine(match.destinationHeadingLine, edit);
  }
  std::set<int64_t> clauseLines;
  for (const int64_t line : seed.clauseAsPayloadLines) clauseLines.insert(edit.moved(line));
  seed.clauseAsPayloadLines = std::move(clauseLines);
  for (auto& [id, override] : seed.sectionOverrides) moveLine(override.line, edit);
  for (auto& [id, writeTo] : seed.writeToResolutions) {
    moveLine(writeTo.destinationHeadingLine, edit);
  }
  for (ResolverEditEvent& event : seed.editEvents) {
    event.triggerLine = edit.moved(event.triggerLine);
    event.primaryLine = edit.moved(event.primaryLine);
  }
  if (seed.convergenceAffectedLines) {
    std::set<int64_t> lines;
    for (const int64_t line : *seed.convergenceAffectedLines) lines.insert(edit.moved(line));
    seed.convergenceAffectedLines = std::move(lines);
  }
}

// Whether `now`, made afresh from the tree on the line of `before`, is the same entry: the same
// item with the same text, kind, reach and block (the words cached on `before` aside).
bool keepsEntry(const DocumentEntry& before, const DocumentEntry& now) {
  return before.id == now.id && before.line == now.line && before.type == now.type &&
         before.content == now.content && before.completionTarget == now.completionTarget &&
         before.directiveScope == now.directiveScope && before.destination == now.destination &&
         before.blockName == now.blockName && before.blockGroupId == now.blockGroupId &&
         before.compositeBlockInner == now.compositeBlockInner &&
         before.scopeLocation == now.scopeLocation;
}

// A line of a closure (a rule, or the note's start or end as the closure marks them) moved with
// the lines.
int64_t movedClosureLine(int64_t line, const ResolutionCore::LineShift& shift) {
  return line == noCeiling ? line : shift.line(line);
}

// The outline of the entries after a line-count change: `prior` with its lines and positions
// moved, the named lines taken out dropped and those put in (`entries` from the first replaced
// position, `insertedCount` of them) added, or outlined afresh from `entries` without a prior.
// The lines taken out and put in hold no rule, heading, location clause or heading removal
// (see `staysLocal`).
//
// Its closures, with `keepClosures`, are the prior ones with their lines moved. A closure reads
// the outline, and of the other entries only whether a region between rules holds one outside
// a named block. The caller vouches that every region a changed line falls in keeps what the
// closure reads of it: the entry just above the edit stands in each of them (no rule lies
// between), and either it is outside any named block while no changed line is in one, or every
// changed line is in its named block (the region keeps its names and groups); and that the
// named blocks below were only renamed with their opening lines. A closure kept for a former
// line's block group names a group by its old opening line: it is dropped. Without
// `keepClosures` the outline starts without closures.
std::shared_ptr<const SegmentOutline> shiftedOutline(const SegmentOutline* prior,
                                                     const ResolutionCore::LineShift& shift,
                                                     int64_t insertedCount, bool keepClosures,
                                                     const std::vector<DocumentEntry>& entries) {
  if (prior == nullptr) return std::make_shared<SegmentOutline>(keptOutlineOf(entries));
  auto outline = std::make_shared<SegmentOutline>();
  outline->keptAnswers = prior->keptAnswers;
  if (keepClosures && prior->closureMapping) {
    outline->closureMapping = prior->closureMapping;
    for (const SegmentClosure& closure : prior->closures) {
      if (closure.blockGroupBefore) continue;
      SegmentClosure moved = closure;
      moved.ruleBelow = movedClosureLine(closure.ruleBelow, shift);
      moved.ruleAbove = movedClosureLine(closure.ruleAbove, shift);
      if (moved.segment) {
        moved.segment->lowerBarrier = movedClosureLine(closure.segment->lowerBarrier, shift);
        moved.segment->upperRule = movedClosureLine(closure.segment->upperRule, shift);
      }
      outline->closures.push_back(std::move(moved));
    }
  }
  const auto moveLines = [&](const std::vector<int64_t>& from, std::vector<int64_t>& to) {
    to.reserve(from.size());
    for (const int64_t line : from) to.push_back(shift.line(line));
  };
  const auto moveOutlineLines = [&](const std::vector<OutlineLine>& from,
                                    std::vector<OutlineLine>& to) {
    to.reserve(from.size());
    for (const OutlineLine& at : from) {
      const auto position = static_cast<int64_t>(at.position);
      if (shift.removedPosition(position)) continue;
      to.push_back(
          {.line = shift.line(at.line), .position = static_cast<std::size_t>(shift.position(position))});
    }
  };
  moveLines(prior->rules, outline->rules);
  moveLines(prior->headingRemovals, outline->headingRemovals);
  moveOutlineLines(prior->scoped, outline->scoped);
  moveOutlineLines(prior->headings, outline->headings);
  moveOutlineLines(prior->named, outline->named);
  // The named lines put in, in their place among the others.
  std::vector<OutlineLine> namedIn;
  for (int64_t i = 0; i < insertedCount; ++i) {
    const auto position = static_cast<std::size_t>(shift.firstReplaced + i);
    if (entries[position].blockName) {
      namedIn.push_back({.line = entries[position].line, .position = position});
    }
  }
  if (!namedIn.empty()) {
    auto& named = outline->named;
    const auto at = std::partition_point(named.begin(), named.end(), [&](const OutlineLine& o) {
      return o.position < static_cast<std::size_t>(shift.firstReplaced);
    });
    named.insert(at, namedIn.begin(), namedIn.end());
  }
  return outline;
}

// The stamp lines of a seed whose stamps moved with the edit, their nodes reused. The move keeps
// their order.
StampLines shiftedStampLines(StampLines stampLines, const LineCountEdit& edit) {
  if (edit.delta() == 0 && edit.removedLines == 0) return stampLines;
  std::vector<StampLines::node_type> moved;
  for (auto stamp = stampLines.lower_bound({edit.fromLine, document::NodeID{}});
       stamp != stampLines.end();) {
    moved.push_back(stampLines.extract(stamp++));
  }
  for (auto& node : moved) {
    node.value().first = edit.moved(node.value().first);
    stampLines.insert(stampLines.end(), std::move(node));
  }
  return stampLines;
}

// The find lines of `flags` moved with the edit: payload readings and the replacing program
// name their lines. No find line is taken out or put in (see `staysLocal`).
void shiftFindLines(StructuralFlags& flags, const LineCountEdit& edit) {
  for (markup::FindDirective& reading : flags.payloadReadings) {
    reading.lineNumber = edit.moved(reading.lineNumber);
  }
  if (flags.replacementFindProgram) {
    flags.replacementFindProgram->moveLines(edit.fromLine + edit.removedLines, edit.delta());
  }
}

// The input of a segment run after a change of the line count, or nothing when the prior
// state cannot serve it. The entries are the prior ones with the replaced lines' entries
// swapped for the new lines' and every entry below moved; the prior result, the task index,
// the directive and pool structures, the stamp lines and the outline move with them instead of
// being made again, and the new entries are filed as changed ones. Lines moving leaves every
// directive's verdict as it was wherever the lines it reads keep their order and their
// sections: so the lines taken away and added must stay local (see `staysLocal`), and the
// segment around them is closed as after an edit of one line (see `closeSegment`), with the
// new lines inside it. A note with rule removals is left to the full route (its barriers
// move). Nothing is taken from a handed-over state until the checks on the tree have passed;
// a closure that gives up after that leaves the full route, which reads nothing of the state.
std::optional<OffMainResolveInput> lineCountInput(const document::DocumentNode& document,
                                                  const ResolveSettings& settings,
                                                  const IncrementalPrior& prior,
                                                  const ResolvePhaseTimer& timer) {
  const IncrementalResolveState& state = *prior.state;
  LineCountEdit edit = *prior.lineEdit;
  if (!state.structuralFlags || edit.removedLines < 0 || edit.insertedLines < 0) {
    return std::nullopt;
  }
  const StructuralFlags& priorFlags = *state.structuralFlags;
  if (priorFlags.hasRuleRemoval) return std::nullopt;
  ResolvePhaseClock clock(timer);
  const std::vector<DocumentEntry>& priorEntries = state.entries;
  // Return at the end of a line, or a paste below it, hands the line itself over as replaced
  // while it stays as it was: then the edit starts below it. That keeps a block's first line,
  // which stands for the block, out of the lines taken away and put in.
  // The tree made the line again all the same: its item is written again.
  std::optional<document::NodeID> keptLineID;
  if (edit.removedLines > 0 && edit.insertedLines > 0) {
    const auto position = entryIndex(edit.fromLine, priorEntries);
    if (position) {
      const std::optional<EditedItem> now = editedItem(document, edit.fromLine);
      if (now && keepsEntry(priorEntries[*position], now->entry)) {
        keptLineID = now->entry.id;
        edit = {.fromLine = edit.fromLine + 1,
                .removedLines = edit.removedLines - 1,
                .insertedLines = edit.insertedLines - 1};
      }
    }
  }
  const auto byLine = [](const DocumentEntry& entry, int64_t line) { return entry.line < line; };
  const auto firstReplaced = static_cast<std::size_t>(
      std::lower_bound(priorEntries.begin(), priorEntries.end(), edit.fromLine, byLine) -
      priorEntries.begin());
  const auto firstKept = static_cast<std::size_t>(
      std::lower_bound(priorEntries.begin() + static_cast<std::ptrdiff_t>(firstReplaced),
                       priorEntries.end(), edit.fromLine + edit.removedLines, byLine) -
      priorEntries.begin());
  const DocumentEntry* above = firstReplaced > 0 ? &priorEntries[firstReplaced - 1] : nullptr;
  // The entry just above the edit stands in every region between rules that a changed line
  // falls in (no rule lies between them): when it is outside any named block, no region gains
  // or loses its last such entry.
  const bool aboveStandsForRegion =
      above != nullptr && !above->blockName && above->type != ItemType::horizontalRule;
  // The named block of the entry above the edit, by its group.
  std::optional<kf::Text> aboveGroup;
  if (above != nullptr && above->blockName) aboveGroup = above->blockGroupId;
  DocumentIDSet removed;
  for (std::size_t i = firstReplaced; i < firstKept; ++i) {
    if (!staysLocal(priorEntries[i], i > 0 ? &priorEntries[i - 1] : nullptr)) return std::nullopt;
    removed.insert(priorEntries[i].id);
  }

  // The tree below the edit: the new lines' items, and each kept item's line and block group
  // (a block's group follows its opening line), checked against the prior entries in order.
  std::vector<DocumentEntry> inserted;
  std::vector<std::optional<kf::Text>> insertedHeadings;
  // The block is read for its group only where an entry's group must be checked or written.
  struct Kept {
    int64_t line = 0;
    const document::BlockNode* block = nullptr;
  };
  std::vector<Kept> kept;
  kept.reserve(priorEntries.size() - firstKept);
  // The prior entries above the edit whose block reaches into it, by position.
  std::vector<std::pair<std::size_t, std::optional<kf::Text>>> regrouped;
  const int64_t firstMoved = edit.fromLine + edit.insertedLines;
  bool faithful = true;
  const auto visit = [&](const document::ItemNode& item, const document::BlockNode* block) {
    const int64_t line = item.range().start.line;
    if (line < edit.fromLine) {
      const auto position = entryIndex(line, priorEntries);
      if (!position || priorEntries[*position].id != item.id()) {
        faithful = false;
      } else if (block != nullptr && priorEntries[*position].blockGroupId != block->groupId()) {
        regrouped.emplace_back(*position, block->groupId());
      }
      return;
    }
    if (line < firstMoved) {
      inserted.push_back(makeEntry(item, ResolutionInputNodeContext::of(block)));
      insertedHeadings.push_back(item.cachedSectionHeading());
      return;
    }
    const std::size_t position = firstKept + kept.size();
    if (position >= priorEntries.size() || priorEntries[position].id != item.id() ||
        priorEntries[position].line + edit.delta() != line) {
      faithful = false;
      return;
    }
    kept.push_back({.line = line, .block = block});
  };
  // Top-level nodes start in line order and blocks do not overlap: of the nodes starting above
  // the edit only the last can reach into it, the ones before are passed over unread.
  const std::vector<document::Node>& children = document.children();
  auto firstVisited = std::partition_point(
      children.begin(), children.end(),
      [&](const document::Node& node) { return node.startLine() < edit.fromLine; });
  if (firstVisited != children.begin()) --firstVisited;
  for (auto child = firstVisited; child != children.end(); ++child) {
    const document::Node& node = *child;
    if (!faithful) return std::nullopt;
    if (const auto* item = node.item()) {
      if (item->range().start.line >= edit.fromLine) visit(*item, nullptr);
      continue;
    }
    const auto* block = node.block();
    if (block->range().end.line < edit.fromLine) continue;
    for (const auto& inner : block->innerItems()) visit(*inner, block);
  }
  if (!faithful || firstKept + kept.size() != priorEntries.size()) return std::nullopt;
  for (std::size_t i = 0; i < inserted.size(); ++i) {
    if (!staysLocal(inserted[i], i > 0 ? &inserted[i - 1] : above)) return std::nullopt;
  }
  // A kept composite line that followed the edit must not become its block's first line.
  if (firstKept < priorEntries.size() && priorEntries[firstKept].compositeBlockInner) {
    const DocumentEntry* before = !inserted.empty() ? &inserted.back() : above;
    const document::BlockNode* keptBlock = kept.front().block;
    const bool sameGroup = before != nullptr &&
                           (before->blockGroupId ? keptBlock != nullptr &&
                                                       *before->blockGroupId == keptBlock->groupId()
                                                 : keptBlock == nullptr);
    if (!sameGroup) {
      return std::nullopt;
    }
  }

  // The segment around the edit holds its old and new lines: with nothing added, the line the
  // edit left at `fromLine` must not be a rule (a rule on the line is no barrier of it).
  if (inserted.empty() && !kept.empty() && kept.front().line == edit.fromLine &&
      touchesRuleBarrier(&priorEntries[firstKept])) {
    return std::nullopt;
  }

  // A find line with two readings keeps the one it had when none won before and no new line
  // witnesses its payload reading (lines taken away can only take a witness away).
  if (priorFlags.hasDualReadingFind) {
    if (!state.seed.clauseAsPayloadLines.empty()) return std::nullopt;
    StructuralFlags readings{.hasDualReadingFind = true,
                             .payloadReadings = priorFlags.payloadReadings};
    shiftFindLines(readings, edit);
    for (const DocumentEntry& entry : inserted) {
      if (!keepsFindReadings(entry, readings, state, settings)) return std::nullopt;
    }
  }

  // The route is taken: from here on a handed-over state gives up what it reuses.
  IncrementalResolveState* const handedOver = prior.handedOver;
  const auto take = [&](auto IncrementalResolveState::*part) {
    using Part = std::remove_cvref_t<decltype(state.*part)>;
    if (handedOver) return Part(std::move(handedOver->*part));
    return Part(state.*part);
  };
  const std::vector<DocumentEntry> removedEntries(
      priorEntries.begin() + static_cast<std::ptrdiff_t>(firstReplaced),
      priorEntries.begin() + static_cast<std::ptrdiff_t>(firstKept));
  const ResolutionCore::LineShift shift{
      .fromLine = edit.fromLine,
      .firstMovedLine = edit.fromLine + edit.removedLines,
      .lineDelta = edit.delta(),
      .firstReplaced = static_cast<int64_t>(firstReplaced),
      .firstKept = static_cast<int64_t>(firstKept),
      .positionDelta =
          static_cast<int64_t>(inserted.size()) - static_cast<int64_t>(firstKept - firstReplaced)};
  std::shared_ptr<const SegmentOutline> priorOutline =
      take(&IncrementalResolveState::segmentOutline);
  std::vector<DocumentEntry> entries = take(&IncrementalResolveState::entries);
  for (const auto& [position, groupId] : regrouped) entries[position].blockGroupId = groupId;
  // Whether every named block below the edit kept its lines and only took the group of its
  // moved opening line: then the named lines fall into the same groups as before.
  bool namedGroupsMoved = regrouped.empty();
  // A block's lines follow one another: each block is checked once.
  const document::BlockNode* checkedBlock = nullptr;
  // The group the last block line held before and holds now. The lines of a block hold one
  // group: a line holding the last line's former group takes its new one without comparing
  // texts again, and shares its text, so that a block's group is made once, and after one move
  // its lines share the same text and are told apart from a pointer.
  const document::BlockNode* groupBlock = nullptr;
  decltype(DocumentEntry::blockGroupId) groupBefore;
  decltype(DocumentEntry::blockGroupId) groupAfter;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    DocumentEntry& entry = entries[firstKept + i];
    entry.line = kept[i].line;
    // A group is written only where it changed: most blocks below kept their opening line's
    // number when the edit was inside a block, and copying every group would cost as much.
    if (!entry.blockGroupId) continue;
    if (kept[i].block != nullptr && kept[i].block == groupBlock &&
        (entry.blockGroupId.sharesWith(groupBefore) || entry.blockGroupId == groupBefore)) {
      if (!groupAfter.sharesWith(groupBefore)) {
        if (entry.blockName && namedGroupsMoved && kept[i].block != checkedBlock) {
          checkedBlock = kept[i].block;
          const document::BlockNode& block = *kept[i].block;
          const int64_t opening = block.range().start.line;
          namedGroupsMoved = opening >= firstMoved &&
                             *entry.blockGroupId == markup::BlockParser::blockGroupId(
                                                        opening - edit.delta(), block.type());
        }
      }
      entry.blockGroupId = groupAfter;
      continue;
    }
    groupBlock = kept[i].block;
    groupBefore = entry.blockGroupId;
    groupAfter = entry.blockGroupId;
    if (kept[i].block == nullptr) {
      if (entry.blockName) namedGroupsMoved = false;
      entry.blockGroupId.reset();
    } else if (*entry.blockGroupId != kept[i].block->groupId()) {
      if (entry.blockName && namedGroupsMoved && kept[i].block != checkedBlock) {
        checkedBlock = kept[i].block;
        const document::BlockNode& block = *kept[i].block;
        const int64_t opening = block.range().start.line;
        namedGroupsMoved = opening >= firstMoved &&
                           *entry.blockGroupId ==
                               markup::BlockParser::blockGroupId(opening - edit.delta(), block.type());
      }
      entry.blockGroupId = kept[i].block->groupId();
      groupAfter = entry.blockGroupId;
    }
  }
  const auto replacedFrom = entries.begin() + static_cast<std::ptrdiff_t>(firstReplaced);
  const auto at =
      entries.erase(replacedFrom, entries.begin() + static_cast<std::ptrdiff_t>(firstKept));
  entries.insert(at, inserted.begin(), inserted.end());

  StructuralFlags flags = handedOver ? std::move(*handedOver->structuralFlags) : priorFlags;
  shiftFindLines(flags, edit);
#ifndef NDEBUG
  assert(flags ==
             structuralFlags(entries, settings.inlineFormattingDisabled, settings.prefixMapping) &&
         "lines that stay local leave the note's flags as they were, their lines moved");
#endif
  if (flags.replacementFindProgram) {
    for (std::size_t i = 0; i < inserted.size(); ++i) {
      ResolutionEntryDisplayEnricher::enrichEntryWithMemo(
          entries[firstReplaced + i], *flags.replacementFindProgram, insertedHeadings[i],
          settings.prefixMapping, settings.inlineFormattingDisabled);
      inserted[i] = entries[firstReplaced + i];
    }
  }

  // The segment: between the rules around the edit, closed over what reaches past them.
  // What a closure reads of the regions the changed lines fall in stays when the entry above
  // stands for them: outside any named block while no changed line is in one, or in the named
  // block every changed line is in.
  const auto named = [](const DocumentEntry& entry) { return entry.blockName.has_value(); };
  const auto inAbovesBlock = [&](const DocumentEntry& entry) {
    return entry.blockName && entry.blockGroupId && entry.blockGroupId == aboveGroup;
  };
  const bool regionsKept =
      aboveStandsForRegion
          ? std::none_of(removedEntries.begin(), removedEntries.end(), named) &&
                std::none_of(inserted.begin(), inserted.end(), named)
          : aboveGroup.has_value() &&
                std::all_of(removedEntries.begin(), removedEntries.end(), inAbovesBlock) &&
                std::all_of(inserted.begin(), inserted.end(), inAbovesBlock);
  const bool keepClosures = namedGroupsMoved && regionsKept;
  std::shared_ptr<const SegmentOutline> outline =
      shiftedOutline(priorOutline.get(), shift, static_cast<int64_t>(inserted.size()),
                     keepClosures, entries);
#ifndef NDEBUG
  {
    const SegmentOutline fresh = keptOutlineOf(entries);
    const auto sameLines = [](const std::vector<OutlineLine>& a,
                              const std::vector<OutlineLine>& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.line == y.line && x.position == y.position;
      });
    };
    assert(outline->rules == fresh.rules && outline->headingRemovals == fresh.headingRemovals &&
           sameLines(outline->scoped, fresh.scoped) &&
           sameLines(outline->headings, fresh.headings) && sameLines(outline->named, fresh.named) &&
           "the moved outline is the outline of the moved entries");
  }
#endif
  std::optional<ResolutionCore::IncrementalSegment> segment;
  if (removedEntries.empty() && inserted.empty() && namedGroupsMoved) {
    // Only lines without an item (blank lines) came or went: every directive reads the same
    // entries in the same order, sections and named blocks, so the moved result is the result.
    // The run resolves nothing again: its segment holds no line.
    segment = ResolutionCore::IncrementalSegment{.lowerBarrier = edit.fromLine,
                                                 .upperRule = edit.fromLine};
  } else if (!(flags.hasWriteTo || flags.hasMove || flags.hasScopedDirective)) {
    const auto [below, above] = rulesAround(outline->rules, edit.fromLine);
    segment = ResolutionCore::IncrementalSegment{.lowerBarrier = below, .upperRule = above};
  } else {
    // The lines taken away count as inside, as an edited line's former self does: only their
    // block group can matter (they hold no clause and remove no heading), and only a named
    // block's, which the closure looks for among the named lines. (A block's lines all carry its
    // name or all carry none, so an unnamed block's group is no named line's.)
    DocumentEntry before{.line = edit.fromLine, .type = ItemType::plainText};
    for (const DocumentEntry& entry : removedEntries) {
      if (entry.blockGroupId && entry.blockName) {
        before.blockGroupId = entry.blockGroupId;
        break;
      }
    }
    segment = keptClosure(before, edit.fromLine, entries, settings.prefixMapping, *outline);
    if (!segment) return std::nullopt;
  }

  DocumentResult seed = take(&IncrementalResolveState::seed);
  DocumentIDSet restamped;
  std::optional<StampLines> stampLines;
  if (state.stampLines) stampLines = take(&IncrementalResolveState::stampLines);
  moveSeed(seed, edit, removed, stampLines ? &*stampLines : nullptr, restamped);
  if (keptLineID) restamped.insert(*keptLineID);
  if (stampLines) {
    stampLines = shiftedStampLines(std::move(*stampLines), edit);
  } else if (handedOver) {
    stampLines = stampLinesOf(seed.statuses);
  }

  // The structures, moved; the new entries are filed by the run as changed ones.
  std::optional<DocumentTaskIndex> taskIndex = take(&IncrementalResolveState::taskIndex);
  if (taskIndex) ResolutionCore::shiftTaskIndex(*taskIndex, removed, shift);
  std::optional<DocumentDirectiveStructures> directiveStructures =
      take(&IncrementalResolveState::directiveStructures);
  if (directiveStructures) {
    ResolutionCore::shiftDirectiveStructures(*directiveStructures, removed, shift);
  }
  std::optional<DocumentPoolStructures> pools = take(&IncrementalResolveState::poolStructures);
  if (pools && !ResolutionCore::shiftPoolStructures(*pools, entries, removedEntries, shift)) {
    pools.reset();
  }
  // The section headings, moved: the lines that changed hold none.
  std::optional<ResolutionCore::HeadingListBox> headingBox =
      take(&IncrementalResolveState::headingBox);
  if (headingBox) ResolutionCore::shiftHeadingBox(*headingBox, shift);
  DocumentIDSet changed;
  for (const DocumentEntry& entry : inserted) changed.insert(entry.id);
  // Without a new entry the upkeep would take the structures as a fresh build's: they would be
  // built again. Naming one kept entry as changed re-files only it; it is handed over as its
  // own new version, so that the upkeep does not look for it among every entry.
  if (changed.empty() && !entries.empty()) {
    const DocumentEntry& refiled = entries[std::min(firstReplaced, entries.size() - 1)];
    changed.insert(refiled.id);
    inserted.push_back(refiled);
  }
  clock.report(ResolvePhase::extract);

  OffMainResolveInput input{.entries = std::move(entries),
                            .completionDeletesTask = settings.completionDeletesTask,
                            .inlineFormattingDisabled = settings.inlineFormattingDisabled,
                            .prefixMapping = settings.prefixMapping,
                            .incrementalSegment = segment,
                            .priorSeed = std::move(seed),
                            .priorTaskIndex = std::move(taskIndex),
                            .maintainedChangedIDs = std::move(changed),
                            .priorDirectiveStructures = std::move(directiveStructures),
                            .priorPoolStructures = std::move(pools),
                            .changedEntries = std::move(inserted),
                            .structuralFlags = std::move(flags),
                            .extractRoute = ExtractRoute::incrementalMaterialized,
                            .priorStampLines = std::move(stampLines),
                            .movedStampIDs = std::move(restamped),
                            .segmentOutline = std::move(outline),
                            .headingBox = std::move(headingBox)};
  return input;
}

}  // namespace

int64_t keptClosureAnswers(const IncrementalResolveState& state) {
  return state.segmentOutline ? state.segmentOutline->keptAnswers : 0;
}

OffMainResolveInput prepareIncrementalInput(const document::DocumentNode& document,
                                            const ResolveSettings& settings,
                                            std::optional<IncrementalPrior> prior,
                                            const ResolvePhaseTimer& timer) {
  kf::assertMain();
  if (!prior || prior->state == nullptr || prior->state->entries.empty()) {
    return fullRouteInput(document, settings, timer);
  }
  if (prior->lineEdit) {
    if (auto input = lineCountInput(document, settings, *prior, timer)) return std::move(*input);
    return fullRouteInput(document, settings, timer);
  }
  const IncrementalResolveState& state = *prior->state;
  const int64_t editLine = prior->editLine;
  const markup::PrefixMapping& mapping = settings.prefixMapping;
  const bool inlineFormattingDisabled = settings.inlineFormattingDisabled;

  std::optional<EditedItem> edited = editedItem(document, editLine);
  if (!edited) return fullRouteInput(document, settings, timer);
  const std::optional<std::size_t> idx = entryIndex(editLine, state.entries);
  if (!idx) return fullRouteInput(document, settings, timer);
  DocumentEntry& newEntry = edited->entry;
  // A copy: a handed-over state's list is patched in place further on.
  const DocumentEntry oldEntry = state.entries[*idx];
  // A content-only edit keeps the item's identity; anything else is not an edit of this entry.
  if (newEntry.id != oldEntry.id) return fullRouteInput(document, settings, timer);

  // Neither the full route nor the finish reads the prior flags: a handed-over state gives
  // them up at once.
  StructuralFlags flags = !state.structuralFlags
                              ? structuralFlags(state.entries, inlineFormattingDisabled, mapping)
                          : prior->handedOver ? std::move(*prior->handedOver->structuralFlags)
                                              : *state.structuralFlags;
  if (touchesFindProgram(newEntry, mapping) || touchesFindProgram(oldEntry, mapping) ||
      (flags.hasScopedReplacementFind &&
       (newEntry.type == ItemType::heading || oldEntry.type == ItemType::heading)) ||
      !keepsFindReadings(newEntry, flags, state, settings)) {
    return fullRouteInput(document, settings, timer);
  }

  if (flags.replacementFindProgram) {
    ResolutionEntryDisplayEnricher::enrichEntryWithMemo(newEntry, *flags.replacementFindProgram,
                                                        edited->sectionHeading, mapping,
                                                        inlineFormattingDisabled);
  }

  // From here on the route is incremental: a handed-over state gives up what the run reuses.
  // Its seed and verdict references are taken below, once the route says whether the finish
  // still reads them.
  IncrementalResolveState* const handedOver = prior->handedOver;
  const auto take = [&](auto IncrementalResolveState::*part) {
    using Part = std::remove_cvref_t<decltype(state.*part)>;
    if (handedOver) return Part(std::move(handedOver->*part));
    return Part(state.*part);
  };
  const bool oldAndNewTypesMatch = oldEntry.type == newEntry.type;
  OffMainResolveInput input{
      .completionDeletesTask = settings.completionDeletesTask,
      .inlineFormattingDisabled = inlineFormattingDisabled,
      .prefixMapping = mapping,
      .priorTaskIndex = take(&IncrementalResolveState::taskIndex),
      .maintainedChangedIDs = std::unordered_set{newEntry.id},
      .priorDirectiveStructures = take(&IncrementalResolveState::directiveStructures),
      .priorPoolStructures = take(&IncrementalResolveState::poolStructures),
      .changedEntries = {newEntry}};

  const DocumentSpineEdit spineEdit{.position = static_cast<int64_t>(*idx), .entry = newEntry};
  std::optional<std::vector<DocumentEntry>> materialized;
  const auto materialize = [&]() -> std::vector<DocumentEntry>& {
    if (handedOver && !materialized) {
      // The prior list itself, patched in its slot: no copy.
      materialized = std::move(handedOver->entries);
      (*materialized)[*idx] = spineEdit.entry;
      return *materialized;
    }
    materializeOverlayEntries(materialized, state.entries, spineEdit, timer);
    return *materialized;
  };

  const auto isConstrained = [](const StructuralFlags& f) {
    return f.hasRuleRemoval || f.hasWriteTo || f.hasMove || f.hasScopedDirective;
  };
  // The prior result holds what the edited entry did before the edit. When that entry was what
  // constrained the note (a location clause reaches past the rules), its effects may lie outside
  // any segment around it, where a segment run would leave them standing.
  const bool wasConstrained = isConstrained(flags);
  const bool hadRuleRemoval = flags.hasRuleRemoval;
  // The outline follows the entries: patched at the edited slot, or dropped when the edit
  // changes what cannot be patched in (it is outlined afresh when next needed).
  std::shared_ptr<const SegmentOutline> outline =
      patchedOutline(handedOver ? std::move(handedOver->segmentOutline) : state.segmentOutline,
                     *idx, oldEntry, newEntry);
  if (!state.structuralFlags || !keepsStructuralFlags(oldEntry, newEntry)) {
    flags = structuralFlags(materialize(), inlineFormattingDisabled, mapping);
  }

  const bool constrained = wasConstrained || isConstrained(flags);
  const bool barrierEdit = touchesRuleBarrier(&newEntry);
  const bool convergence = flags.convergenceEligible && !(flags.hasRuleRemoval && barrierEdit) &&
                           !(flags.hasWriteTo && newEntry.type == ItemType::heading);

  if (convergence) {
    // The finish merges into the prior seed and verdict references: they stay in the state.
    input.priorVerdictRefs = state.verdictRefs;
    input.convergence =
        DocumentConvergenceInput{.prior = state.seed,
                                 .changedDirectiveLines = {editLine},
                                 .changedCandidateIDs = *input.maintainedChangedIDs};
    // The overlay form merges its result into the previous one and cannot take back a verdict
    // on a line whose entry changed kind: such an edit goes the materialized way.
    if (input.priorTaskIndex && oldAndNewTypesMatch && !materialized) {
      input.extractRoute = ExtractRoute::incrementalOverlay;
      input.entries = take(&IncrementalResolveState::entries);
      input.spineEdit = spineEdit;
    } else {
      input.extractRoute = ExtractRoute::incrementalMaterialized;
      input.entries = std::move(materialize());
    }
  } else {
    input.priorVerdictRefs = take(&IncrementalResolveState::verdictRefs);
    input.extractRoute = ExtractRoute::incrementalMaterialized;
    input.entries = std::move(materialize());
    if (!constrained) {
      input.incrementalSegment = incrementalSegment(editLine, input.entries);
    } else if (!hadRuleRemoval && !flags.hasRuleRemoval) {
      if (!outline) outline = std::make_shared<SegmentOutline>(keptOutlineOf(input.entries));
      input.incrementalSegment =
          constrainedSegment(oldEntry, newEntry, input.entries, mapping, *outline);
    }
    if (input.incrementalSegment) {
      input.priorSeed = take(&IncrementalResolveState::seed);
      // Only a state given up hands its stamp lines on (worked out here the first time): a
      // borrowed state's seed is copied whole anyway, and its run reads every status.
      if (handedOver) {
        input.priorStampLines = handedOver->stampLines ? std::move(*handedOver->stampLines)
                                                       : stampLinesOf(input.priorSeed->statuses);
      }
    }
  }
  input.structuralFlags = std::move(flags);
  input.segmentOutline = std::move(outline);
  // The run reads the entries with the edit in place, whichever form they take here.
  input.headingBox = take(&IncrementalResolveState::headingBox);
  if (input.headingBox) ResolutionCore::followEntryEdit(*input.headingBox, oldEntry, newEntry);
  return input;
}

}  // namespace kestrow::resolution
