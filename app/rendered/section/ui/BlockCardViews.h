#pragma once

#include <gtkmm/box.h>

#include "app/rendered/section/BlockCards.h"
#include "platform/base/Rgba.h"

namespace kestrow::rendered::ui {

struct SectionEnvironment;

// A callout block as a card: a header of icon and title over its lines, on a tint of the
// callout's colour. Unstyled (no definition) it is the lines as plain text; compact, the lines
// alone with 2 points above and below.
class CalloutCardView : public Gtk::Box {
 public:
  CalloutCardView(const CalloutCardModel& model, const SectionEnvironment& environment);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  bool drawsCard_ = false;
  kf::Rgba accent_;
};

// A footnote block: its lines on a faint panel with an accent bar at the leading edge, under a
// header of marker and name when the block is named.
class FootnoteCardView : public Gtk::Box {
 public:
  FootnoteCardView(const FootnoteCardModel& model, const SectionEnvironment& environment);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  kf::Rgba accent_;
};

}  // namespace kestrow::rendered::ui
