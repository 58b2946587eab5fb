#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/rendered/rows/RowPayloads.h"
#include "app/rendered/tables/TableCellMediaAttachment.h"
#include "core/formatting/AttributedText.h"
#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kestrow::rendered {

// A picture drawn in the text in place of one U+FFFC. `bounds` are relative to the baseline
// (y up), as the text system places attachments.
struct SymbolAttachment {
  std::string symbolName;  // a name of the symbol catalogue
  kf::Rgba color;          // the symbol is drawn in this colour only
  Rect bounds;
  bool operator==(const SymbolAttachment&) const = default;
};

// One metadata pair as a pill: `text` in `font` and `color` at (6, 2), the fill `color` at alpha
// 0.14, the outline at alpha 0.32, both radii half the height.
struct ChipAttachment {
  kf::Text text;
  kf::Rgba color;
  formatting::Font font;
  Rect bounds;
  bool operator==(const ChipAttachment&) const = default;
};

// An inline image that fits itself to the line at layout time (`inlineImageBounds`).
struct ImageAttachment {
  std::shared_ptr<const MediaPicture> picture;
  formatting::Font baseFont;
  double mediaMaxHeight = 0;
  std::string accessibilityDescription;
  bool operator==(const ImageAttachment&) const = default;
};

using Attachment = std::variant<SymbolAttachment, ChipAttachment, ImageAttachment,
                                tables::TableCellMediaAttachment>;

enum class UnderlineStyle { single, dotted };

// What a row string marks beyond the attributes of the styled text.
struct RowSpan {
  struct Underline {
    UnderlineStyle style = UnderlineStyle::single;
    bool operator==(const Underline&) const = default;
  };
  struct ToolTip {
    kf::Text text;
    bool operator==(const ToolTip&) const = default;
  };
  struct CreateLink {  // "kestrowCreateLink": the name of the note a click creates
    kf::Text target;
    bool operator==(const CreateLink&) const = default;
  };
  struct Timer {  // "kestrowTimer"
    std::shared_ptr<const InlineTimerInfo> info;
    bool operator==(const Timer&) const = default;
  };
  struct Media {  // "kestrowMedia"
    std::shared_ptr<const InlineMediaInfo> info;
    bool operator==(const Media&) const = default;
  };
  struct AttachmentAt {  // over exactly one U+FFFC
    Attachment attachment;
    bool operator==(const AttachmentAt&) const = default;
  };
  struct FormulaError {  // "kestrowTableFormulaError": the failed formula's sentence
    kf::Text sentence;
    bool operator==(const FormulaError&) const = default;
  };
  struct Hyphenation {  // the paragraph may hyphenate (factor 0.8)
    bool operator==(const Hyphenation&) const = default;
  };
  // "kestrowTableMediaReference": the image a table cell's picture draws from, so the grid
  // can register for its arrival.
  struct TableMediaReference {
    std::shared_ptr<tables::TableCellMediaImageReference> reference;
    bool operator==(const TableMediaReference&) const = default;
  };
  using Value = std::variant<Underline, ToolTip, CreateLink, Timer, Media, AttachmentAt,
                             Hyphenation, FormulaError, TableMediaReference>;

  kf::Range range;
  Value value;
  bool operator==(const RowSpan&) const = default;
};

inline constexpr char16_t attachmentCharacter = u'\uFFFC';

// The string of one rendered row: styled text plus spans, every range in UTF-16 units of the
// text. Spans are kept in the order they were added (ranges may overlap).
struct RowText {
  formatting::AttributedText attributed;
  std::vector<RowSpan> spans;

  bool operator==(const RowText&) const = default;

  [[nodiscard]] const kf::Text& text() const { return attributed.text(); }
  [[nodiscard]] int64_t length() const { return attributed.length(); }
  // The words the row shows, for an accessible name: the text without the object characters
  // that stand for pictures and chips, a space doubled where one came out made single, and no
  // space at either end.
  [[nodiscard]] kf::Text spokenWords() const;

  void append(const formatting::AttributedText& other) { attributed.append(other); }
  // Appends `other`, moving its spans along.
  void append(const RowText& other);
  // Appends `text` in `attributes`.
  void append(kf::TextView text, const formatting::TextAttributes& attributes);
  // Appends one U+FFFC carrying `attachment`, with no other attributes.
  void appendAttachment(Attachment attachment);
  // Adds a span over `range` (which must lie in the text).
  void addSpan(kf::Range range, RowSpan::Value value);

  // The first span of `Kind` over character `index`, with its range.
  template <class Kind>
  [[nodiscard]] std::optional<std::pair<kf::Range, Kind>> spanAt(int64_t index) const {
    for (const RowSpan& span : spans) {
      if (index < span.range.location || index >= span.range.location + span.range.length) {
        continue;
      }
      if (const auto* value = std::get_if<Kind>(&span.value)) return std::pair(span.range, *value);
    }
    return std::nullopt;
  }
  // The link over character `index` (its address may be empty), with the whole stretch of
  // neighbouring runs carrying the same address.
  [[nodiscard]] std::optional<std::pair<kf::Range, kf::Text>> linkAt(int64_t index) const;

  // The spans of one kind, in order.
  template <class Kind>
  [[nodiscard]] std::vector<std::pair<kf::Range, Kind>> spansOf() const {
    std::vector<std::pair<kf::Range, Kind>> result;
    for (const RowSpan& span : spans) {
      if (const auto* value = std::get_if<Kind>(&span.value))
        result.emplace_back(span.range, *value);
    }
    return result;
  }
};

}  // namespace kestrow::rendered
