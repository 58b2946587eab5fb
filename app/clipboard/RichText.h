#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Rgba.h"
#include "platform/base/Text.h"

namespace kestrow::clipboard {

// Styled text as a rich clipboard format reads: UTF-16 text with character runs (font, link,
// attachment) and paragraph styles (list marker, table cell). A plain value: readers build it,
// converters only look at it.

struct RichTextFont {
  double pointSize = 12;
  bool isBold = false;
  bool isItalic = false;
  bool isFixedPitch = false;

  bool operator==(const RichTextFont&) const = default;
};

// How the innermost list of a paragraph numbers its items.
enum class ListMarker { decimal, check, other };

// The table cell a paragraph sits in. Cells of one table share `table`.
struct TableCellBlock {
  int64_t table = 0;
  int64_t row = 0;
  int64_t column = 0;

  bool operator==(const TableCellBlock&) const = default;
};

struct RichTextParagraphStyle {
  std::optional<ListMarker> listMarker;  // none outside lists
  std::optional<TableCellBlock> tableCell;
  // Indents from the leading margin, in points: of every line, and of the first line.
  double headIndent = 0;
  double firstLineHeadIndent = 0;

  bool operator==(const RichTextParagraphStyle&) const = default;
};

// A width and height in points.
struct RichTextSize {
  double width = 0;
  double height = 0;

  bool operator==(const RichTextSize&) const = default;
};

// An embedded file. `contents` is none when the file the text names is not in the package.
struct RichTextAttachment {
  std::optional<std::string> contents;
  std::string fileName;
  // The size the attachment is shown at; none for its own size.
  std::optional<RichTextSize> displaySize;

  bool operator==(const RichTextAttachment&) const = default;
};

// Character attributes of `length` UTF-16 units.
struct RichTextRun {
  int64_t length = 0;
  RichTextFont font;
  std::optional<std::string> link;
  std::optional<size_t> attachment;  // index into `attachments`; the run is one U+FFFC
  bool isStrikethrough = false;
  bool isUnderlined = false;
  // The text colour; none for the reader's own.
  std::optional<kf::Rgba> colour;

  [[nodiscard]] bool sameAttributes(const RichTextRun& other) const {
    return font == other.font && link == other.link && attachment == other.attachment &&
           isStrikethrough == other.isStrikethrough && isUnderlined == other.isUnderlined &&
           colour == other.colour;
  }
  bool operator==(const RichTextRun&) const = default;
};

// The paragraph style of `length` UTF-16 units starting at `start`.
struct RichTextParagraphRange {
  int64_t start = 0;
  int64_t length = 0;
  RichTextParagraphStyle style;

  bool operator==(const RichTextParagraphRange&) const = default;
};

struct RichText {
  kf::Text text;
  std::vector<RichTextRun> runs;                        // cover `text` exactly, in order
  std::vector<RichTextParagraphRange> paragraphStyles;  // in order, not overlapping
  std::vector<RichTextAttachment> attachments;

  // Appends text with the attributes of `attributes` (its length is ignored), joining the last
  // run when its attributes are the same.
  void append(kf::TextView more, const RichTextRun& attributes);
  // The run covering UTF-16 offset `index`; none past the end.
  [[nodiscard]] const RichTextRun* runAt(int64_t index) const;
  // The paragraph style at `index`; the plain style where no range covers it.
  [[nodiscard]] RichTextParagraphStyle paragraphStyleAt(int64_t index) const;

  // Edits of a text already built. Ranges are UTF-16 offsets, clamped to the text.
  // Calls `change` on the attributes of every character in [start, start + length), splitting
  // the runs at the range's ends and joining neighbours left with the same attributes.
  void changeAttributes(int64_t start, int64_t length,
                        const std::function<void(RichTextRun&)>& change);
  // Gives [start, start + length) the paragraph style `style`, in place of what covered it.
  void setParagraphStyle(int64_t start, int64_t length, const RichTextParagraphStyle& style);
  // Removes the characters of [start, start + length) with their runs and paragraph ranges.
  void erase(int64_t start, int64_t length);

  bool operator==(const RichText&) const = default;
};

}  // namespace kestrow::clipboard
