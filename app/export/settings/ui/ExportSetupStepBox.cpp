/*
 * Lays out a numbered setup step and a selectable card. Each constructor builds the fixed parts
 * and ends by calling the setter, setState() or setSelected(), that applies all that can vary, so
 * the first look and later ones come from the same code. Neither widget changes its own state: the
 * caller decides it and calls the setter, which updates both the style classes and what assistive
 * technology reads out.
 */
#include "app/export/settings/ui/ExportSetupStepBox.h"

#include <string>
#include <utility>

#include <gtk/gtk.h>

#include "app/export/settings/ui/ExportFormControls.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting::ui {

namespace {

// Maps each state to a class of its own. The neutral state leaves the switch for the last return,
// which also serves as the fallback for a value outside the enum.
const char* stateClass(ExportSetupStepVisualState state) {
  switch (state) {
    case ExportSetupStepVisualState::done:
      return "kestrow-export-step-done";
    case ExportSetupStepVisualState::current:
      return "kestrow-export-step-current";
    case ExportSetupStepVisualState::todo:
      return "kestrow-export-step-todo";
    case ExportSetupStepVisualState::neutral:
      break;
  }
  return "kestrow-export-step-neutral";
}

}  // namespace

ExportSetupStepBox::ExportSetupStepBox(SetupStepID id, int number, const kf::Text& title,
                                       ExportSetupStepVisualState state, bool isHighlighted)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      id_(id),
      numberValue_(number),
      title_(title),
      state_(state),
      highlighted_(isHighlighted) {
  set_name("setup-step-" + kf::toUtf8(rawValue(id)));
  add_css_class("kestrow-export-step");

  header_.add_css_class("kestrow-export-step-header");
  circle_.add_css_class("kestrow-export-step-circle");
  circle_.set_size_request(22, 22);
  // Its centred contents must not make the circle take the header's spare width.
  circle_.set_hexpand(false);
  circle_.set_valign(Gtk::Align::CENTER);
  circle_.set_halign(Gtk::Align::CENTER);
  number_.set_text(std::to_string(number));
  number_.add_css_class("kestrow-export-caption");
  number_.add_css_class("kestrow-export-bold");
  // The number and the check mark share the circle and each claims its full width to be centred.
  // That works because setState() shows exactly one of them.
  number_.set_hexpand(true);
  number_.set_halign(Gtk::Align::CENTER);
  circle_.append(number_);
  check_.set_from_icon_name("object-select-symbolic");
  check_.set_pixel_size(10);
  check_.set_hexpand(true);
  check_.set_halign(Gtk::Align::CENTER);
  circle_.append(check_);
  header_.append(circle_);
  titleLabel_.set_text(kf::toUtf8(title));
  titleLabel_.set_xalign(0);
  titleLabel_.set_hexpand(true);
  titleLabel_.set_wrap(true);
  titleLabel_.add_css_class("kestrow-export-callout");
  titleLabel_.add_css_class("kestrow-export-semibold");
  titleLabel_.add_css_class("kestrow-export-primary");
  header_.append(titleLabel_);
  done_.set_text(kf::toUtf8(kf::tr("Done", "Tag of a completed setup step")));
  done_.add_css_class("kestrow-export-caption");
  done_.add_css_class("kestrow-export-semibold");
  done_.add_css_class("kestrow-export-tone-green");
  header_.append(done_);
  append(header_);
  content_.add_css_class("kestrow-export-step-content");
  append(content_);
  // Needed even for a plain step: until this call the number, the check mark and the "Done" tag
  // are all visible.
  setState(state, isHighlighted);
}

// Can be called repeatedly with any pair of values, since it first removes all four state classes
// and removing an absent one does nothing. A new state must be added to this list as well as to
// stateClass(), or its class would stay on the box after the step moves on.
void ExportSetupStepBox::setState(ExportSetupStepVisualState state, bool isHighlighted) {
  for (ExportSetupStepVisualState each :
       {ExportSetupStepVisualState::done, ExportSetupStepVisualState::current,
        ExportSetupStepVisualState::todo, ExportSetupStepVisualState::neutral}) {
    remove_css_class(stateClass(each));
  }
  // Stored before the end of the method, where accessibleLabel() reads state_ to word the new
  // name.
  state_ = state;
  highlighted_ = isHighlighted;
  add_css_class(stateClass(state));
  if (isHighlighted) {
    add_css_class("kestrow-export-step-highlighted");
  } else {
    remove_css_class("kestrow-export-step-highlighted");
  }
  // Only a done step swaps its number for the check mark and shows the tag. Step 2 going from
  // current to done hides "2", and going back brings it up again.
  const bool done = state == ExportSetupStepVisualState::done;
  number_.set_visible(!done);
  check_.set_visible(done);
  done_.set_visible(done);
  // Faded as a whole, content included, also while highlighted.
  set_opacity(state == ExportSetupStepVisualState::todo ? 0.55 : 1.0);
  setAccessibleLabel(*this, accessibleLabel());
}

// Builds the name from the stored number, title and state: step 2 titled "Choose a folder" gives
// "Step 2: Choose a folder", and with ", done" at the end once completed. The two forms are
// separate translatable sentences, so a language can place "done" where it belongs.
kf::Text ExportSetupStepBox::accessibleLabel() const {
  if (state_ == ExportSetupStepVisualState::done) {
    return kf::trf("Step %lld: %@, done", "Read out for a completed setup step",
                   static_cast<int64_t>(numberValue_), title_);
  }
  return kf::trf("Step %lld: %@", "Read out for a setup step", static_cast<int64_t>(numberValue_),
                 title_);
}

ExportRadioCard::ExportRadioCard(const kf::Text& title, const kf::Text& subtitle, bool isSelected,
                                 std::function<void()> onSelect)
    : selected_(isSelected), onSelect_(std::move(onSelect)) {
  add_css_class("kestrow-export-radio-card");
  set_hexpand(true);
  set_cursor("pointer");
  auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  Gtk::Label* titleLabel = makeExportLabel(
      title, {"kestrow-export-callout", "kestrow-export-semibold", "kestrow-export-primary"});
  titleLabel->set_xalign(0);
  titleLabel->set_hexpand(true);
  top->append(*titleLabel);
  ring_.add_css_class("kestrow-export-radio-ring");
  ring_.set_size_request(15, 15);
  ring_.set_valign(Gtk::Align::START);
  top->append(ring_);
  label->append(*top);
  label->append(
      *makeWrappingLabel(subtitle, {"kestrow-export-caption", "kestrow-export-secondary"}));
  set_child(*label);
  setAccessibleLabel(*this, title);
  setAccessibleDescription(*this, subtitle);
  // A click only reports the choice. The card's look stays as it is until the caller answers with
  // setSelected(), on this card and on the one that lost the selection.
  signal_clicked().connect([this] {
    if (onSelect_) onSelect_();
  });
  setSelected(isSelected);
}

// Does not call onSelect_, so a caller may use it from inside that callback without starting a
// loop.
void ExportRadioCard::setSelected(bool isSelected) {
  selected_ = isSelected;
  if (isSelected) {
    add_css_class("kestrow-export-selected");
  } else {
    remove_css_class("kestrow-export-selected");
  }
  // The ring and frame are only visual; this line reports the selection itself. The -1 ends the
  // argument list.
  gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, isSelected,
                              -1);
}

}  // namespace kestrow::exporting::ui
