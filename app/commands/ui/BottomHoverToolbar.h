#pragma once

#include <memory>

#include <gtk/gtk.h>
#include <sigc++/connection.h>

#include "app/commands/BottomHoverToolbarModifier.h"
#include "app/commands/ui/BottomZoneHoverDetector.h"

namespace kestrow::commands::ui {

// A pane's floating bottom toolbar: `revealer` (the toolbar's slot over the pane) cross-fades in
// and out as the BottomHoverToolbarModifier decides, from the reports of a bottom zone detector
// on `pane`. What the toolbar holds is realized, hidden, with the revealer, so that its buttons'
// actions for assistive technologies act before it first shows. Borrows both widgets, which must
// outlive it. Main thread only.
class BottomHoverToolbar {
 public:
  BottomHoverToolbar(GtkWidget* pane, GtkRevealer* revealer, bool initiallyVisible);
  ~BottomHoverToolbar();
  BottomHoverToolbar(const BottomHoverToolbar&) = delete;
  BottomHoverToolbar& operator=(const BottomHoverToolbar&) = delete;

  [[nodiscard]] BottomHoverToolbarModifier& modifier() { return modifier_; }
  [[nodiscard]] BottomZoneHoverDetector& detector() { return *detector_; }
  [[nodiscard]] bool isShown() const { return modifier_.isDrawn(); }
  // For a pane that stays built while other views take its place: its next appearance counts
  // as a first one, with the toolbar shown from the start when `visible`.
  void setInitiallyVisible(bool visible);

 private:
  void apply(BottomHoverToolbarModifier::Fade fade);

  GtkWidget* pane_;
  GtkRevealer* revealer_;
  BottomHoverToolbarModifier modifier_;
  std::unique_ptr<BottomZoneHoverDetector> detector_;
  sigc::connection drawn_;
  gulong mapHandler_ = 0;
  gulong revealerRealized_ = 0;
  gulong revealerChild_ = 0;
  bool appeared_ = false;
};

}  // namespace kestrow::commands::ui
