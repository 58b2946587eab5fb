/*
 * Hands a rendered note to the export actions. A copy prefers a fresh rendering from the live note
 * and otherwise uses the Markdown kept in the note, while the Apple Notes path always works from
 * that kept Markdown.
 */
#include "app/export/run/RenderedNoteCopier.h"

#include "app/clipboard/rich/CopyDispatch.h"
#include "app/export/dispatch/ActionService.h"
#include "app/rendered/exports/RenderedMarkdown.h"
#include "app/rendered/toolbar/RenderedPaneToolbarModel.h"
#include "platform/base/Defaults.h"

namespace kestrow::exporting {

void RenderedNoteCopier::copyNote(const window::ExportedNote& note) {
  if (note.render) {
    // Two cases reach the text copy below: no renderer, or a renderer that answers nothing.
    if (const auto rendering = note.render(rendered::RenderedMarkdownRequest{})) {
      ActionService::copyNote(rendering->sections, rendering->findDirectives, rendering->vaultURL,
                              *settings_);
      return;
    }
  }
  // The note is no longer live: its last rendering goes as text.
  clipboard::writeCopyToPasteboard(
      note.markdown, rendered::preferredCopyFormat(settings_->stringForKey("copyFormat")));
}

void RenderedNoteCopier::exportToAppleNotes(const window::ExportedNote& note) {
  ActionService::exportToAppleNotes(note.title, kf::toUtf16(note.markdown), *settings_);
}

}  // namespace kestrow::exporting
