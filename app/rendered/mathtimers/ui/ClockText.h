#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtkmm/widget.h>
#include <pango/pango.h>

#include "app/rendered/rows/RowText.h"

namespace kestrow::platform {
class PangoTextMeasurer;
}

namespace kestrow::rendered::ui {

// One line of a timer's text that is never shortened (its clock, an alarm's time left): the
// row's characters and attributes laid out in the widget's own Pango context, as a label lays
// out its text, and measured at the line's logical extents whatever size it is offered. A new
// text of the same extents (the next second in tabular figures) is only drawn again: nothing the
// toolkit measured of it, at any size, has changed, so no layout of the window is asked for.
// Named for assistive technology as a label showing its text. Main thread.
class ClockText : public Gtk::Widget {
 public:
  explicit ClockText(const platform::PangoTextMeasurer& pango);
  ~ClockText() override;

  void setText(const RowText& text);
  // The text shown, as UTF-8.
  [[nodiscard]] const std::string& text() const { return utf8_; }

 protected:
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  // What the toolkit reads of the line when it measures it, in pixels.
  struct Extents {
    int width = 0;
    int height = 0;
    int baseline = 0;
    bool operator==(const Extents&) const = default;
  };
  struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
  };

  [[nodiscard]] Extents measureLayout() const;
  // The widget's context changed since the layout read it (a font setting, the scale): the
  // layout follows it and the extents are measured again.
  void followContext() const;

  const platform::PangoTextMeasurer& pango_;
  std::unique_ptr<PangoLayout, LayoutDeleter> layout_;
  std::string utf8_;
  std::optional<RowText> shown_;
  mutable Extents extents_;
  mutable guint contextSerial_ = 0;
};

}  // namespace kestrow::rendered::ui
