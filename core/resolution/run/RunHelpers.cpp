#include "core/resolution/run/RunHelpers.h"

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

}  // namespace kestrow::resolution::ResolutionCore
