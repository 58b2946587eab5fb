#pragma once

#include <gtkmm/separator.h>
#include <gtkmm/widget.h>

#include "app/window/PaneVisibility.h"

namespace kestrow::window::ui {

// The main window's two panes side by side: the text pane (the editor, or the note browser in
// its place) on the left, a one-point divider, and the rendered pane on the right. The widths
// follow `splitPaneWidths` on every allocation; a hidden pane takes no room, and a hidden text
// pane keeps its widgets (and the editor page their state) for when it shows again. Borrows the
// two pane widgets, which must outlive it. Main thread only.
class SplitPaneView final : public Gtk::Widget {
 public:
  SplitPaneView(Gtk::Widget& textPane, Gtk::Widget& renderedPane);
  ~SplitPaneView() override;
  SplitPaneView(const SplitPaneView&) = delete;
  SplitPaneView& operator=(const SplitPaneView&) = delete;

  // Shows the panes as the two settings say; both false leaves the row empty.
  void setPaneVisibility(bool showTextPane, bool showRenderedPane);
  [[nodiscard]] bool showsTextPane() const { return showTextPane_; }
  [[nodiscard]] bool showsRenderedPane() const { return showRenderedPane_; }
  [[nodiscard]] Gtk::Widget& divider() { return divider_; }
  // The widths of the last allocation.
  [[nodiscard]] const SplitPaneWidths& widths() const { return widths_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  Gtk::Widget* textPane_;
  Gtk::Widget* renderedPane_;
  Gtk::Separator divider_{Gtk::Orientation::VERTICAL};
  bool showTextPane_ = true;
  bool showRenderedPane_ = true;
  SplitPaneWidths widths_;
};

}  // namespace kestrow::window::ui
