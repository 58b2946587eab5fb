#pragma once

#include <functional>
#include <string>

#include <gdkmm/enums.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include "app/rendered/rows/RowInteraction.h"
#include "platform/base/Rgba.h"

namespace kestrow::rendered::ui {

// Wraps one item view of the rendered pane: a primary click anywhere on the item that no row
// inside claimed copies it (or runs its primary action), and the item flashes in the copy-flash
// colour for 0.4 s. Shows the pointing hand; the action "item.copy" copies as the accessibility
// "Copy" does. Main thread.
class CopyableItemWidget : public Gtk::Widget {
 public:
  // `storedCopyFormat` reads the user's copy format setting at the moment of copying.
  CopyableItemWidget(CopyableItemModel::Options options,
                     std::function<std::string()> storedCopyFormat, kf::Rgba flashColor);
  ~CopyableItemWidget() override;

  // Places `child` (borrowed; it must outlive its place here) as the item's content.
  void setChild(Gtk::Widget* child);

  [[nodiscard]] CopyableItemModel& model() { return model_; }
  // A primary click that reached the item.
  CopyableItemModel::ClickOutcome handleClick(Gdk::ModifierType modifiers);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void releaseChild();

  CopyableItemModel model_;
  std::function<std::string()> storedCopyFormat_;
  kf::Rgba flashColor_;
  Gtk::Widget* child_ = nullptr;
  sigc::connection flashConnection_;
  sigc::connection disposed_;
};

}  // namespace kestrow::rendered::ui
