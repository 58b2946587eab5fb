#pragma once

#include <memory>
#include <optional>
#include <string>

#include <glibmm/extraclassinit.h>
#include <gtkmm/widget.h>
#include <pango/pango.h>

#include "app/rendered/rows/AnsweredHeights.h"
#include "app/rendered/section/ui/Drawing.h"
#include "platform/base/Text.h"

namespace kestrow::rendered::ui {

// Gives the title the CSS name of a label, so the theme styles it as the label it stands for.
class LabelCssName : public Glib::ExtraClassInit {
 protected:
  LabelCssName();
};

// A heading's plain title: its text in the label style, laid out and drawn as a left-aligned
// label wrapping at words (and inside a word too long for a line) lays out and draws it, in the
// widget's own Pango context. New words that keep every size the toolkit was told since the last
// resize are only drawn again, where a label asks for a layout of the window on every new text.
// It asks for no more than its narrowest width (it takes the width its row gives it); a parent
// that places something after the text reads `unwrappedWidth`, and from then on every new text
// asks for a resize. Named for assistive technology as a label by its text. Main thread.
class HeadingTitle : public LabelCssName, public Gtk::Widget {
 public:
  HeadingTitle(const kf::Text& text, const LabelStyle& style);
  ~HeadingTitle() override;

  void setText(const kf::Text& text);
  // The text shown, as UTF-8.
  [[nodiscard]] const std::string& text() const { return utf8_; }
  // The width of the text on one line, in pixels.
  [[nodiscard]] int unwrappedWidth() const;
  // Whether the text runs right to left, as its first line does.
  [[nodiscard]] bool isRightToLeft() const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
  };
  // What the toolkit reads of the title when it measures it, in pixels.
  struct Height {
    int height = 0;
    int baseline = 0;
  };

  // The layout `width` pixels wide (-1: unwrapped, 0: as narrow as it breaks).
  [[nodiscard]] PangoLayout* layoutAt(int width) const;
  [[nodiscard]] int narrowestWidth() const;
  [[nodiscard]] Height heightAt(int width) const;
  // Whether every size told the toolkit since the last resize holds for the text shown now.
  [[nodiscard]] bool answersHold() const;
  // The widget's context changed since the layout read it (a font setting, the scale): the
  // layout follows it.
  void followContext() const;

  std::unique_ptr<PangoLayout, LayoutDeleter> layout_;
  std::string utf8_;
  mutable guint contextSerial_ = 0;
  mutable AnsweredHeights answeredHeights_;
  mutable std::optional<int> answeredWidth_;
  mutable bool placesAfterText_ = false;
};

}  // namespace kestrow::rendered::ui
