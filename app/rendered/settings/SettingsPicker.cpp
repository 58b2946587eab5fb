/*
 * Settles one shared width for a group of pop-ups: layOut() combines their natural widths until
 * widthReported() stores a positive result.
 */
#include "app/rendered/settings/SettingsPicker.h"

namespace kestrow::rendered {

void EqualizedSettingsPickerColumn::widthReported(double width) {
  // Written as a negation so that NaN is rejected too.
  if (!(width > 0) || resolvedWidth_ == width) return;
  resolvedWidth_ = width;
  columnWidthChanged.emit();
}

std::vector<double> EqualizedSettingsPickerColumn::layOut(
    const std::vector<double>& naturalWidths) {
  // Uses the width from before this pass: 80 and 120 come back unchanged first, then as 120 and
  // 120.
  const EqualizedPickerWidth equalized{.columnWidth = resolvedWidth_};
  double combined = PickerWidthPreferenceKey::defaultValue;
  std::vector<double> widths;
  widths.reserve(naturalWidths.size());
  for (const double natural : naturalWidths) {
    widths.push_back(equalized.layoutWidth(natural));
    if (const std::optional<double> reported = equalized.reportedWidth(natural)) {
      PickerWidthPreferenceKey::reduce(combined, *reported);
    }
  }
  widthReported(combined);
  return widths;
}

}  // namespace kestrow::rendered
