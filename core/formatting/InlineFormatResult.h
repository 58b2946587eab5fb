#pragma once

#include <optional>
#include <vector>

#include "core/formatting/SourceDisplayRangeMap.h"
#include "platform/base/Text.h"

namespace kestrow::formatting {

enum class InlineStyle { italic, bold, boldItalic, code };

// One formatted stretch of display text.
struct InlineFormat {
  kf::Range range;  // in the display text
  InlineStyle style = InlineStyle::italic;

  bool operator==(const InlineFormat&) const = default;
};

// One formatted construct as written in the input: where its markers and content lie, and which
// display range it became. Every range but `displayRange` is in the input text.
struct InlineFormatSourceSpan {
  kf::Range sourceRange;         // opening marker through closing marker
  kf::Range sourceContentRange;  // between the two markers
  kf::Range openingMarkerRange;
  kf::Range closingMarkerRange;
  kf::Range displayRange;  // equals the range of the matching InlineFormat
  InlineStyle style = InlineStyle::italic;
  kf::Text marker;  // "`", "*", "**" or "***"

  bool operator==(const InlineFormatSourceSpan&) const = default;
};

// The outcome of parsing one item text's emphasis and code markers. Immutable once built; shared
// between threads through the parse cache.
class InlineFormatResult {
 public:
  InlineFormatResult() = default;
  // Without a map the identity map of `text` is used (a result built from display text alone).
  InlineFormatResult(kf::Text text, std::vector<InlineFormat> formats,
                     std::vector<kf::Range> inputCodeRanges,
                     std::optional<SourceDisplayRangeMap> sourceMap,
                     std::vector<InlineFormatSourceSpan> sourceSpans);

  // The display text: the input without its paired markers and escape backslashes.
  [[nodiscard]] const kf::Text& text() const { return text_; }
  // In the order the closing markers occur in the input: an inner format before the one that
  // encloses it. Formats may nest and may cross.
  [[nodiscard]] const std::vector<InlineFormat>& formats() const { return formats_; }
  // Each code span from its opening through its closing backtick, in the input, by location.
  [[nodiscard]] const std::vector<kf::Range>& inputCodeRanges() const { return inputCodeRanges_; }
  [[nodiscard]] const SourceDisplayRangeMap& sourceMap() const { return sourceMap_; }
  // Element i describes formats()[i].
  [[nodiscard]] const std::vector<InlineFormatSourceSpan>& sourceSpans() const {
    return sourceSpans_;
  }

  bool operator==(const InlineFormatResult&) const = default;

 private:
  kf::Text text_;
  std::vector<InlineFormat> formats_;
  std::vector<kf::Range> inputCodeRanges_;
  SourceDisplayRangeMap sourceMap_;
  std::vector<InlineFormatSourceSpan> sourceSpans_;
};

}  // namespace kestrow::formatting
