#include "app/rendered/multiplex/Placeholders.h"

#include "platform/base/L10n.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {
namespace {

// At a rendered size of 16 a small line comes out at 13.92 points and the headline at 18.08;
// neither is rounded here.
constexpr double smallScale = 0.87;
constexpr double headlineScale = 1.13;

}  // namespace

PlaceholderContent loadingStateContent(double renderedFontSize) {
  return {.showsProgress = true,
          .lines = {{.text = kf::toUtf8(kf::tr("Loading\u2026", "Shown while a note is loaded")),
                     .fontSize = renderedFontSize * smallScale,
                     .tone = PlaceholderTone::tertiary,
                     .wraps = false}}};
}

PlaceholderContent emptyStateContent(double renderedFontSize) {
  return {
      .showsProgress = false,
      .lines = {
          {.text =
               kf::toUtf8(kf::tr("Nothing to show", "Headline of a rendered note without content")),
           .fontSize = renderedFontSize * headlineScale,
           .tone = PlaceholderTone::secondary,
           .wraps = false},
          {.text = kf::toUtf8(kf::tr("Type in the editor to see your content rendered here.",
                                     "Hint under the headline of a rendered note without content")),
           .fontSize = renderedFontSize * smallScale,
           .tone = PlaceholderTone::tertiary,
           .wraps = true}}};
}

}  // namespace kestrow::rendered
