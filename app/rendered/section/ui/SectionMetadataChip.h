#pragma once

#include <gtkmm/box.h>

#include "app/rendered/section/MetadataPills.h"
#include "platform/base/Rgba.h"

namespace kestrow::themes {
struct Theme;
}

namespace kestrow::rendered::ui {

// One capsule: medium text in the tint, on a faint fill of the tint with a stroke around it.
// It keeps its natural size: a pill never wraps or truncates.
class MetadataPillLabel : public Gtk::Box {
 public:
  MetadataPillLabel(const kf::Text& text, kf::Rgba tint, double fontSize);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  kf::Rgba tint_;
};

// A heading's metadata as a row of pills, one per pill of `metadataPills`, in order.
class SectionMetadataChip : public Gtk::Box {
 public:
  SectionMetadataChip(const markup::MetadataValues& metadata, const themes::Theme& theme,
                      double renderedFontSize);
};

}  // namespace kestrow::rendered::ui
