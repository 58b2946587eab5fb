#pragma once

#include "app/window/MainWindowActions.h"

namespace kestrow::window {

// "Copy Rendered" on the display's clipboard: the note's rendered HTML as an HTML document, then
// its rendered Markdown as the text, through the clipboard installed at launch.
class GdkRenderedNoteCopier final : public RenderedNoteCopying {
 public:
  void copyNote(const ExportedNote& note) override;
};

}  // namespace kestrow::window
