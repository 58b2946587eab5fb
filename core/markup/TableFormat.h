#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "core/formatting/InlineSegment.h"
#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

class MarkupParser;

// The text formats a table block can hold. The declaration order is the order the settings list
// them in; never reorder. A row is a list of cells in source form (pipe formats keep escapes,
// note links and brace spans as written; delimited formats have their quoting removed); a table
// is a list of rows, the first being the header.
enum class TableFormat : uint8_t { kestrow, markdown, csv, semicolon, tsv, html };

inline constexpr std::size_t tableFormatCount = 6;

using TableRow = std::vector<kf::Text>;
using TableRows = std::vector<TableRow>;

// Every format, in declaration order.
const std::array<TableFormat, tableFormatCount>& allTableFormats();
// The formats offered as the default for tables without a hint: all but `html`, in order.
const std::array<TableFormat, tableFormatCount - 1>& defaultFormatChoices();

// The identifier settings store: "kestrow", "markdown", "csv", "semicolon", "tsv", "html".
kf::TextView rawValue(TableFormat format);
// Exact, case-sensitive match of one of the six identifiers.
std::optional<TableFormat> tableFormatFromRawValue(kf::TextView raw);

// The identifier lower-cased (never trimmed), also accepting "pipe", "pipes", "md", "ssv",
// "scsv" and "tab"; nothing for an absent or empty identifier or any other text.
std::optional<TableFormat> tableFormatFromIdentifier(std::optional<kf::TextView> identifier);
TableFormat tableFormatFromIdentifier(std::optional<kf::TextView> identifier, TableFormat fallback);
// `kestrow` when the identifier names no format.
TableFormat tableFormatFromIdentifierOrDefault(std::optional<kf::TextView> identifier);

kf::TextView displayName(TableFormat format);
// The hint that names the format on a table block's opening line; none for `kestrow`.
std::optional<kf::TextView> hintKeyword(TableFormat format);
// The cell delimiter; none for `html`.
std::optional<char16_t> delimiter(TableFormat format);
bool isPipeFormat(TableFormat format);       // kestrow, markdown
bool isDelimitedFormat(TableFormat format);  // csv, semicolon, tsv

// The cells of one row line, each trimmed of spaces and tabs (`html`: the whole line, untrimmed).
// Always at least one cell.
std::vector<kf::Text> splitCells(kf::TextView line, TableFormat format);

// A Markdown-style separator row ("| --- | :-: |") of a pipe format: every cell non-empty and
// made of "-" and ":" only. Always false for the other formats.
bool isSeparatorRow(kf::TextView line, TableFormat format);

// The rows of a whole table text: blank lines and (pipe formats) separator rows are dropped.
// `html` reads the first "<table>" of the text; a pathological paste is cut short by the matcher's
// time limit and yields the rows read so far.
TableRows parseTable(kf::TextView text, TableFormat format);

// The delimited format (tab, then ";", then ",") that occurs equally often, and at least once, in
// every non-blank line; none otherwise. Pipe and HTML text are never detected.
std::optional<TableFormat> detectTableFormat(kf::TextView text);

// One row's line. Cells are written as given (nothing escaped in the pipe formats), unpadded.
kf::Text serializeRow(const TableRow& row, TableFormat format);
// The table's text: lines joined by "\n" without a final one; `markdown` adds a "---" separator
// after the header; `html` writes a "<table>" with a head and a body.
kf::Text serializeTable(const TableRows& rows, TableFormat format);

// The UTF-16 range of each cell's raw text (untrimmed, quotes included) in the line. As many
// ranges as `splitCells` gives cells for the same line.
std::vector<kf::Range> cellRanges(kf::TextView line, TableFormat format);

// The line with the cells at `columns` replaced by `newCells[column]`, keeping every other byte
// and each rewritten cell's surrounding whitespace. None when the line does not split into
// exactly `newCells.size()` cells, a column is out of range, or the rewritten line would not
// split back into `newCells` exactly (a value that changes the row's structure or carries
// whitespace at its ends): the caller then writes the whole row.
std::optional<kf::Text> replacingCells(kf::TextView line, const TableRow& newCells,
                                       const std::set<std::size_t>& columns, TableFormat format);

// One inline content per cell of the row line: the cell's text scanned for note links, embeds,
// metadata and emphasis under `parser`, with `lockedTypes` and `blocksDisabled` applied to the
// brace classifiers.
std::vector<formatting::InlineContent> inlineCells(kf::TextView line, const MarkupParser& parser,
                                                   ItemTypeSet lockedTypes, bool blocksDisabled,
                                                   TableFormat format);

// Steps of the above, public for their own tests.
// The pipe scan: "|" separates cells except after a backslash, inside "[[…]]" and inside a
// balanced "{…}". Cells untrimmed; k pipes give k+1 cells.
std::vector<kf::Text> splitPipeCells(kf::TextView text);
// The quote-aware scan of `csv`/`semicolon`: double quotes toggle quoting wherever they stand
// and are dropped, a doubled quote inside quotes is one quote. Cells untrimmed.
std::vector<kf::Text> splitQuotedCells(kf::TextView text, char16_t delimiter);
// The field in double quotes (inner quotes doubled) when it holds the delimiter, a double quote
// or a line feed, or begins or ends with a space; otherwise unchanged.
kf::Text quoteField(kf::TextView field, char16_t delimiter);
TableRows parseHTMLTable(kf::TextView text);
kf::Text serializeHTMLTable(const TableRows& rows);

}  // namespace kestrow::markup

// Hashing feeds the identifier, like the raw value settings store.
template <>
struct std::hash<kestrow::markup::TableFormat> {
  std::size_t operator()(kestrow::markup::TableFormat format) const noexcept {
    return std::hash<kf::TextView>{}(kestrow::markup::rawValue(format));
  }
};
