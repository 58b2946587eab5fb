#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/rendered/rows/InlineEmbeds.h"
#include "app/rendered/rows/RowText.h"
#include "app/rendered/rows/TextMeasurer.h"

namespace kestrow::rendered::test {

// Predictable metrics: a unit is half the font size wide (digits narrower for "1" unless the
// font asks for tabular figures and its family has them), lines 1.2 × size high.
class FakeTextMeasurer final : public TextMeasurer {
 public:
  // Families whose tabular figures really are of equal width.
  std::set<std::string> tabularFamilies{"Tabular"};
  // Mutable because the measuring methods are const. The counts let a test tell a cached result
  // from a new measurement.
  mutable int metricsCalls = 0;
  mutable int widthCalls = 0;

  [[nodiscard]] FontMetrics metrics(const formatting::Font& font) const override {
    ++metricsCalls;
    // "Tall" stretches the ascent, descent and line but not the cap height: at size 10 the line is
    // 18.25 high instead of 12.25, the capitals stay at 7.
    const double scale =
        font.kind == formatting::FontKind::named && font.family == "Tall" ? 1.5 : 1;
    return {.ascent = font.size * 0.8 * scale,
            .descent = font.size * 0.2 * scale,
            .leading = 0,
            .capHeight = font.size * 0.7,
            .lineHeight = font.size * 1.2 * scale + 0.25};
  }
  [[nodiscard]] double width(kf::TextView text, const formatting::Font& font) const override {
    ++widthCalls;
    // Only the exact feature string "tnum" counts. At size 10 "11" is 6 wide in a named font
    // outside tabularFamilies, and 10 wide in one listed there or in a font that is not named.
    const bool tabular = font.features == "tnum" && (font.kind != formatting::FontKind::named ||
                                                     tabularFamilies.contains(font.family));
    double total = 0;
    for (char16_t unit : text) {
      total += unit == u'1' && !tabular ? font.size * 0.3 : font.size * 0.5;
    }
    return total;
  }
  [[nodiscard]] double height(const RowText& text, double width, bool singleLine) const override {
    // The row's own fonts are ignored: all text counts as size 10, whose line is 10 x 1.2 + 0.25 =
    // 12.25 high. Thirty letters are 150 wide, so at width 100 they take two lines, 24.5. This
    // also raises widthCalls by one.
    const double lineWidth = this->width(text.text(), {.size = 10});
    const double lines = singleLine ? 1 : std::max(1.0, std::ceil(lineWidth / width));
    return lines * 12.25;
  }
};

class FakePicture final : public MediaPicture {
 public:
  explicit FakePicture(Size size) : size_(size) {}
  [[nodiscard]] Size naturalSize() const override { return size_; }

 private:
  Size size_;
};

// Classifies by a table the test fills; everything else is missing.
class FakeMediaPort final : public InlineMediaPort {
 public:
  // Keyed by the reference alone, the vault is ignored. The two tables are independent, so a
  // reference may have a kind without a path.
  std::map<std::string, MediaKind> kinds;
  std::map<std::string, std::filesystem::path> paths;

  [[nodiscard]] MediaKind classify(std::string_view reference,
                                   const std::optional<std::filesystem::path>&) const override {
    const auto found = kinds.find(std::string(reference));
    return found == kinds.end() ? MediaKind{MediaKind::Missing{}} : found->second;
  }
  [[nodiscard]] std::optional<std::filesystem::path> resolveMediaPath(
      std::string_view reference, const std::optional<std::filesystem::path>&) const override {
    const auto found = paths.find(std::string(reference));
    if (found == paths.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace kestrow::rendered::test
