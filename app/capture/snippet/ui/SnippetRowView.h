#pragma once

#include <memory>

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include "app/capture/snippet/SnippetRow.h"
#include "core/markup/ItemType.h"
#include "core/themes/PlatformColor.h"

namespace kestrow::themes {
struct Theme;
}

namespace kestrow::rendered::ui {
struct SectionEnvironment;
}

namespace kestrow::capture::ui {

// The accent colour of a block title for the block's item type.
[[nodiscard]] const themes::PlatformColor& blockTitleColor(const themes::Theme& theme,
                                                           markup::ItemType accentType);

// One row of the snippet, drawn with the rendered pane's item views and cut to exactly
// `rowHeight`: the content fills the width, is centred vertically and clipped. Main thread.
class SnippetRowView : public Gtk::Widget {
 public:
  SnippetRowView(const SnippetRow& row, double rowHeight,
                 std::shared_ptr<const rendered::ui::SectionEnvironment> environment);
  ~SnippetRowView() override;

  [[nodiscard]] const SnippetRow& row() const { return row_; }
  [[nodiscard]] double rowHeight() const { return rowHeight_; }
  // The drawn content (an item view, a title, a card).
  [[nodiscard]] Gtk::Widget* content() const { return content_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  void releaseContent();

  SnippetRow row_;
  double rowHeight_;
  std::shared_ptr<const rendered::ui::SectionEnvironment> environment_;
  Gtk::Widget* content_ = nullptr;
  sigc::connection disposed_;
};

}  // namespace kestrow::capture::ui
