#pragma once

#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/export/settings/ExportDestinationSetupModel.h"
#include "platform/base/Text.h"

// The building blocks of a destination's guided setup. Main thread.
namespace kestrow::exporting::ui {

// One numbered setup step: a header of a number circle (a check mark once done), the title and a
// "Done" tag, and the caller's content under the title, in a rounded frame whose look follows
// the step's state and a passing highlight. A todo step is faded, content included. The box is
// named "setup-step-" and the step's raw value, and read out as "Step 1: Choose a folder" (",
// done" once done).
class ExportSetupStepBox : public Gtk::Box {
 public:
  ExportSetupStepBox(SetupStepID id, int number, const kf::Text& title,
                     ExportSetupStepVisualState state, bool isHighlighted);

  void setState(ExportSetupStepVisualState state, bool isHighlighted);
  [[nodiscard]] SetupStepID id() const { return id_; }
  [[nodiscard]] ExportSetupStepVisualState state() const { return state_; }
  [[nodiscard]] bool isHighlighted() const { return highlighted_; }
  // Where the caller puts the step's controls.
  [[nodiscard]] Gtk::Box& content() { return content_; }
  [[nodiscard]] const Gtk::Label& doneTag() const { return done_; }
  [[nodiscard]] const Gtk::Label& numberLabel() const { return number_; }
  [[nodiscard]] kf::Text accessibleLabel() const;

 private:
  SetupStepID id_;
  int numberValue_;
  kf::Text title_;
  ExportSetupStepVisualState state_;
  bool highlighted_;
  Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 11};
  Gtk::Box circle_;
  Gtk::Label number_;
  Gtk::Image check_;
  Gtk::Label titleLabel_;
  Gtk::Label done_;
  Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
};

// A full-width choice between alternatives: a title with a radio ring, and a wrapping subtitle.
// The whole card is the click target; a click calls `onSelect` once, selected or not. The card
// keeps no selection of its own.
class ExportRadioCard : public Gtk::Button {
 public:
  ExportRadioCard(const kf::Text& title, const kf::Text& subtitle, bool isSelected,
                  std::function<void()> onSelect);
  void setSelected(bool isSelected);
  [[nodiscard]] bool isSelected() const { return selected_; }

 private:
  bool selected_;
  std::function<void()> onSelect_;
  Gtk::Box ring_;
};

}  // namespace kestrow::exporting::ui
