/*
 * Turns a row's UTF-16 text into UTF-8 with Pango attributes and measures the layouts built from
 * it. convert maps UTF-16 ranges to bytes through one offset table and writes fonts, colours and
 * attachment boxes as attributes; newLayout then applies the result in the measurer's own context.
 * height and widestLineWidth take both steps, while width builds a bare layout. metrics calls
 * height for a single letter, and convert calls metrics for inline images. Lengths go to Pango in
 * its own units, PANGO_SCALE (1024) to a pixel, and are divided back on return.
 */
#include "app/rendered/rows/linux/PangoTextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <hb-ot.h>
#include <pango/pangocairo.h>

#include "app/rendered/rows/RowPayloads.h"

namespace kestrow::platform {

namespace {

using formatting::Font;

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct DescriptionDeleter {
  void operator()(PangoFontDescription* description) const {
    pango_font_description_free(description);
  }
};
using DescriptionPtr = std::unique_ptr<PangoFontDescription, DescriptionDeleter>;

// The list is reference counted by Pango; the deleter gives back the one reference created here,
// so copies of a PangoRowText share a single list.
std::shared_ptr<PangoAttrList> newAttributeList() {
  return {pango_attr_list_new(), pango_attr_list_unref};
}

// Pango colours are 16 bits a channel. Clamping first keeps out-of-range input from wrapping in
// the cast: 1.2 gives 65535, and 0.5 gives 32768 after rounding.
guint16 channel(double value) {
  return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
}

int pangoUnits(double pixels) { return static_cast<int>(std::lround(pixels * PANGO_SCALE)); }

// UTF-8 of a UTF-16 text and the byte offset of every unit boundary (size + 1 entries; the low
// half of a pair maps to the end of its character).
struct Utf8Text {
  std::string bytes;
  std::vector<guint> offsets;
};

// For "a", a character outside the BMP and "b" (four units, 1 + 4 + 1 bytes) the offsets come out
// as 0, 1, 5, 5, 6. The table has an entry for each unit boundary, so a range's end can be looked
// up just like its start.
Utf8Text toUtf8WithOffsets(kf::TextView text) {
  Utf8Text result;
  result.offsets.resize(text.size() + 1);
  for (size_t index = 0; index < text.size();) {
    result.offsets[index] = static_cast<guint>(result.bytes.size());
    char32_t scalar = text[index];
    size_t units = 1;
    // The length check comes before the look at the next unit, so a high surrogate that ends the
    // text falls through to the replacement below instead of reading past the end.
    if (scalar >= 0xD800 && scalar <= 0xDBFF && index + 1 < text.size() &&
        text[index + 1] >= 0xDC00 && text[index + 1] <= 0xDFFF) {
      scalar = 0x10000 + ((scalar - 0xD800) << 10) + (text[index + 1] - 0xDC00);
      units = 2;
    } else if (scalar >= 0xD800 && scalar <= 0xDFFF) {
      scalar = 0xFFFD;
    }
    char buffer[6];
    const gint length = g_unichar_to_utf8(static_cast<gunichar>(scalar), buffer);
    result.bytes.append(buffer, static_cast<size_t>(length));
    // Pointing the middle of a pair at the character's end keeps the table rising and never yields
    // a byte offset inside a UTF-8 sequence.
    if (units == 2) result.offsets[index + 1] = static_cast<guint>(result.bytes.size());
    index += units;
  }
  result.offsets[text.size()] = static_cast<guint>(result.bytes.size());
  return result;
}

// The list takes ownership of the attribute, so callers must not free it. The range has to lie
// within the text the offsets were made from, as the lookups are unchecked.
void insertAttribute(PangoAttrList* list, PangoAttribute* attribute, const Utf8Text& text,
                     kf::Range range) {
  attribute->start_index = text.offsets[static_cast<size_t>(range.location)];
  attribute->end_index = text.offsets[static_cast<size_t>(range.end())];
  pango_attr_list_insert(list, attribute);
}

void insertColor(PangoAttrList* list, const kf::Rgba& color, bool background, const Utf8Text& text,
                 kf::Range range) {
  const guint16 red = channel(color.red), green = channel(color.green), blue = channel(color.blue);
  insertAttribute(list,
                  background ? pango_attr_background_new(red, green, blue)
                             : pango_attr_foreground_new(red, green, blue),
                  text, range);
  // Pango keeps opacity in an attribute apart from the colour, and colour without it is drawn
  // opaque, so the second attribute is needed only below full alpha.
  if (color.alpha < 1) {
    insertAttribute(list,
                    background ? pango_attr_background_alpha_new(channel(color.alpha))
                               : pango_attr_foreground_alpha_new(channel(color.alpha)),
                    text, range);
  }
}

// A box with y -3 and height 20 reaches 17 above the baseline and 3 below, so Pango gets y = -17
// pixels, or -17408 units. The horizontal origin stays 0 because the shape starts at the pen
// position.
PangoRectangle shapeRectangle(const rendered::Rect& bounds) {
  // Pango's y grows downwards from the baseline; the bounds' y grows upwards.
  return {0, pangoUnits(-(bounds.y + bounds.height)), pangoUnits(bounds.width),
          pangoUnits(bounds.height)};
}

}  // namespace

unsigned PangoRowText::byteOffset(int64_t utf16Offset) const {
  if (byteOffsets.empty()) return 0;
  const auto last = static_cast<int64_t>(byteOffsets.size()) - 1;
  return byteOffsets[static_cast<size_t>(std::clamp<int64_t>(utf16Offset, 0, last))];
}

// With offsets 0, 1, 5, 5, 6, byte 3 lies inside the pair and gives 1, its first unit; byte 5
// gives 3, the character after it; byte 6 or more gives 4, the length.
int64_t PangoRowText::utf16Offset(unsigned byteIndex) const {
  if (byteOffsets.empty()) return 0;
  // The last boundary at or before the byte. The boundary after a pair's first unit shares its
  // offset with the next character's start, so the last equal entry is always that start.
  const auto boundary = std::upper_bound(byteOffsets.begin(), byteOffsets.end(), byteIndex);
  if (boundary == byteOffsets.begin()) return 0;
  return static_cast<int64_t>(std::prev(boundary) - byteOffsets.begin());
}

// The context is created from fontMap_, which must therefore be declared, and so initialized,
// before context_.
PangoTextMeasurer::PangoTextMeasurer(std::string systemFamily, std::string monospacedFamily)
    : systemFamily_(std::move(systemFamily)),
      monospacedFamily_(std::move(monospacedFamily)),
      fontMap_(pango_cairo_font_map_new()),
      context_(pango_font_map_create_context(fontMap_)) {}

PangoTextMeasurer::~PangoTextMeasurer() {
  g_object_unref(context_);
  g_object_unref(fontMap_);
}

// The description carries family, size, weight and style only; a font's features are left to
// convert, which adds them as an attribute.
PangoFontDescription* PangoTextMeasurer::describe(const Font& font) const {
  PangoFontDescription* description = pango_font_description_new();
  const std::string& family = font.kind == formatting::FontKind::named ? font.family
                              : font.kind == formatting::FontKind::monospacedSystem
                                  ? monospacedFamily_
                                  : systemFamily_;
  pango_font_description_set_family(description, family.c_str());
  // An absolute size is not scaled by the context's resolution. Set as points, 12 would become 16
  // pixels at 96 dpi and no longer match the logical pixels used elsewhere.
  pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
  pango_font_description_set_weight(
      description, static_cast<PangoWeight>(std::lround(std::clamp(font.weight, 100.0, 1000.0))));
  pango_font_description_set_style(description,
                                   font.isItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return description;
}

// When no font can be loaded, all metrics stay 0, including the line height.
rendered::FontMetrics PangoTextMeasurer::metrics(const Font& font) const {
  const DescriptionPtr description(describe(font));
  PangoFont* loaded = pango_context_load_font(context_, description.get());
  rendered::FontMetrics result;
  if (loaded == nullptr) return result;
  PangoFontMetrics* metrics = pango_font_get_metrics(loaded, nullptr);
  result.ascent = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
  result.descent = pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
  const double metricHeight = pango_font_metrics_get_height(metrics) / double(PANGO_SCALE);
  // Leading is what the font's line height adds to ascent and descent: 21 with 15 and 4 leaves 2.
  // Pango reports a height of 0 when it has none, and the clamp turns that into no leading rather
  // than a negative one.
  result.leading = std::max(metricHeight - result.ascent - result.descent, 0.0);
  pango_font_metrics_unref(metrics);
  // The HarfBuzz font belongs to the Pango font and is not released here, so it may be used only
  // until `loaded` is unreferenced below.
  hb_font_t* harfbuzz = pango_font_get_hb_font(loaded);
  hb_position_t capHeight = 0;
  int xScale = 0, yScale = 0;
  if (harfbuzz != nullptr) hb_font_get_scale(harfbuzz, &xScale, &yScale);
  // A position of 1400 at a scale of 2000 is 0.7 em, so a 16 pixel font has a cap height of 11.2.
  // Fonts without the metric take 0.7 of their ascent as an estimate, and the scale test keeps the
  // division from hitting zero.
  if (harfbuzz != nullptr && yScale != 0 &&
      hb_ot_metrics_get_position(harfbuzz, HB_OT_METRICS_TAG_CAP_HEIGHT, &capHeight)) {
    // The font's scale is one em: relate the position to it, then to the size asked for.
    result.capHeight = capHeight / double(yScale) * font.size;
  } else {
    result.capHeight = result.ascent * 0.7;
  }
  g_object_unref(loaded);
  rendered::RowText line;
  line.append(u"X", {.font = font});
  // The line height is taken from a real layout, so it agrees with what rows of this font measure.
  // The width must survive conversion to an int: 1e6 pixels is 1,024,000,000 units, about half of
  // the range.
  result.lineHeight = height(line, 1e6, true);
  return result;
}

std::vector<int64_t> PangoTextMeasurer::lineBreakOpportunities(kf::TextView text) const {
  std::vector<int64_t> breaks;
  if (text.empty()) return breaks;
  const std::string utf8 = kf::toUtf8(text);
  const auto characters =
      static_cast<int>(g_utf8_strlen(utf8.data(), static_cast<gssize>(utf8.size())));
  // Pango describes the positions between characters, both ends included, and so needs one entry
  // more than there are characters.
  std::vector<PangoLogAttr> attributes(static_cast<size_t>(characters) + 1);
  pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, nullptr, attributes.data(),
                      static_cast<int>(attributes.size()));
  // Pango counts characters (scalars); the offsets wanted are UTF-16 units.
  int64_t unit = 0;
  size_t scalar = 0;
  for (size_t index = 0; index < text.size(); ++scalar) {
    // In "ab cd" the break before "c" is reported as 3. The start is skipped by the test on scalar
    // and the end is never visited, so neither 0 nor the length is returned.
    if (scalar > 0 && attributes[scalar].is_line_break) breaks.push_back(unit);
    const bool pair = index + 1 < text.size() && text[index] >= 0xD800 && text[index] <= 0xDBFF &&
                      text[index + 1] >= 0xDC00 && text[index + 1] <= 0xDFFF;
    index += pair ? 2 : 1;
    unit = static_cast<int64_t>(index);
  }
  return breaks;
}

// The layout keeps Pango's default of no width limit, so nothing wraps. The logical extents count
// advances, trailing spaces included, where ink extents would cover only the drawn marks. The 0
// given to convert has no effect, as plain text holds no attachments.
double PangoTextMeasurer::width(kf::TextView text, const Font& font) const {
  rendered::RowText line;
  line.append(text, {.font = font});
  const PangoRowText converted = convert(line, 0);
  const LayoutPtr layout(pango_layout_new(context_));
  pango_layout_set_text(layout.get(), converted.utf8.c_str(),
                        static_cast<int>(converted.utf8.size()));
  pango_layout_set_attributes(layout.get(), converted.attributes.get());
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return logical.width / double(PANGO_SCALE);
}

double PangoTextMeasurer::height(const rendered::RowText& text, double width,
                                 bool singleLine) const {
  // The converted text may be a temporary: the layout copies the string and takes its own
  // reference to the attribute list.
  const LayoutPtr layout(newLayout(convert(text, width), width, singleLine));
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return logical.height / double(PANGO_SCALE);
}

double PangoTextMeasurer::widestLineWidth(const rendered::RowText& text) const {
  const LayoutPtr layout(newLayout(convert(text, 0), 0, false));
  // newLayout has set a width of 0, which would wrap at every chance. Replacing it with -1 before
  // the extents are asked for removes the limit, leaving only the text's own line breaks.
  pango_layout_set_width(layout.get(), -1);
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return logical.width / double(PANGO_SCALE);
}

PangoLayout* PangoTextMeasurer::newLayout(const PangoRowText& converted, double width,
                                          bool singleLine) const {
  PangoLayout* layout = pango_layout_new(context_);
  pango_layout_set_text(layout, converted.utf8.c_str(), static_cast<int>(converted.utf8.size()));
  pango_layout_set_attributes(layout, converted.attributes.get());
  pango_layout_set_width(layout, pangoUnits(width));
  // Lines break between words where possible, and inside a word only when it is too wide for a
  // line of its own.
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  if (singleLine) {
    // Ellipsizing is what keeps the text from wrapping here; with it off, the width set above
    // would break the text into further lines.
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_height(layout, -1);  // at most one line
  }
  return layout;
}

PangoRowText PangoTextMeasurer::convert(const rendered::RowText& text, double layoutWidth) const {
  const Utf8Text utf8 = toUtf8WithOffsets(text.text());
  std::shared_ptr<PangoAttrList> list = newAttributeList();
  const kf::Range whole{0, text.length()};
  // Hyphens are switched off for the whole text first. Hyphenation spans add their attribute
  // later, and among overlapping attributes of one type the later one wins, so this order lets
  // them turn hyphens back on.
  if (text.length() > 0)
    insertAttribute(list.get(), pango_attr_insert_hyphens_new(FALSE), utf8, whole);
  for (const formatting::AttributeRun& run : text.attributed.runs()) {
    const formatting::TextAttributes& attributes = run.attributes;
    if (attributes.font) {
      const DescriptionPtr description(describe(*attributes.font));
      insertAttribute(list.get(), pango_attr_font_desc_new(description.get()), utf8, run.range);
      if (!attributes.font->features.empty()) {
        insertAttribute(list.get(), pango_attr_font_features_new(attributes.font->features.c_str()),
                        utf8, run.range);
      }
    }
    if (attributes.foregroundColor) {
      insertColor(list.get(), *attributes.foregroundColor, false, utf8, run.range);
    }
    if (attributes.backgroundColor) {
      insertColor(list.get(), *attributes.backgroundColor, true, utf8, run.range);
    }
    if (attributes.isStrikethrough) {
      insertAttribute(list.get(), pango_attr_strikethrough_new(TRUE), utf8, run.range);
    }
  }
  for (const rendered::RowSpan& span : text.spans) {
    if (std::holds_alternative<rendered::RowSpan::Underline>(span.value)) {
      // Both styles are drawn as one continuous bar by the row view; Pango only reserves it.
      insertAttribute(list.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), utf8,
                      span.range);
    } else if (std::holds_alternative<rendered::RowSpan::Hyphenation>(span.value)) {
      insertAttribute(list.get(), pango_attr_insert_hyphens_new(TRUE), utf8, span.range);
    } else if (const auto* at = std::get_if<rendered::RowSpan::AttachmentAt>(&span.value)) {
      rendered::Rect bounds;
      if (const auto* image = std::get_if<rendered::ImageAttachment>(&at->attachment)) {
        // An image with no picture yet is laid out as if it were 1 by 1 in size, so its place in
        // the line still gets bounds.
        const rendered::Size natural =
            image->picture ? image->picture->naturalSize() : rendered::Size{1, 1};
        // metrics measures a line through height and so comes back into convert, but that line is
        // a bare "X" without attachments, which ends the recursion.
        bounds = rendered::inlineImageBounds(natural, metrics(image->baseFont).capHeight,
                                             image->mediaMaxHeight, layoutWidth, 0);
      } else if (const auto* symbol = std::get_if<rendered::SymbolAttachment>(&at->attachment)) {
        bounds = symbol->bounds;
      } else if (const auto* chip = std::get_if<rendered::ChipAttachment>(&at->attachment)) {
        bounds = chip->bounds;
      } else {
        // The last branch takes the attachment to be table cell media; std::get throws for any
        // other kind, so a new kind needs its own branch above.
        bounds = std::get<rendered::tables::TableCellMediaAttachment>(at->attachment).fixedBounds;
      }
      const PangoRectangle rectangle = shapeRectangle(bounds);
      // The same rectangle serves as ink and logical box, and Pango copies it, so the local may go
      // out of scope.
      insertAttribute(list.get(), pango_attr_shape_new(&rectangle, &rectangle), utf8, span.range);
    }
  }
  std::vector<unsigned> offsets(utf8.offsets.begin(), utf8.offsets.end());
  return {utf8.bytes, std::move(list), std::move(offsets)};
}

// Each line's share of the range is handled on its own: with lines at bytes 0 to 10 and 11 to 20,
// the range 8 to 14 is measured as 8 to 10 and 11 to 14. An empty or reversed range gives no
// boxes.
std::vector<rendered::Rect> layoutRangeRects(PangoLayout* layout, int startByte, int endByte) {
  std::vector<rendered::Rect> rects;
  if (endByte <= startByte) return rects;
  const auto points = [](int units) { return units / static_cast<double>(PANGO_SCALE); };
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    const int lineStart = line->start_index;
    const int lineEnd = line->start_index + line->length;
    // In a do-while loop `continue` jumps to the condition, so a line outside the range is skipped
    // and the iterator still moves on.
    if (lineEnd <= startByte || lineStart >= endByte) continue;
    PangoRectangle lineBox{};
    pango_layout_iter_get_line_extents(iter, nullptr, &lineBox);
    int* ranges = nullptr;
    int count = 0;
    // The range is cut to the line first, because Pango stretches a range that passes a line's
    // start or end out to the layout's edge. Text of mixed direction can give several ranges for
    // one line.
    pango_layout_line_get_x_ranges(line, std::max(startByte, lineStart),
                                   std::min(endByte, lineEnd), &ranges, &count);
    for (int i = 0; i < count; ++i) {
      // Ranges come as pairs of left and right edges, so entry i sits at 2i and 2i + 1; the array
      // is the caller's to free.
      const double left = points(ranges[2 * i]);
      const double right = points(ranges[2 * i + 1]);
      if (right > left) {
        rects.push_back({.x = left,
                         .y = points(lineBox.y),
                         .width = right - left,
                         .height = points(lineBox.height)});
      }
    }
    g_free(ranges);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  return rects;
}

}  // namespace kestrow::platform
