/*
 * Builds its widgets once, in the constructor: a header with the add button, the step cards, then
 * a grid of app cells. Free functions make the tile, cards and cells as managed widgets owned by
 * the parent they are appended to, while the button and both grids are members of the view. The
 * two column functions are passed to the grids as their rule for turning a width into a column
 * count. A step card and the app frame are each read out through one label on the container, with
 * the parts inside hidden from assistive technology.
 */
#include "app/export/settings/ui/ExportWelcomeView.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "app/export/settings/ExportChooserPresentation.h"
#include "app/export/settings/ui/AdaptiveColumns.h"
#include "app/export/settings/ui/ExportDestinationChooserView.h"
#include "app/export/settings/ui/ExportFormControls.h"
#include "app/export/ui/ExportAppTile.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting::ui {

namespace {

// Takes the widget out of what a screen reader sees while it stays on screen. The GTK call is
// variadic: state and value pairs, closed by -1.
void hideFromAccessibility(Gtk::Widget& widget) {
  gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

Gtk::Widget* makeHeaderTile() {
  auto* tile = Gtk::make_managed<Gtk::Box>();
  tile->add_css_class("kestrow-export-icon-tile");
  tile->set_size_request(46, 46);
  tile->set_halign(Gtk::Align::CENTER);
  Gtk::Image* symbol = makeSymbol("square.and.arrow.up", 20);
  // A box gives a child only its natural width unless the child expands. Without this the symbol
  // would sit at the start of the 46-wide tile, and its centre alignment would have no spare room
  // to act on.
  symbol->set_hexpand(true);
  symbol->set_halign(Gtk::Align::CENTER);
  symbol->set_valign(Gtk::Align::CENTER);
  tile->append(*symbol);
  hideFromAccessibility(*tile);
  hideFromAccessibility(*symbol);
  return tile;
}

// One "How it works" card: its number badge, title and detail, read out as title and detail.
Gtk::Widget* makeStepCard(const WelcomeStep& step) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
  card->add_css_class("kestrow-export-frame");
  card->set_size_request(static_cast<int>(welcomeStepMinimumWidth), -1);
  Gtk::Label* badge =
      makeExportLabel(kf::toUtf16(std::to_string(step.number)), {"kestrow-export-badge"});
  badge->set_xalign(0.5);
  // Keeps the badge at its own width; the default alignment would stretch it across the card.
  badge->set_halign(Gtk::Align::START);
  hideFromAccessibility(*badge);
  card->append(*badge);
  // Unwrapped, each text asks for its whole line: the row is chosen only when all fit so.
  for (const auto& [text, classes] :
       {std::pair{step.title,
                  std::vector<const char*>{"kestrow-export-callout", "kestrow-export-semibold",
                                           "kestrow-export-primary"}},
        std::pair{step.detail, std::vector<const char*>{"kestrow-export-caption",
                                                        "kestrow-export-secondary"}}}) {
    auto* label = Gtk::make_managed<Gtk::Label>(kf::toUtf8(text));
    label->set_xalign(0);
    // WORD_CHAR also breaks inside a word too long for the line, so one long word cannot force the
    // card wider.
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    for (const char* name : classes) label->add_css_class(name);
    hideFromAccessibility(*label);
    card->append(*label);
  }
  // Stands in for the hidden badge, title and detail, so the card is read once as a single phrase.
  setAccessibleLabel(*card, step.title + u", " + step.detail);
  return card;
}

Gtk::Widget* makeWorksWithCell(const ExportChooserCard& card) {
  auto* cell = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  cell->set_halign(Gtk::Align::CENTER);
  cell->append(*Gtk::make_managed<ExportAppTile>(card.preset, 40));
  Gtk::Label* title =
      makeExportLabel(card.title, {"kestrow-export-caption2", "kestrow-export-secondary"});
  title->set_xalign(0.5);
  title->set_justify(Gtk::Justification::CENTER);
  title->set_wrap(true);
  // Asks for as little width as wrapping permits, so a long app name breaks onto more lines
  // instead of widening its cell.
  title->set_max_width_chars(1);
  cell->append(*title);
  hideFromAccessibility(*cell);
  hideFromAccessibility(*title);
  return cell;
}

// The three cards side by side only when all fit at their ideal widths.
int stepColumns(int width, const std::vector<int>& naturals) {
  std::vector<double> widths;
  for (const int natural : naturals) {
    // A text narrower than the card's minimum width still takes up that minimum, as makeStepCard
    // requests it, so the fit is tested with the larger of the two.
    widths.push_back(std::max<double>(natural, welcomeStepMinimumWidth));
  }
  // All or nothing: three widths give 3 columns or 1, never 2.
  return fitsInOneRow(widths, welcomeStepSpacing, width) ? static_cast<int>(widths.size()) : 1;
}

// Depends on the width alone; the unnamed parameter is there to match the signature shared with
// stepColumns.
int worksWithColumns(int width, const std::vector<int>&) {
  return adaptiveColumnCount(width, worksWithColumnMinimum, worksWithColumnSpacing);
}

}  // namespace

// The order of the append calls is the order on screen. `shortcut` is only read while the texts
// are built and is not kept by the view.
ExportWelcomeView::ExportWelcomeView(std::function<void()> onAdd, kf::TextView shortcut)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8),
      onAdd_(std::move(onAdd)),
      steps_(stepColumns, static_cast<int>(welcomeStepSpacing),
             static_cast<int>(welcomeStepSpacing)),
      worksWith_(worksWithColumns, static_cast<int>(worksWithColumnSpacing), 12) {
  add_css_class("kestrow-export-welcome");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  header->add_css_class("kestrow-export-welcome-header");
  header->append(*makeHeaderTile());
  Gtk::Label* title =
      makeExportLabel(kf::tr("Send notes to your other apps", "The export welcome screen's title"),
                      {"kestrow-export-semibold", "kestrow-export-primary"});
  title->set_xalign(0.5);
  title->add_css_class("kestrow-export-title3");
  header->append(*title);
  auto* description = Gtk::make_managed<Gtk::Label>(kf::toUtf8(welcomeDescription(shortcut)));
  description->set_wrap(true);
  description->set_justify(Gtk::Justification::CENTER);
  description->set_max_width_chars(64);
  description->set_halign(Gtk::Align::CENTER);
  description->add_css_class("kestrow-export-callout");
  description->add_css_class("kestrow-export-secondary");
  header->append(*description);
  add_.set_label(kf::toUtf8(kf::tr("Add Your First Destination…",
                                   "Opens the destination chooser from the welcome screen")));
  add_.add_css_class("suggested-action");
  add_.set_cursor("pointer");
  add_.set_halign(Gtk::Align::CENTER);
  add_.set_margin_top(8);
  add_.signal_clicked().connect([this] {
    // Calling an empty std::function throws, so without a callback a click does nothing.
    if (onAdd_) onAdd_();
  });
  header->append(add_);
  append(*header);

  Gtk::Widget* how = makeExportSectionHeading(u"How it works");
  how->set_margin_top(8);
  append(*how);
  for (const WelcomeStep& step : welcomeSteps(shortcut)) steps_.append(*makeStepCard(step));
  append(steps_);

  Gtk::Widget* works = makeExportSectionHeading(u"Works with");
  works->set_margin_top(8);
  append(*works);
  // The view owns the frame once it is appended below; the member is a plain pointer that
  // worksWithFrame() dereferences, so it must be set before the constructor ends.
  worksWithFrame_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  worksWithFrame_->add_css_class("kestrow-export-frame");
  for (const ExportChooserCard& card : ExportChooserCard::catalog()) {
    worksWith_.append(*makeWorksWithCell(card));
  }
  worksWithFrame_->append(worksWith_);
  setAccessibleLabel(*worksWithFrame_, worksWithAccessibleLabel());
  append(*worksWithFrame_);
}

}  // namespace kestrow::exporting::ui
