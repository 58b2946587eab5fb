/*
 * Emits the plain-integer instances that the header's extern template declarations promise, and
 * works out a note's task index and directive structures for the closure tests.
 */
#include "tests/core/resolution/incremental/ConvergenceTestInstances.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrow::resolution {

namespace ResolutionCore {

// Sources that include the header do not instantiate these templates themselves, so they link
// against the definitions here; each signature must match its extern declaration.
template MaintainedVerdictRefs<int> buildVerdictRefs<int>(
    const std::unordered_map<int, CoreResolution<int>>&, const MaintainedDirectiveStructures<int>*,
    const search::FuzzyCandidateIndex<int>*);
template MaintainedVerdictRefs<int> updateVerdictRefs<int>(
    MaintainedVerdictRefs<int>, const std::unordered_map<int, CoreResolution<int>>&,
    const std::unordered_map<int, CoreResolution<int>>&, const MaintainedDirectiveStructures<int>*,
    const search::FuzzyCandidateIndex<int>*);
template ResolutionResult<int> mergeConvergence(const ResolutionResult<int>&,
                                                const ResolutionResult<int>&);

}  // namespace ResolutionCore

namespace testing {

KeptStructures::KeptStructures(const std::vector<Entry>& entries, bool inlineFormattingDisabled) {
  ResolutionCore::DisplayTextMemo displayMemo;
  // One display text serves both the task words and the directives, so both are read under the
  // same formatting setting.
  const auto displayText = ResolutionCore::makeDisplayText(inlineFormattingDisabled, displayMemo);
  ResolutionCore::WordsMemo wordsMemo;
  std::vector<TaskIndex<int>::Candidate> tasks;
  for (const auto& entry : entries) {
    if (entry.type != ItemType::task) continue;
    tasks.push_back({.id = entry.id,
                     .line = entry.line,
                     .words = ResolutionCore::displayWords(entry.content, displayText, wordsMemo)});
  }
  taskIndex = TaskIndex<int>(std::move(tasks));
  // Takes the entries whole, since the loop above kept only the tasks.
  directives = ResolutionCore::buildDirectiveStructures(entries, displayText);
}

}  // namespace testing

}  // namespace kestrow::resolution
