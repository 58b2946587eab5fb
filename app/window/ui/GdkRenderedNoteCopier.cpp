#include "app/window/ui/GdkRenderedNoteCopier.h"

#include "app/rendered/section/SectionServices.h"
#include "app/rendered/section/ui/RenderServices.h"

namespace kestrow::window {

void GdkRenderedNoteCopier::copyNote(const ExportedNote& note) {
  rendered::CopyContents contents{.text = kf::toUtf16(note.markdown),
                                  .format = rendered::CopyFormat::html};
  if (!note.html.empty()) contents.html = kf::toUtf16(note.html);
  rendered::ui::applicationPasteboard().writeContents(contents);
}

}  // namespace kestrow::window
