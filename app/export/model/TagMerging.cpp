/*
 * Builds the comma-joined tag text of an export: the configured text is split, combined with the
 * note's tags by mode, then trimmed, deduplicated and joined.
 */
#include "app/export/model/TagMerging.h"

#include <set>

#include "app/export/model/ExportLines.h"
#include "platform/base/CaseFold.h"

namespace kestrow::exporting {
std::vector<kf::Text> parseConfiguredTags(const std::optional<kf::Text>& text) {
  std::vector<kf::Text> tags;
  if (!text) return tags;
  const kf::TextView all = *text;
  size_t start = 0;
  // For "a, ,b" the pieces are "a", " " and "b", and the blank one is dropped. The last piece sets
  // start to size + 1, which ends the loop.
  while (start <= all.size()) {
    size_t end = all.find(u',', start);
    if (end == kf::TextView::npos) end = all.size();
    kf::Text piece(trimmedSpacesAndTabs(all.substr(start, end - start)));
    if (!piece.empty()) tags.push_back(std::move(piece));
    start = end + 1;
  }
  return tags;
}

std::vector<kf::Text> dedupeTags(const std::vector<kf::Text>& tags) {
  std::vector<kf::Text> kept;
  std::set<kf::Text> seen;
  for (const kf::Text& tag : tags) {
    kf::Text trimmed(trimmedSpacesAndTabs(tag));
    if (trimmed.empty()) continue;
    // The set holds lowered forms and the list keeps the spelling: "Work ", "work", "Home" give
    // "Work", "Home".
    if (seen.insert(kf::lowerDefault(trimmed)).second) kept.push_back(std::move(trimmed));
  }
  return kept;
}

kf::Text mergeTags(TagMergeMode mode, const std::vector<kf::Text>& noteTags,
                   const std::optional<kf::Text>& configured) {
  std::vector<kf::Text> tags;
  switch (mode) {
    case TagMergeMode::merge:
      // Note tags come first, so their spelling wins: "Work" merged with "work, home" gives
      // "Work,home".
      tags = noteTags;
      for (kf::Text& tag : parseConfiguredTags(configured)) tags.push_back(std::move(tag));
      break;
    case TagMergeMode::replace:
      tags = noteTags;
      break;
    case TagMergeMode::configuredOnly:
      tags = parseConfiguredTags(configured);
      break;
  }
  return joinedTexts(dedupeTags(tags), u",");
}

}  // namespace kestrow::exporting
