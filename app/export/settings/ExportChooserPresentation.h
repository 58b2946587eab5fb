#pragma once

#include <vector>

#include "app/export/setup/ExportChooserCard.h"
#include "core/interchange/ExportPreset.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

// The destination chooser's and the welcome screen's texts and layout rules. Pure.
namespace kestrow::exporting {

// Adaptive grids: as many equal columns as fit at `minimum` each with `spacing` between them,
// max(1, ⌊(width + spacing) / (minimum + spacing)⌋).
[[nodiscard]] int adaptiveColumnCount(double width, double minimum, double spacing);

inline constexpr double chooserColumnMinimum = 170;
inline constexpr double chooserColumnSpacing = 8;
inline constexpr double worksWithColumnMinimum = 76;
inline constexpr double worksWithColumnSpacing = 8;
// A welcome step card is never narrower than this.
inline constexpr double welcomeStepMinimumWidth = 130;
inline constexpr double welcomeStepSpacing = 8;

// Whether items of these ideal widths fit side by side, `spacing` apart, in `available`.
[[nodiscard]] bool fitsInOneRow(const std::vector<double>& widths, double spacing,
                                double available);

// The catalog's cards of one group, in catalog order.
[[nodiscard]] std::vector<ExportChooserCard> chooserCards(ExportChooserCard::Group group);

// "No setup", "Quick setup", "Sign-in required", "Guided setup", in their colours.
[[nodiscard]] kf::Text effortLabel(SetupEffort effort);
[[nodiscard]] kf::Rgba effortColor(SetupEffort effort);
// How a preset's exports handle images: "Images: automatic", "Text only", ….
[[nodiscard]] kf::Text imagesLabel(interchange::ExportPreset preset);
// A card as a screen reader names it: its title, ", " and its effort ("Todoist, Sign-in
// required").
[[nodiscard]] kf::Text chooserCardAccessibleLabel(const ExportChooserCard& card);

// The texts that name the export shortcut take its displayed keys (`shortcut`, "Ctrl+E").
[[nodiscard]] kf::Text chooserHeaderDescription(kf::TextView shortcut);
[[nodiscard]] kf::Text destinationListExplanation(kf::TextView shortcut);
[[nodiscard]] kf::Text welcomeDescription(kf::TextView shortcut);

// One of the welcome screen's three "How it works" cards.
struct WelcomeStep {
  int number = 1;
  kf::Text title;
  kf::Text detail;

  bool operator==(const WelcomeStep&) const = default;
};
[[nodiscard]] std::vector<WelcomeStep> welcomeSteps(kf::TextView shortcut);

// "Works with " and every catalog title, joined by ", ".
[[nodiscard]] kf::Text worksWithAccessibleLabel();

}  // namespace kestrow::exporting
