#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/clipboard/RichText.h"
#include "app/editor/paste/RichTextRunIndex.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Expected.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

class MediaStorageGateway;

// Styled text (read from RTF or RTFD) into Markdown-style lines: headings by font size, task,
// bullet and numbered lines, fenced code from monospaced paragraphs, images stored through the
// media gateway, links, emphasis and tables. The Markdown import turns the result into note
// markup. Main thread only (attachments are stored while converting).
namespace AttributedStringToMarkdown {

// One table cell: its starting row and column and its inline text.
struct Cell {
  int64_t row = 0;
  int64_t col = 0;
  kf::Text text;

  bool operator==(const Cell&) const = default;
};

struct Error {
  std::string description;

  bool operator==(const Error&) const = default;
};

// A table whose grid would hold more cells than this fails the conversion: the grid is sized
// from the largest row and column, which a few bytes of input can make enormous.
inline constexpr int64_t maxTableCells = 1'000'000;

// A paragraph of the text: `length` UTF-16 units from `start`, then its terminator (line feed,
// carriage return, CR LF, U+0085, U+2028 or U+2029; none at the very end). Text that ends with
// a terminator has one more, empty, paragraph.
struct Paragraph {
  int64_t start = 0;
  int64_t length = 0;
  int64_t terminatorLength = 0;

  bool operator==(const Paragraph&) const = default;
};

enum class ParagraphKind {
  tableCell,
  blank,
  attachment,
  uncheckedCheckbox,
  checkedCheckbox,
  numbered,
  bullet,
  code,
  heading,
  paragraph,
};

struct Classification {
  ParagraphKind kind = ParagraphKind::paragraph;
  int headingLevel = 0;  // 1 to 3 for headings

  bool operator==(const Classification&) const = default;
};

[[nodiscard]] std::vector<Paragraph> paragraphs(const clipboard::RichText& text);

// The heading level of a font: 24 points or more 1, 20 or more 2, 17 or more 3, more than 14
// and bold 1; otherwise none.
[[nodiscard]] std::optional<int> headingLevel(const clipboard::RichTextFont& font);

// Every character run of the paragraph (its terminator excluded) is fixed pitch, and there is
// at least one.
[[nodiscard]] bool isCodeParagraph(const clipboard::RichText& text, const RichTextRunIndex& index,
                                   const Paragraph& paragraph);

[[nodiscard]] Classification classify(const clipboard::RichText& text,
                                      const RichTextRunIndex& index, const Paragraph& paragraph);

// Each asterisk, grave accent, backslash and "^" gets a backslash before it.
[[nodiscard]] kf::Text escapeMarkdown(kf::TextView text);

// The Markdown-style text. Fails when an attachment cannot be stored (those stored before
// stay in the vault) or a table is too large.
[[nodiscard]] kf::Expected<kf::Text, Error> convert(const clipboard::RichText& text,
                                                    MediaStorageGateway& gateway,
                                                    markup::TableFormat format);

}  // namespace AttributedStringToMarkdown

}  // namespace kestrow::editor
