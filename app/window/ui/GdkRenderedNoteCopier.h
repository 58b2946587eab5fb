#pragma once

#include "app/window/MainWindowActions.h"

namespace kf {
class Defaults;
}

namespace kestrow::window {

// "Copy Rendered" on the display's clipboard, through the clipboard installed at launch: for the
// "richText" and "html" copy formats (also when "copyFormat" is absent or names no format) the
// note's rendered HTML as an HTML document with its rendered Markdown as the text; for any other
// format the rendered Markdown as the text alone.
class GdkRenderedNoteCopier final : public RenderedNoteCopying {
 public:
  // Borrows `settings`, which outlives the copier.
  explicit GdkRenderedNoteCopier(const kf::Defaults& settings) : settings_(&settings) {}
  void copyNote(const ExportedNote& note) override;

 private:
  const kf::Defaults* settings_;
};

}  // namespace kestrow::window
