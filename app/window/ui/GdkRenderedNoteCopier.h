#pragma once

#include "app/window/MainWindowActions.h"

namespace kestrow::window {

// "Copy Rendered" on the display's clipboard: the note's rendered HTML as an HTML document, its
// rendered Markdown as Markdown and as the plain text, through the rendered pane's clipboard.
class GdkRenderedNoteCopier final : public RenderedNoteCopying {
 public:
  void copyNote(const ExportedNote& note) override;
};

}  // namespace kestrow::window
