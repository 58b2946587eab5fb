/*
 * Builds the Notes payload from Markdown and then wraps that payload in its pasteboard archive, so
 * both describe the same content. A separate reader tells whether the richer payload is wanted.
 */
#include "app/export/dispatch/NotesNativeItem.h"

#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "app/clipboard/notes/NotesPasteboardData.h"
#include "platform/base/Defaults.h"

namespace kestrow::exporting {

NotesNativeItem notesNativeItem(kf::TextView title, kf::TextView markdown, bool includeImages,
                                bool nativeTables,
                                const std::vector<std::filesystem::path>& readableRoots) {
  NotesNativeItem item{.payload = clipboard::NotesClipboardBuilder::buildNotesPayload(
                           title, markdown, includeImages, nativeTables, {.roots = readableRoots})};
  // Takes its parts from the finished payload, which therefore has to be built first.
  const clipboard::NotesPasteboardData data{
      .protoData = item.payload.protoData,
      .attachments = item.payload.attachments,
      .tableMergeableData = item.payload.tableMergeableData,
      .cacheDirectoryStrategy = clipboard::CacheDirectoryStrategy::defaultStrategy()};
  item.archive = data.archive();
  return item;
}

bool appleNotesRobustExport(const kf::Defaults& settings) {
  const auto stored = settings.object("appleNotesRobustExport");
  if (!stored) return true;
  // Null when the stored value has another type. Only a stored Boolean false turns the option off;
  // a stored string "false" still counts as true.
  const bool* flag = stored->getIf<bool>();
  return flag == nullptr || *flag;
}

}  // namespace kestrow::exporting
