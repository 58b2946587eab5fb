/*
 * Edits the line lists kept per first word, which updateVerdictRefs calls on when a directive
 * becomes pinned or stays unpinned.
 */
#include "core/resolution/incremental/VerdictRefs.h"

namespace kestrow::resolution::ResolutionCore::detail {

void removeLinkedLine(std::unordered_map<kf::Text, std::vector<int64_t>>& link, const kf::Text& key,
                      int64_t line) {
  const auto listed = link.find(key);
  if (listed == link.end()) return;
  std::erase(listed->second, line);
  if (listed->second.empty()) link.erase(listed);
}

void linkLineOnce(std::unordered_map<kf::Text, std::vector<int64_t>>& link, const kf::Text& key,
                  int64_t line) {
  // A missing key gets an empty list here, which the push below always fills, so no key is left
  // without lines.
  auto& lines = link[key];
  if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
}

}  // namespace kestrow::resolution::ResolutionCore::detail
