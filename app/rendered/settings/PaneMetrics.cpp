#include "app/rendered/settings/PaneMetrics.h"

#include <algorithm>

#include "platform/base/Defaults.h"
#include "platform/base/Number.h"

namespace kestrow::rendered {

double horizontalContentPadding(double paneWidth, double fontSize, double maxContentWidth) {
  const double unit = kf::roundHalfAwayFromZero(fontSize * 1.15);
  if (!(paneWidth > 0)) return 2 * unit;
  const double padding = std::max(unit * 0.75, std::min(unit * 8, paneWidth * 0.045));
  if (!(maxContentWidth > 0)) return padding;
  if (maxContentWidth < paneWidth - 2 * padding) return (paneWidth - maxContentWidth) / 2;
  return padding;
}

std::string editorTitleCapTopKey(std::string_view fontFamily, double fontSize) {
  // Written with printf rather than through an integer: a size read from the settings file may
  // be any double, and "%.0f" of a rounded value is its integer form without a cast.
  std::string key = "editorTitleCapTop.";
  key += fontFamily;
  key += '@';
  // Adding 0 turns a negative zero into "0".
  key += kf::formatC("%.0f", kf::roundHalfAwayFromZero(fontSize) + 0.0);
  return key;
}

std::optional<double> cachedEditorTitleCapTop(std::string_view fontFamily,
                                              const kf::Defaults& defaults, double fontSize) {
  const std::string key = editorTitleCapTopKey(fontFamily, fontSize);
  if (!defaults.object(key)) return std::nullopt;
  return defaults.doubleForKey(key);
}

void RenderedPaneSizeKey::reduce(RenderedPaneSize& value, const RenderedPaneSize& next) {
  if (next.width > value.width) value.width = next.width;
  if (next.height > value.height) value.height = next.height;
}

const RenderedAnchorFrames& RenderedAnchorFramesKey::defaultValue() {
  static const RenderedAnchorFrames empty;
  return empty;
}

void RenderedAnchorFramesKey::reduce(RenderedAnchorFrames& value,
                                     const RenderedAnchorFrames& next) {
  for (const auto& [line, position] : next) value.insert_or_assign(line, position);
}

}  // namespace kestrow::rendered
