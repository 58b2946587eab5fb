/*
 * Builds the screen where the kind of destination is chosen, along with the back link and section
 * heading that other screens can share. The constructor stacks the back link, the header and two
 * adaptive grids, and fillGrid turns the cards of one group into buttons. A click runs the
 * button's closure, which hands the card's preset to onChoose_. Both grids take their column count
 * from chooserColumns, and cards_ collects the buttons of both in the order the grids are filled.
 */
#include "app/export/settings/ui/ExportDestinationChooserView.h"

#include <algorithm>
#include <utility>

#include "app/export/settings/ExportChooserPresentation.h"
#include "app/export/settings/ui/AdaptiveColumns.h"
#include "app/export/settings/ui/ExportFormControls.h"
#include "app/export/ui/ExportAppTile.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting::ui {

namespace {

// The guided case breaks out to the amber return below the switch, which also serves a value
// outside the named cases. The results are string literals, so the pointers stay valid however
// long a caller keeps them.
const char* effortTone(SetupEffort effort) {
  switch (effort) {
    case SetupEffort::none:
      return "kestrow-export-tone-green";
    case SetupEffort::quick:
    case SetupEffort::signIn:
      return "kestrow-export-tone-blue";
    case SetupEffort::guided:
      break;
  }
  return "kestrow-export-tone-amber";
}

// One card: the app's tile and title, what exporting to it does, and its two pills.
Gtk::Button* makeChooserCard(const ExportChooserCard& card, std::function<void()> onChoose) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->add_css_class("kestrow-export-chooser-card");
  button->set_has_frame(false);
  button->set_cursor("pointer");
  button->set_focus_on_click(false);
  button->set_valign(Gtk::Align::START);
  // -1 leaves the width to the content, while 104 is a least height: a longer description can
  // still make the card taller.
  button->set_size_request(-1, 104);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  column->set_valign(Gtk::Align::FILL);
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  heading->append(*Gtk::make_managed<ExportAppTile>(card.preset, 28));
  heading->append(*makeExportLabel(
      card.title, {"kestrow-export-callout", "kestrow-export-semibold", "kestrow-export-primary"}));
  column->append(*heading);
  column->append(
      *makeWrappingLabel(card.description, {"kestrow-export-caption", "kestrow-export-secondary"}));
  // An empty box that takes the spare height. When the description is short it pushes the pills
  // down to the card's lower edge instead of leaving them right under the text.
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_vexpand(true);
  column->append(*space);
  auto* pills = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
  Gtk::Label* effort = makeExportLabel(effortLabel(card.effort),
                                       {"kestrow-export-caption2", "kestrow-export-semibold",
                                        "kestrow-export-effort", effortTone(card.effort)});
  // The pills show their whole texts: the columns are never narrower than a card's pill row.
  pills->append(*effort);
  Gtk::Label* images = makeExportLabel(
      imagesLabel(card.preset),
      {"kestrow-export-caption2", "kestrow-export-semibold", "kestrow-export-images"});
  pills->append(*images);
  column->append(*pills);
  button->set_child(*column);
  // The button's child is a box of several widgets rather than one label, so its name and
  // description for screen readers are set explicitly.
  setAccessibleLabel(*button, chooserCardAccessibleLabel(card));
  setAccessibleDescription(*button, card.description);
  button->signal_clicked().connect(std::move(onChoose));
  return button;
}

// Columns at least 170 wide, and wide enough for the widest card's own width (its pill row,
// whose texts are never cut).
int chooserColumns(int width, const std::vector<int>& naturals) {
  // The widest natural width wins over the fixed minimum. With naturals of 150, 190 and 182 the
  // minimum becomes 190; with none above 170, or an empty list, it stays 170.
  double minimum = chooserColumnMinimum;
  for (const int natural : naturals) minimum = std::max<double>(minimum, natural);
  return adaptiveColumnCount(width, minimum, chooserColumnSpacing);
}

}  // namespace

// The action is held in the button itself, so the click handler needs nothing from the screen that
// made it. An empty action is allowed and makes a click do nothing.
ExportDrillBackButton::ExportDrillBackButton(const kf::Text& title, std::function<void()> action)
    : action_(std::move(action)) {
  add_css_class("kestrow-export-back");
  set_has_frame(false);
  set_cursor("pointer");
  set_focus_on_click(false);
  set_halign(Gtk::Align::START);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
  Gtk::Image* chevron = makeSymbol("chevron.left", 11);
  row->append(*chevron);
  row->append(*makeExportLabel(title, {"kestrow-export-callout", "kestrow-export-medium"}));
  set_child(*row);
  setAccessibleLabel(*this, kf::trf("Back to %@",
                                    "Read out for a back link; the argument names "
                                    "the screen it returns to",
                                    title));
  signal_clicked().connect([this] {
    if (action_) action_();
  });
}

Gtk::Widget* makeExportSectionHeading(const kf::Text& title) {
  return makeExportLabel(upperCasedTitle(title), {"kestrow-export-caption", "kestrow-export-medium",
                                                  "kestrow-export-secondary"});
}

// The closure given to back_ reads onBack_ when it is clicked, not when it is built. Either
// callback may be empty; the matching click then has no effect.
ExportDestinationChooserView::ExportDestinationChooserView(
    std::function<void()> onBack, std::function<void(interchange::ExportPreset)> onChoose,
    kf::TextView shortcut)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8),
      onBack_(std::move(onBack)),
      onChoose_(std::move(onChoose)),
      back_(u"Export",
            [this] {
              if (onBack_) onBack_();
            }),
      noteGrid_(chooserColumns, static_cast<int>(chooserColumnSpacing), 8),
      taskGrid_(chooserColumns, static_cast<int>(chooserColumnSpacing), 8) {
  add_css_class("kestrow-export-chooser");
  append(back_);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  header->set_margin_bottom(8);
  header->append(
      *makeExportLabel(kf::tr("Add Destination", "Title of the export destination chooser"),
                       {"kestrow-export-title3", "kestrow-export-bold", "kestrow-export-primary"}));
  header->append(*makeWrappingLabel(chooserHeaderDescription(shortcut),
                                    {"kestrow-export-caption", "kestrow-export-secondary"}));
  append(*header);
  append(*makeExportSectionHeading(u"Note apps"));
  // The note grid has to be filled before the task grid: fillGrid appends to cards_, and
  // cardButtons() promises the note apps first.
  fillGrid(noteGrid_, ExportChooserCard::Group::notes);
  append(noteGrid_);
  Gtk::Widget* tasks = makeExportSectionHeading(u"Task apps: exports the tasks in your note");
  tasks->set_margin_top(8);
  append(*tasks);
  fillGrid(taskGrid_, ExportChooserCard::Group::tasks);
  append(taskGrid_);
}

void ExportDestinationChooserView::fillGrid(AdaptiveColumns& grid, ExportChooserCard::Group group) {
  for (const ExportChooserCard& card : chooserCards(group)) {
    // The preset is copied into the closure because the button outlives the loop's card reference.
    Gtk::Button* button = makeChooserCard(card, [this, preset = card.preset] {
      if (onChoose_) onChoose_(preset);
    });
    grid.append(*button);
    cards_.push_back(button);
  }
}

}  // namespace kestrow::exporting::ui
