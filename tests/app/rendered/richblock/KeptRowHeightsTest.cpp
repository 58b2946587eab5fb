/*
 * Checks that kept row heights equal the measured ones and that a row is measured again only when
 * its height is no longer kept. A counting measurer sits under the cache, so a height answered
 * without a new count must have come from the cache. keepOnlyRecent() plays the part of an edit: a
 * height not asked for across two of those calls is dropped.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rendered/richblock/KeptRowHeights.h"
#include "tests/app/rendered/rows/RowTestDoubles.h"

namespace kestrow::rendered {
namespace {

// Answers as the fake measurer does, and counts the heights it was asked for.
class CountingMeasurer final : public TextMeasurer {
 public:
  // Mutable because height() is const in the interface.
  mutable int heights = 0;
  [[nodiscard]] FontMetrics metrics(const formatting::Font& font) const override {
    return fake_.metrics(font);
  }
  [[nodiscard]] double width(kf::TextView text, const formatting::Font& font) const override {
    return fake_.width(text, font);
  }
  [[nodiscard]] double height(const RowText& text, double width, bool singleLine) const override {
    ++heights;
    return fake_.height(text, width, singleLine);
  }

 private:
  test::FakeTextMeasurer fake_;
};

RowText words(kf::TextView text, double size = 10) {
  RowText row;
  row.append(text, {.font = formatting::Font{.size = size}});
  return row;
}

TEST(KeptRowHeights, answersAsItsMeasurerAndMeasuresOnlyRowsNotAskedForLately) {
  struct Step {
    const char* name;
    int editsBefore;  // keepOnlyRecent calls before the ask
    RowText text;
    double width;
    bool singleLine;
    bool measured;
  };
  // The steps share one cache, so their order matters. At width 120 the row is asked for between
  // the edits and stays kept; at width 40 it is asked for once, in the third step, and four edits
  // later it has to be measured again.
  const std::vector<Step> steps{
      {"a row asked for the first time", 0, words(u"first row"), 120, false, true},
      {"the same row at the same width", 0, words(u"first row"), 120, false, false},
      {"the same row at another width", 0, words(u"first row"), 40, false, true},
      {"the same row on one line", 0, words(u"first row"), 120, true, true},
      {"the same words in another font", 0, words(u"first row", 20), 120, false, true},
      {"a letter typed in the row", 0, words(u"first rows"), 120, false, true},
      {"a row asked before the last edit", 1, words(u"first row"), 120, false, false},
      {"a row asked before the edit before, and since", 1, words(u"first row"), 120, false, false},
      {"a row not asked for over two edits", 2, words(u"first row"), 40, false, true},
  };
  CountingMeasurer inner;
  KeptRowHeights kept(inner);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (int edit = 0; edit < step.editsBefore; ++edit) kept.keepOnlyRecent();
    const int before = inner.heights;
    // The expected height comes from a fresh fake, so an answer kept for another width or font
    // shows up as a wrong height.
    EXPECT_EQ(kept.height(step.text, step.width, step.singleLine),
              test::FakeTextMeasurer().height(step.text, step.width, step.singleLine));
    EXPECT_EQ(inner.heights != before, step.measured);
  }
}

TEST(KeptRowHeights, keepsAtMostTheRecentLimitAndTheHeightsBeforeIt) {
  CountingMeasurer inner;
  KeptRowHeights kept(inner);
  const RowText row = words(u"a row that wraps at narrow widths");
  // Each width is a key of its own, so this asks for more than twice as many heights as the limit.
  const int asked = static_cast<int>(KeptRowHeights::maxRecent) * 2 + 10;
  for (int width = 1; width <= asked; ++width) {
    EXPECT_EQ(kept.height(row, width, false), test::FakeTextMeasurer().height(row, width, false));
  }
  EXPECT_LE(kept.keptCount(), KeptRowHeights::maxRecent);
  // Two calls with no height asked for between them leave nothing kept.
  kept.keepOnlyRecent();
  kept.keepOnlyRecent();
  EXPECT_EQ(kept.keptCount(), 0u);
}

}  // namespace
}  // namespace kestrow::rendered
