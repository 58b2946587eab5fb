/*
 * Holds the text and metadata helpers that task mappers share. Notes are assembled in two steps:
 * the backlink block is built from whichever lines apply, then the source line is added below it.
 * Tag lists are merged separately, without regard to case.
 */
#include "app/export/tasks/TaskExportContext.h"

#include <set>

#include "platform/base/CaseFold.h"
#include "platform/base/Url.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {

markup::MetadataValues effectiveTaskMetadata(const markup::MetadataValues& metadata,
                                             const TaskExportItem& task) {
  return metadata.merging(task.scopedMetadata);
}

std::optional<kf::Text> makeBacklinkBlock(kf::TextView noteTitle,
                                          const std::optional<kf::Text>& sectionHeading,
                                          const std::optional<kf::Text>& noteLinkName,
                                          bool includeBacklink, bool includeSectionLine) {
  // Switching backlinks off also removes the title and section lines, not just the link.
  if (!includeBacklink) return std::nullopt;
  std::vector<kf::Text> lines;
  if (!noteTitle.empty()) lines.push_back(u"From: " + kf::Text(noteTitle));
  if (includeSectionLine && sectionHeading && !sectionHeading->empty()) {
    lines.push_back(u"Section: " + *sectionHeading);
  }
  if (noteLinkName && !noteLinkName->empty()) {
    // The unreserved set only: the link router splits its query at "&" and "=".
    if (auto encoded = kf::percentEncoded(*noteLinkName, kf::urlUnreservedAllowed)) {
      // Escaping keeps a name in one piece within the query: "A&B" becomes "A%26B". If encoding
      // yields nothing, only this line is left out.
      lines.push_back(u"kestrow://open?name=" + kf::toUtf16(*encoded));
    }
  }
  if (lines.empty()) return std::nullopt;
  kf::Text block;
  for (const kf::Text& line : lines) {
    // The separator goes in only once the block has text, so there is no leading or trailing
    // newline.
    if (!block.empty()) block += u'\n';
    block += line;
  }
  return block;
}

std::optional<kf::Text> makeTaskNotes(const TaskExportItem& task, kf::TextView noteTitle,
                                      const std::optional<kf::Text>& noteLinkName,
                                      const markup::MetadataValues& effectiveMetadata,
                                      bool includeBacklink, bool includeSectionLine) {
  std::optional<kf::Text> notes = makeBacklinkBlock(noteTitle, task.sectionHeading, noteLinkName,
                                                    includeBacklink, includeSectionLine);
  if (auto source = effectiveMetadata.source()) {
    kf::Text line = u"Source: " + *source;
    // The blank line appears only when a backlink block precedes it; otherwise the source line
    // stands alone as the notes.
    notes = notes ? *notes + u"\n\n" + line : line;
  }
  return notes;
}

std::optional<kf::Text> makeTaskNotes(const TaskExportItem& task, const TaskExportContext& context,
                                      const markup::MetadataValues& effectiveMetadata) {
  // The section line is the inverse of grouping: a heading that already serves as structure in the
  // destination is not repeated in the notes.
  return makeTaskNotes(task, context.noteTitle, context.noteLinkName, effectiveMetadata,
                       context.includeBacklink, !context.groupBySection);
}

// The set holds lower-cased keys while the vector keeps the spelling and order. For example, "
// Work " followed by "work" and "home" gives "Work" and "home".
std::vector<kf::Text> combineTaskTags(const std::vector<kf::Text>& first,
                                      const std::vector<kf::Text>& second) {
  std::vector<kf::Text> kept;
  std::set<kf::Text> keys;
  const auto take = [&](const std::vector<kf::Text>& tags) {
    for (const kf::Text& tag : tags) {
      kf::Text trimmed = kf::trimmed(tag);
      if (trimmed.empty()) continue;
      // `insert` reports whether the key is new, so the lookup and the recording happen in one
      // step.
      if (keys.insert(kf::lowerPosix(trimmed)).second) kept.push_back(std::move(trimmed));
    }
  };
  take(first);
  take(second);
  return kept;
}

}  // namespace kestrow::exporting
