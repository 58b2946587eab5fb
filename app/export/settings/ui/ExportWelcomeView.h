#pragma once

#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "app/export/settings/ui/AdaptiveColumns.h"
#include "platform/base/Text.h"

namespace kestrow::exporting::ui {

// The first-run screen of the export tab: what exporting does, three "How it works" cards (in a
// row when they fit at their ideal widths, else stacked), every supported app under "Works
// with", and "Add Your First Destination…", which calls `onAdd`. Reads and writes nothing.
// Main thread.
class ExportWelcomeView : public Gtk::Box {
 public:
  ExportWelcomeView(std::function<void()> onAdd, kf::TextView shortcut);

  [[nodiscard]] Gtk::Button& addButton() { return add_; }
  [[nodiscard]] AdaptiveColumns& stepCards() { return steps_; }
  [[nodiscard]] AdaptiveColumns& worksWithGrid() { return worksWith_; }
  [[nodiscard]] Gtk::Widget& worksWithFrame() { return *worksWithFrame_; }

 private:
  std::function<void()> onAdd_;
  Gtk::Button add_;
  AdaptiveColumns steps_;
  AdaptiveColumns worksWith_;
  Gtk::Box* worksWithFrame_ = nullptr;
};

}  // namespace kestrow::exporting::ui
