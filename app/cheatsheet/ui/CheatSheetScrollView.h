#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>

#include "app/cheatsheet/CheatSheetView.h"
#include "app/cheatsheet/ui/SectionContent.h"

namespace Gtk {
class Box;
class Label;
}  // namespace Gtk

namespace kestrow::cheatsheet {
class CheatSheetInputs;
}
namespace kestrow::commands::ui {
class ScrollViewConfigurator;
}

namespace kestrow::cheatsheet::ui {

class CheatSheetTappableRow;

// The markup cheat sheet as the rendered pane shows it: a vertical scroll view on the theme's
// rendered background, with the thin scroller in the theme's knob colour, around one column
// (24 points in from the sides and top, 16 from the bottom): the title "Cheat Sheet", the table
// of contents, and each shown section in its titled frame. A click on a table-of-contents row
// glides the sheet to put that section's frame at the top.
//
// The sheet is a drawing of one `CheatSheetView`: a change of any input (the settings it reads,
// the theme, the live prefix mapping) builds it again, once, on the next idle turn, at the
// same scroll position. Borrows `inputs`, which must outlive it. Main thread.
class CheatSheetScrollView : public Gtk::ScrolledWindow {
 public:
  // `liveMapping` gives the prefix mapping the notes are parsed with now.
  CheatSheetScrollView(CheatSheetInputs& inputs, std::function<markup::PrefixMapping()> liveMapping,
                       themes::Theme theme,
                       SectionContentBuilders sections = sheetSectionContent());
  ~CheatSheetScrollView() override;

  // Draws the sheet in `theme` from the next idle turn on.
  void setTheme(themes::Theme theme);
  // Builds the sheet now (after a change it is built on an idle turn by itself).
  void rebuild();
  // Glides to the frame of `anchor` over 0.25 seconds; nothing when that section is not shown.
  void scrollTo(const SectionAnchor& anchor);

  // What is drawn now.
  [[nodiscard]] const CheatSheetView& view() const { return view_; }
  // The frame of a shown section; null for a section that is not shown.
  [[nodiscard]] Gtk::Widget* sectionFrame(const SectionAnchor& anchor) const;
  [[nodiscard]] Gtk::Label* title() const { return title_; }
  // How many times the sheet was built.
  [[nodiscard]] int64_t buildCount() const { return buildCount_; }
  [[nodiscard]] bool isGliding() const { return glideTick_ != 0; }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void scheduleRebuild();
  [[nodiscard]] Gtk::Box* buildColumn();
  [[nodiscard]] Gtk::Widget* buildTableOfContents(double nameColumnWidth);
  [[nodiscard]] Gtk::Widget* buildRow(const TableOfContentsRow& row, double nameColumnWidth);
  void glide(double target);
  void watchFocus();
  void focusMoved();

  CheatSheetInputs& inputs_;
  std::function<markup::PrefixMapping()> liveMapping_;
  themes::Theme theme_;
  SectionContentBuilders sections_;
  CheatSheetView view_;
  Gtk::Viewport viewport_;
  Gtk::Label* title_ = nullptr;
  // The frames of the shown sections only.
  std::unordered_map<SectionAnchor, Gtk::Widget*> frames_;
  std::unique_ptr<commands::ui::ScrollViewConfigurator> scroller_;
  sigc::connection inputsChanged_;
  // The window's focus widget, while the sheet is mapped.
  sigc::connection focusWatch_;
  // The table of contents' clickable rows, in order.
  std::vector<CheatSheetTappableRow*> rows_;
  bool isRebuilding_ = false;
  int64_t buildCount_ = 0;
  bool rebuildQueued_ = false;
  // The glide: from where, to where, since when (frame time, microseconds).
  double glideFrom_ = 0;
  double glideTo_ = 0;
  int64_t glideStart_ = -1;
  guint glideTick_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::cheatsheet::ui
