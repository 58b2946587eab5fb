#pragma once

#include <string_view>
#include <vector>

#include "platform/base/Text.h"

// The line rules the Markdown copy conversions (styled text and HTML) share.
namespace kestrow::clipboard::copy_markdown {

// A pipe-table separator row: begins with "|", holds only "|", "-", ":" and white space, and
// at least one "-". A data row with "---" in a cell is no separator.
[[nodiscard]] bool isTableSeparatorRow(kf::TextView trimmed);
// A pipe-table row: begins and ends with "|".
[[nodiscard]] bool isTableRow(kf::TextView trimmed);
// The cells of a table row, trimmed: the text between its first and last "|", split at every
// "|". An empty cell ("||") is kept, so columns never shift.
[[nodiscard]] std::vector<kf::Text> tableCells(kf::TextView trimmed);

// A quotation's text with its emphasis markers removed, pairs only: "**" pairs make it bold,
// then pairs of the remaining single "*" make it italic; an unpaired marker stays as text.
struct Quotation {
  kf::Text text;
  bool isBold = false;
  bool isItalic = false;
};
[[nodiscard]] Quotation quotation(kf::TextView text);

// Whether `url` is a well-formed URL as written: printable ASCII without spaces or the
// characters URLs never hold unescaped, every "%" starting a two-digit hexadecimal escape.
[[nodiscard]] bool isValidURL(std::string_view url);

}  // namespace kestrow::clipboard::copy_markdown
