#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/rendered/rows/RowText.h"
#include "app/rendered/rows/TextMeasurer.h"

namespace kestrow::rendered {

// A measurer that answers as `inner` does and keeps the heights it gave, by row and width. A
// block is measured row by row; a letter typed in one row leaves every other row's text as it
// was, so a block measured again after an edit lays out only the rows that changed. Heights
// asked for since the last `keepOnlyRecent` and the one before are kept; older ones are let go
// there. `inner` must answer a height from the row, the width and the line mode alone, and must
// outlive this. Main thread.
class KeptRowHeights final : public TextMeasurer {
 public:
  // More heights than this asked for between two `keepOnlyRecent` (a window resized through
  // many widths) empty the recent ones and start again.
  static constexpr size_t maxRecent = 1024;

  explicit KeptRowHeights(const TextMeasurer& inner) : inner_(inner) {}

  [[nodiscard]] FontMetrics metrics(const formatting::Font& font) const override {
    return inner_.metrics(font);
  }
  [[nodiscard]] double width(kf::TextView text, const formatting::Font& font) const override {
    return inner_.width(text, font);
  }
  [[nodiscard]] double height(const RowText& text, double width, bool singleLine) const override;
  [[nodiscard]] std::vector<int64_t> lineBreakOpportunities(kf::TextView text) const override {
    return inner_.lineBreakOpportunities(text);
  }
  [[nodiscard]] double widestLineWidth(const RowText& text) const override {
    return inner_.widestLineWidth(text);
  }

  // Lets go of the heights not asked for since the last call.
  void keepOnlyRecent();

  [[nodiscard]] size_t keptCount() const { return recent_.size() + older_.size(); }

 private:
  struct Key {
    RowText text;
    double width = 0;
    bool singleLine = false;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };
  using Heights = std::unordered_map<Key, double, KeyHash>;

  const TextMeasurer& inner_;
  mutable Heights recent_;
  mutable Heights older_;
};

}  // namespace kestrow::rendered
