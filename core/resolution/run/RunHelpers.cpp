/*
 * Finds the headings that contain a clause, ignoring case, and keeps the cached forms that make
 * this fast in step with the heading list. A clause is folded once; a HeadingListBox caches the
 * folded headings and, once a clause of three or more units is searched, an index from each run of
 * three units to the headings holding it. These caches only rule headings out: the localized
 * search gives the final yes. After the heading list changes, spliceFoldedHeadings must run before
 * the next search. A separate helper looks up the nearest rule line above a line.
 */
#include "core/resolution/run/RunHelpers.h"

#include <algorithm>
#include <cassert>

#include "platform/base/CaseFold.h"
#include "platform/base/CaseFoldSearch.h"

namespace kestrow::resolution::ResolutionCore {

int64_t ruleLineAbove(int64_t line, const std::vector<int64_t>& ruleLines) {
  const auto firstNotBelow = std::lower_bound(ruleLines.begin(), ruleLines.end(), line);
  if (firstNotBelow == ruleLines.begin()) return -1;
  return *std::prev(firstNotBelow);
}

bool searchFoldPrefilterHolds() {
  // The default folding keeps dotless ı apart from I; the Turkic one folds I to ı.
  return !kf::localizedCiContains(u"I", u"\u0131");
}

// If the prefilter does not hold, `folded` stays unset, and that sends every later search straight
// to the localized comparison.
HeadingClause::HeadingClause(kf::TextView clauseText) : text(clauseText) {
  if (searchFoldPrefilterHolds()) folded = kf::searchFoldedForm(clauseText);
}

bool headingContains(HeadingListBox& box, std::size_t index, const HeadingClause& clause) {
  const kf::Text& heading = (*box.headings)[index].text;
  if (clause.folded) {
    // Only a change in the number of headings is noticed here. A heading replaced by another
    // leaves the size equal and its old folded form in place, unless spliceFoldedHeadings is told.
    if (box.foldedTexts.size() != box.headings->size()) {
      box.foldedTexts.assign(box.headings->size(), std::nullopt);
    }
    std::optional<kf::Text>& folded = box.foldedTexts[index];
    if (!folded) folded = kf::searchFoldedForm(heading);
    if (folded->find(*clause.folded) == kf::Text::npos) return false;
  }
  return kf::localizedCiContains(heading, clause.text);
}

namespace {

// Packs three 16-bit units into separate bits of one key, so different runs never share a key:
// "abc" gives 0x006100620063. The caller ensures that `at + 2` is inside the text.
uint64_t trigramAt(kf::TextView text, std::size_t at) {
  return (uint64_t{text[at]} << 32) | (uint64_t{text[at + 1]} << 16) | uint64_t{text[at + 2]};
}

void fileTrigrams(HeadingListBox& box) {
  const std::size_t count = box.headings->size();
  if (box.foldedTexts.size() != count) box.foldedTexts.assign(count, std::nullopt);
  auto& trigrams = box.foldedTrigrams.emplace();
  for (std::size_t index = 0; index < count; ++index) {
    std::optional<kf::Text>& folded = box.foldedTexts[index];
    if (!folded) folded = kf::searchFoldedForm((*box.headings)[index].text);
    // Written as a sum because `size() - 3` would wrap around for a shorter heading. Such a
    // heading is folded but filed under no run.
    for (std::size_t at = 0; at + 3 <= folded->size(); ++at) {
      std::vector<uint32_t>& positions = trigrams[trigramAt(*folded, at)];
      // A run met twice in one heading files it once.
      if (positions.empty() || positions.back() != index) {
        positions.push_back(static_cast<uint32_t>(index));
      }
    }
  }
}

// Files the heading at `index` under each run of its folded form, in its place among the
// positions there.
void fileHeadingTrigrams(HeadingListBox& box, std::size_t index) {
  const kf::Text& folded = *box.foldedTexts[index];
  const auto position = static_cast<uint32_t>(index);
  for (std::size_t at = 0; at + 3 <= folded.size(); ++at) {
    std::vector<uint32_t>& positions = (*box.foldedTrigrams)[trigramAt(folded, at)];
    // The lists stay ascending without duplicates; the binary searches and the early stop in
    // headingsContaining rely on it.
    const auto place = std::lower_bound(positions.begin(), positions.end(), position);
    if (place == positions.end() || *place != position) positions.insert(place, position);
  }
}

// Takes the heading at `index` out of the lists of the runs of its folded form; a list left
// empty goes.
void unfileHeadingTrigrams(HeadingListBox& box, std::size_t index) {
  // Reads the old folded form, so it has to run before that form is erased or replaced.
  const kf::Text& folded = *box.foldedTexts[index];
  const auto position = static_cast<uint32_t>(index);
  auto& trigrams = *box.foldedTrigrams;
  for (std::size_t at = 0; at + 3 <= folded.size(); ++at) {
    const auto filed = trigrams.find(trigramAt(folded, at));
    // A run can occur twice in one heading, as in "aaaa"; the first pass may already have removed
    // its list.
    if (filed == trigrams.end()) continue;
    std::vector<uint32_t>& positions = filed->second;
    const auto place = std::lower_bound(positions.begin(), positions.end(), position);
    if (place != positions.end() && *place == position) positions.erase(place);
    if (positions.empty()) trigrams.erase(filed);
  }
}

}  // namespace

std::vector<std::size_t> headingsContaining(HeadingListBox& box, const HeadingClause& clause,
                                            std::size_t end) {
  std::vector<std::size_t> found;
  end = std::min(end, box.headings->size());
  // A clause under three units has no run to look up, so each heading before `end` is tested.
  if (!clause.folded || clause.folded->size() < 3) {
    for (std::size_t index = 0; index < end; ++index) {
      if (headingContains(box, index, clause)) found.push_back(index);
    }
    return found;
  }
  if (!box.foldedTrigrams) fileTrigrams(box);
  const std::vector<uint32_t>* rarest = nullptr;
  for (std::size_t at = 0; at + 3 <= clause.folded->size(); ++at) {
    const auto filed = box.foldedTrigrams->find(trigramAt(*clause.folded, at));
    // A heading containing the clause contains all its runs, so one run filed nowhere means no
    // match. For the same reason any single list holds every candidate, and the shortest needs the
    // fewest checks: with {0, 4, 9} and {4}, only heading 4 is tested.
    if (filed == box.foldedTrigrams->end()) return found;
    if (rarest == nullptr || filed->second.size() < rarest->size()) rarest = &filed->second;
  }
  for (const uint32_t index : *rarest) {
    if (index >= end) break;
    if (headingContains(box, index, clause)) found.push_back(index);
  }
  return found;
}

// Call it once `headings` already holds the new list, while the caches still describe the old one:
// `taken` counts old entries from `at`, `added` new ones.
void spliceFoldedHeadings(HeadingListBox& box, std::size_t at, std::size_t taken,
                          std::size_t added) {
  auto& folded = box.foldedTexts;
  // Nothing folded yet. (Filing folds every heading: an index comes with a folded form each.)
  if (folded.empty() && !box.foldedTrigrams) return;
  if (box.foldedTrigrams) {
    for (std::size_t index = at; index < at + taken; ++index) unfileHeadingTrigrams(box, index);
    // Every position below the headings taken out moves by the difference.
    if (added != taken) {
      // Taking 1 heading out at 2 and adding 3 gives `below` 3 and `delta` 2, so position 5
      // becomes 7. The removed positions are already unfiled, so the shifted lists stay in order
      // and leave the added places free.
      const auto below = static_cast<uint32_t>(at + taken);
      const auto delta = static_cast<int64_t>(added) - static_cast<int64_t>(taken);
      for (auto& [trigram, positions] : *box.foldedTrigrams) {
        for (auto position = std::lower_bound(positions.begin(), positions.end(), below);
             position != positions.end(); ++position) {
          *position = static_cast<uint32_t>(*position + delta);
        }
      }
    }
  }
  const auto first = folded.begin() + static_cast<std::ptrdiff_t>(at);
  folded.insert(folded.erase(first, first + static_cast<std::ptrdiff_t>(taken)), added,
                std::nullopt);
  // Without an index the added headings stay unfolded until a search asks for them; with one they
  // must be folded and filed now.
  if (!box.foldedTrigrams) return;
  for (std::size_t index = at; index < at + added; ++index) {
    folded[index] = kf::searchFoldedForm((*box.headings)[index].text);
    fileHeadingTrigrams(box, index);
  }
#ifndef NDEBUG
  // Compares whole maps, so a list left empty by unfiling would fail the check even though it
  // matches no heading.
  HeadingListBox filed{.headings = box.headings};
  fileTrigrams(filed);
  assert(filed.foldedTexts == box.foldedTexts && filed.foldedTrigrams == box.foldedTrigrams &&
         "the spliced index is the index filed afresh");
#endif
}

}  // namespace kestrow::resolution::ResolutionCore
