/*
 * Supplies the wording, colours and layout arithmetic for choosing export destinations. The layout
 * functions work on plain numbers, and the card functions read the shared card catalog, so its
 * order decides the order of cards and of the spoken app list. Texts that mention the export
 * shortcut take it as an argument. No state is kept between calls.
 */
#include "app/export/settings/ExportChooserPresentation.h"

#include <algorithm>
#include <cmath>

#include "app/export/settings/ExportDestinationFields.h"
#include "platform/base/L10n.h"

namespace kestrow::exporting {

using interchange::ExportPreset;

int adaptiveColumnCount(double width, double minimum, double spacing) {
  // A width that is NaN or infinite gives one column. The second test is written as a negation so
  // that a NaN sum is caught along with zero and negative ones, before it becomes a divisor.
  if (!std::isfinite(width) || !(minimum + spacing > 0)) return 1;
  // n columns have only n - 1 gaps, so one spacing is added to the width to pair each column with
  // a gap. With minimum 170 and spacing 8, a width of 348 gives 356 / 178 = 2 columns, and 347
  // gives 1.
  const double fitting = std::floor((width + spacing) / (minimum + spacing));
  // The cap is applied while the value is still a double, because converting one beyond the range
  // of int is undefined.
  return fitting < 1 ? 1 : static_cast<int>(std::min(fitting, 1000.0));
}

bool fitsInOneRow(const std::vector<double>& widths, double spacing, double available) {
  double total = 0;
  for (const double width : widths) total += width;
  // The guard matters for an empty list, where the unsigned size() - 1 would wrap to a huge
  // number. Widths 100, 120 and 80 with spacing 8 need 300 + 16 = 316, and an exact fit counts as
  // fitting.
  if (widths.size() > 1) total += spacing * static_cast<double>(widths.size() - 1);
  return total <= available;
}

std::vector<ExportChooserCard> chooserCards(ExportChooserCard::Group group) {
  std::vector<ExportChooserCard> cards;
  for (const ExportChooserCard& card : ExportChooserCard::catalog()) {
    if (card.group == group) cards.push_back(card);
  }
  return cards;
}

kf::Text effortLabel(SetupEffort effort) {
  switch (effort) {
    case SetupEffort::none:
      return u"No setup";
    case SetupEffort::quick:
      return u"Quick setup";
    case SetupEffort::signIn:
      return u"Sign-in required";
    case SetupEffort::guided:
      break;
  }
  return u"Guided setup";
}

kf::Rgba effortColor(SetupEffort effort) {
  switch (effort) {
    case SetupEffort::none:
      return readyGreen;
    case SetupEffort::quick:
    case SetupEffort::signIn:
      return opaqueColor(26, 86, 196);
    case SetupEffort::guided:
      break;
  }
  return attentionAmber;
}

// Presets without a case of their own read as automatic, craftAPI among them; a new preset that
// needs a setup step or sends text only must be added here.
kf::Text imagesLabel(ExportPreset preset) {
  switch (preset) {
    case ExportPreset::craft:
      return kf::tr("Images: optional setup", "How a destination handles images");
    case ExportPreset::obsidian:
    case ExportPreset::iaWriter:
      return kf::tr("Images: one extra step", "How a destination handles images");
    case ExportPreset::todoist:
    case ExportPreset::things:
    case ExportPreset::reminders:
      return kf::tr("Text only", "How a destination handles images");
    default:
      break;
  }
  return kf::tr("Images: automatic", "How a destination handles images");
}

kf::Text chooserCardAccessibleLabel(const ExportChooserCard& card) {
  return kf::trf("%@, %@", "A destination card read out: its app, then how much setup it needs",
                 card.title, effortLabel(card.effort));
}

kf::Text chooserHeaderDescription(kf::TextView shortcut) {
  return kf::trf(
      "Choose where exported notes should go. You can add more than one destination; %@ sends "
      "to all of them.",
      "Under the destination chooser's title; the argument is the export shortcut", shortcut);
}

kf::Text destinationListExplanation(kf::TextView shortcut) {
  return kf::trf("Pressing %@ sends the current note to every destination in this list.",
                 "Above the export destinations; the argument is the export shortcut", shortcut);
}

kf::Text welcomeDescription(kf::TextView shortcut) {
  return kf::trf(
      "Press %@ to send a copy of the current note to the apps you pick below. The original "
      "stays in Kestrow.",
      "The export welcome screen's explanation; the argument is the export shortcut", shortcut);
}

std::vector<WelcomeStep> welcomeSteps(kf::TextView shortcut) {
  return {
      {.number = 1,
       .title = u"Add a destination",
       .detail = u"Pick an app below. Most need no setup at all; the rest walk you through it "
                 u"step by step."},
      {.number = 2,
       .title = u"Press " + kf::Text(shortcut) + u" in any note",
       .detail = u"The note you're looking at is sent to every destination in your list, all at "
                 u"once."},
      {.number = 3,
       .title = u"It arrives formatted",
       .detail = u"Headings, tables, images, tasks, and footnotes are translated into what each "
                 u"app understands."},
  };
}

kf::Text worksWithAccessibleLabel() {
  kf::Text label = u"Works with ";
  bool first = true;
  for (const ExportChooserCard& card : ExportChooserCard::catalog()) {
    // The separator goes before each title but the first, so none trails at the end.
    if (!first) label += u", ";
    label += card.title;
    first = false;
  }
  return label;
}

}  // namespace kestrow::exporting
