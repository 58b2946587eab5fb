#include "core/resolution/run/RunHelpers.h"

#include <algorithm>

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

HeadingClause::HeadingClause(kf::TextView clauseText) : text(clauseText) {
  if (searchFoldPrefilterHolds()) folded = kf::searchFoldedForm(clauseText);
}

bool headingContains(HeadingListBox& box, std::size_t index, const HeadingClause& clause) {
  const kf::Text& heading = (*box.headings)[index].text;
  if (clause.folded) {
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
    for (std::size_t at = 0; at + 3 <= folded->size(); ++at) {
      std::vector<uint32_t>& positions = trigrams[trigramAt(*folded, at)];
      // A run met twice in one heading files it once.
      if (positions.empty() || positions.back() != index) {
        positions.push_back(static_cast<uint32_t>(index));
      }
    }
  }
}

}  // namespace

std::vector<std::size_t> headingsContaining(HeadingListBox& box, const HeadingClause& clause,
                                            std::size_t end) {
  std::vector<std::size_t> found;
  end = std::min(end, box.headings->size());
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
    if (filed == box.foldedTrigrams->end()) return found;
    if (rarest == nullptr || filed->second.size() < rarest->size()) rarest = &filed->second;
  }
  for (const uint32_t index : *rarest) {
    if (index >= end) break;
    if (headingContains(box, index, clause)) found.push_back(index);
  }
  return found;
}

}  // namespace kestrow::resolution::ResolutionCore
