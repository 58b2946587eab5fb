#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/rendered/rows/RowText.h"
#include "app/rendered/rows/TextMeasurer.h"

using PangoAttrList = struct _PangoAttrList;
using PangoContext = struct _PangoContext;
using PangoFontDescription = struct _PangoFontDescription;
using PangoFontMap = struct _PangoFontMap;
using PangoLayout = struct _PangoLayout;

namespace kestrow::platform {

// A row string as Pango lays it out: UTF-8 text and an attribute list whose byte offsets come
// from the UTF-16 ranges of the row (lone surrogates become U+FFFD). Attachments keep their
// U+FFFC and reserve their bounds with a shape attribute.
struct PangoRowText {
  std::string utf8;
  std::shared_ptr<PangoAttrList> attributes;
  // The byte offset of every UTF-16 boundary of the row (length + 1 entries, rising).
  std::vector<unsigned> byteOffsets;

  // The byte offset of a UTF-16 offset (clamped to the text).
  [[nodiscard]] unsigned byteOffset(int64_t utf16Offset) const;
  // The UTF-16 offset of the character holding byte `byteIndex` (a hit test's answer): the
  // first unit of a surrogate pair; the text's length past its end.
  [[nodiscard]] int64_t utf16Offset(unsigned byteIndex) const;
};

// Measures with Pango over fontconfig, without a display: its own font map and context, one
// layout per string, sizes absolute in logical pixels, cap heights from the fonts' OpenType
// tables through HarfBuzz. System fonts are asked for by the family names given (fontconfig
// aliases). Main thread.
class PangoTextMeasurer final : public rendered::TextMeasurer {
 public:
  explicit PangoTextMeasurer(std::string systemFamily = "sans-serif",
                             std::string monospacedFamily = "monospace");
  ~PangoTextMeasurer() override;
  PangoTextMeasurer(const PangoTextMeasurer&) = delete;
  PangoTextMeasurer& operator=(const PangoTextMeasurer&) = delete;

  [[nodiscard]] rendered::FontMetrics metrics(const formatting::Font& font) const override;
  [[nodiscard]] double width(kf::TextView text, const formatting::Font& font) const override;
  [[nodiscard]] double height(const rendered::RowText& text, double width,
                              bool singleLine) const override;
  // Pango's line-break opportunities (its log attributes), the breaks its layouts wrap at.
  [[nodiscard]] std::vector<int64_t> lineBreakOpportunities(kf::TextView text) const override;
  // The logical width of an unwrapped layout.
  [[nodiscard]] double widestLineWidth(const rendered::RowText& text) const override;

  // The Pango form of `text` for a layout `layoutWidth` wide (inline images fit that width).
  [[nodiscard]] PangoRowText convert(const rendered::RowText& text, double layoutWidth) const;

  // A new layout of `converted` as `height` lays it out, in this measurer's own context, so what
  // is drawn has the measured height (the caller unrefs it).
  [[nodiscard]] PangoLayout* newLayout(const PangoRowText& converted, double width,
                                       bool singleLine) const;

  // A new description of `font` (the caller frees it).
  [[nodiscard]] PangoFontDescription* describe(const formatting::Font& font) const;

 private:
  std::string systemFamily_;
  std::string monospacedFamily_;
  PangoFontMap* fontMap_;
  PangoContext* context_;
};

// The boxes that bytes [startByte, endByte) of `layout` cover, one for each run of each line
// they reach, in points from the layout's origin; runs of no width are left out.
[[nodiscard]] std::vector<rendered::Rect> layoutRangeRects(PangoLayout* layout, int startByte,
                                                           int endByte);

}  // namespace kestrow::platform
