#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/markup/ItemType.h"
#include "core/resolution/run/CandidatePools.h"
#include "core/resolution/values/ResolutionEntry.h"
#include "core/resolution/values/ResolutionResult.h"
#include "core/resolution/values/RunFunctions.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

// Small helpers the drivers and the directive handlers share within one run.
namespace kestrow::resolution::ResolutionCore {

// How `retractDirective` takes a verdict back.
enum class RetractMode : uint8_t {
  // On a result copied from the previous one: drop the directive's records and its target's
  // whole status.
  removeVerdict,
  // On an overlay result that starts empty: only note the previous target as open again.
  onlyMarkCleared,
};

// Takes back the previous verdict of the completion directive `directive` on `line` before it is
// re-resolved. The previous target loses its whole status, flags other directives set on it
// included; a re-resolution puts back what still holds.
template <ResolutionIdentity ID>
void retractDirective(const ID& directive, int64_t line, const ResolutionResult<ID>& prior,
                      RetractMode mode, ResolutionResult<ID>& result) {
  std::optional<ID> target;
  if (const auto ref = prior.primaryRefs.find(directive); ref != prior.primaryRefs.end()) {
    target = ref->second.resolvedTarget();
  }
  if (mode == RetractMode::onlyMarkCleared) {
    if (target && result.convergenceClearedKeys) result.convergenceClearedKeys->insert(*target);
    return;
  }
  if (target) result.statuses.erase(*target);
  result.statuses.erase(directive);
  result.primaryRefs.erase(directive);
  result.actionLineStates.erase(line);
  result.completionResults.erase(line);
  result.clauseAsPayloadLines.erase(line);
}

// The single entry an edit replaced, passed beside the entries that still hold the old one.
template <ResolutionIdentity ID>
struct SpineEdit {
  int64_t position = 0;
  ResolutionEntry<ID> entry;
};

// The entry on `line` of the line-ordered entries, by bisection; null when no entry has that
// line. Borrows from `entries`.
template <ResolutionIdentity ID>
const ResolutionEntry<ID>* entryAtLine(int64_t line,
                                       const std::vector<ResolutionEntry<ID>>& entries) {
  const auto found = std::partition_point(
      entries.begin(), entries.end(), [&](const ResolutionEntry<ID>& e) { return e.line < line; });
  if (found == entries.end() || found->line != line) return nullptr;
  return &*found;
}

// The entry on `line`: the replaced entry when it stands there, else the entry of the
// line-ordered entries. Borrows from its arguments; null when no entry has that line.
template <ResolutionIdentity ID>
const ResolutionEntry<ID>* entryAtLine(
    int64_t line, const std::optional<SpineEdit<std::type_identity_t<ID>>>& spineEdit,
    const std::vector<ResolutionEntry<ID>>& entries) {
  if (spineEdit && spineEdit->entry.line == line) return &spineEdit->entry;
  return entryAtLine(line, entries);
}

// The greatest rule line below `line` in the ascending `ruleLines`, or -1: a directive's
// barrier.
int64_t ruleLineAbove(int64_t line, const std::vector<int64_t>& ruleLines);

// The run's list of section headings, built on first use and then kept for the whole run (it
// reflects the entries the run started with).
struct HeadingListBox {
  struct Heading {
    int64_t line = 0;
    // Shared with the content of the heading's entry: a long note's box keeps no copy.
    kf::SharedText text;
  };
  std::optional<std::vector<Heading>> headings;
  // The search-folded form of each heading's text (see kf::searchFoldedForm), each folded the
  // first time a clause is tested against it: empty until then, afterwards one slot per heading.
  std::vector<std::optional<kf::Text>> foldedTexts;
  // Each run of three code units in the folded texts -> the ascending positions of the headings
  // holding it. Built, with every folded text, the first time a clause asks which headings it
  // can name (see `headingsContaining`).
  std::optional<std::unordered_map<uint64_t, std::vector<uint32_t>>> foldedTrigrams;
  // How many runs found the list already filled (kept from an earlier run).
  int64_t runsKept = 0;
};

// Brings what the box folded and filed of its headings up to date after the `taken` headings
// from position `at` of its list were replaced by `added` ones (already in the list): their
// folded forms and their runs in the index by position go, the new headings' are folded and
// filed, and every position below moves by the difference. The headings taken out are found in
// the index by their own runs, so that an edit that keeps the count of headings visits only their
// lists.
void spliceFoldedHeadings(HeadingListBox& box, std::size_t at, std::size_t taken,
                          std::size_t added);

// Brings a box filled from a note's entries up to date after one entry was replaced on its own
// line by `after`: it stands as it was when neither entry is a heading, and only the heading's
// text (with what was folded and filed of it) changes when both are. Anything else (a heading
// that came or went, a line that moved, a heading the box does not hold there) empties it, to
// be filled afresh by the next run that needs it.
template <ResolutionIdentity ID>
void followEntryEdit(HeadingListBox& box, const ResolutionEntry<ID>& before,
                     const ResolutionEntry<ID>& after) {
  using markup::ItemType;
  if (!box.headings) return;
  const bool wasHeading = before.type == ItemType::heading;
  const bool isHeading = after.type == ItemType::heading;
  if (!wasHeading && !isHeading && before.line == after.line) return;
  auto& headings = *box.headings;
  const auto at =
      std::partition_point(headings.begin(), headings.end(),
                           [&](const HeadingListBox::Heading& h) { return h.line < after.line; });
  if (!wasHeading || !isHeading || before.line != after.line || at == headings.end() ||
      at->line != after.line || at->text != before.content) {
    box = HeadingListBox{.runsKept = box.runsKept};
    return;
  }
  if (at->text == after.content) return;
  at->text = after.content;
  // The index by position of a long note's headings is kept: only this heading's runs in it are
  // filed again.
  spliceFoldedHeadings(box, static_cast<std::size_t>(at - headings.begin()), 1, 1);
}

// Whether a term can be found in a text only if its search-folded form occurs in the text's (see
// kf::searchFoldedForm): true under the default case folding, false in a locale whose folding
// differs (Turkic I and ı), where containment cannot be ruled out that way.
[[nodiscard]] bool searchFoldPrefilterHolds();

// A heading clause's text, made ready to be tested against many section headings. Borrows the
// text.
struct HeadingClause {
  explicit HeadingClause(kf::TextView clauseText);

  kf::TextView text;
  // The text's search-folded form where `searchFoldPrefilterHolds`; otherwise unset.
  std::optional<kf::Text> folded;
};

// Whether the heading at `index` of the filled `box` contains the clause, exactly as
// kf::localizedCiContains(heading, clause.text) answers. A heading whose folded form lacks the
// clause's cannot contain it, so most headings are ruled out by a plain search in a form folded
// once per run; only the rest go through the locale-aware search.
[[nodiscard]] bool headingContains(HeadingListBox& box, std::size_t index,
                                   const HeadingClause& clause);

// The positions below `end` in the filled `box` whose heading contains the clause, as
// `headingContains` answers, ascending. A heading that contains the clause holds every run of
// three code units of the clause's folded form in its own folded form, so only the headings
// filed under the clause's rarest run are asked; a clause too short for a run (or without a
// folded form) asks every heading.
[[nodiscard]] std::vector<std::size_t> headingsContaining(HeadingListBox& box,
                                                          const HeadingClause& clause,
                                                          std::size_t end);

// The position in `box.headings` of the section heading of `line`: the last heading at or above
// it (a heading's own line gives its own position). Rules do not end a section here and removed
// headings still count. Fills the box on first use.
template <ResolutionIdentity ID>
std::optional<std::size_t> sectionHeadingIndex(int64_t line, HeadingListBox& box,
                                               const std::vector<ResolutionEntry<ID>>& entries) {
  if (!box.headings) {
    std::vector<HeadingListBox::Heading> headings;
    for (const auto& entry : entries) {
      if (entry.type == markup::ItemType::heading) {
        headings.push_back({.line = entry.line, .text = entry.content});
      }
    }
    box.headings = std::move(headings);
  }
  const auto& headings = *box.headings;
  const auto after =
      std::partition_point(headings.begin(), headings.end(),
                           [&](const HeadingListBox::Heading& h) { return h.line <= line; });
  if (after == headings.begin()) return std::nullopt;
  return static_cast<std::size_t>(after - headings.begin()) - 1;
}

// The text of the section heading of `line` (see `sectionHeadingIndex`).
template <ResolutionIdentity ID>
std::optional<kf::Text> sectionHeadingAbove(int64_t line, HeadingListBox& box,
                                            const std::vector<ResolutionEntry<ID>>& entries) {
  const std::optional<std::size_t> index = sectionHeadingIndex(line, box, entries);
  if (!index) return std::nullopt;
  return (*box.headings)[*index].text;
}

// Binds a box and the entries into the run's `HeadingAbove`; both must outlive the function.
template <ResolutionIdentity ID>
HeadingAbove makeHeadingAbove(HeadingListBox& box,
                              const std::vector<ResolutionEntry<ID>>& entries) {
  return [&box, &entries](int64_t line) { return sectionHeadingAbove(line, box, entries); };
}

// The status under which a run sees an item: this run's own status first; then, for an item
// whose directive is being re-resolved (in `applyScope`), the default (open) status; then the
// previous run's. Without the two optional inputs it is a plain read with the default for a
// missing status.
template <ResolutionIdentity ID>
NodeStatus effectiveStatus(const ID& id, const typename ResolutionResult<ID>::Statuses& statuses,
                           const std::unordered_set<ID>* applyScope,
                           const typename ResolutionResult<ID>::Statuses* priorStatuses) {
  if (const auto own = statuses.find(id); own != statuses.end()) return own->second;
  if (applyScope && applyScope->contains(id)) return NodeStatus{};
  if (priorStatuses) {
    if (const auto prior = priorStatuses->find(id); prior != priorStatuses->end()) {
      return prior->second;
    }
  }
  return NodeStatus{};
}

namespace detail {

// The lines of the note's horizontal rules, ascending.
template <ResolutionIdentity ID>
std::vector<int64_t> ruleLinesOf(const std::vector<ResolutionEntry<ID>>& entries) {
  std::vector<int64_t> lines;
  for (const auto& entry : entries) {
    if (entry.type == markup::ItemType::horizontalRule) lines.push_back(entry.line);
  }
  return lines;
}

// The positions of the task index's hits among tasks[first, last), a stretch of the pool's
// line-ordered prefix. The index files each task on its entry's line, so a hit's task is the
// candidate on the hit's line: found by bisection over the stretch and confirmed by identity.
// Hits mostly come in ascending line order, so each search gallops from the position found
// before (a few probes near it, where a bisection of the stretch would miss the caches at each
// step), and one out of order searches the whole stretch. Nothing is kept between runs, where
// a map from each task to its position would take a row and a slot a task for as long as the
// pools live.
template <ResolutionIdentity ID>
class TaskHitPositions {
 public:
  // Borrows `tasks` and `entries` for its lifetime.
  TaskHitPositions(const std::vector<Candidate>& tasks, std::size_t first, std::size_t last,
                   const std::vector<ResolutionEntry<ID>>& entries)
      : tasks_(tasks), entries_(entries), first_(first), from_(first), last_(last) {}

  // The position of the task `id` the index files on `line`; nothing when no candidate of the
  // stretch is it (a task past the stretch, in the tail a run appends, say).
  [[nodiscard]] std::optional<std::size_t> find(const ID& id, int64_t line) {
    std::size_t low = from_ > first_ && lineAt(from_ - 1) >= line ? first_ : from_;
    // A few tasks one after another first (neighbouring hits, read from the same cache lines),
    // then doubling steps past `low` until a probe is not below `line`: the position is in the
    // last step, [low, high).
    for (const std::size_t near = std::min(last_, low + nearTasks); low < near; ++low) {
      if (lineAt(low) >= line) return confirmed(low, id, line);
    }
    std::size_t high = low;
    for (std::size_t step = 1; high < last_;) {
      if (lineAt(high) >= line) {
        high += 1;
        break;
      }
      low = high + 1;
      high = std::min(last_, high + step);
      step *= 2;
    }
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (lineAt(middle) < line) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return confirmed(low, id, line);
  }

 private:
  static constexpr std::size_t nearTasks = 8;

  // `position` when it holds the task `id` on `line` (and then the next search starts past it).
  [[nodiscard]] std::optional<std::size_t> confirmed(std::size_t position, const ID& id,
                                                     int64_t line) {
    if (position == last_ || lineAt(position) != line || entryAt(position).id != id) {
      return std::nullopt;
    }
    from_ = position + 1;
    return position;
  }

  [[nodiscard]] const ResolutionEntry<ID>& entryAt(std::size_t position) const {
    return entries_[static_cast<std::size_t>(tasks_[position].entryIndex)];
  }
  [[nodiscard]] int64_t lineAt(std::size_t position) const { return entryAt(position).line; }

  const std::vector<Candidate>& tasks_;
  const std::vector<ResolutionEntry<ID>>& entries_;
  std::size_t first_;
  std::size_t from_;
  std::size_t last_;
};

}  // namespace detail

}  // namespace kestrow::resolution::ResolutionCore
