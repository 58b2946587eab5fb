/*
 * Splits, recognises and writes table rows in several text formats. The scans walk the text by
 * grapheme cluster and report delimiters as UTF-16 offsets, and n offsets become n + 1 ranges from
 * which cells are cut. Quoted formats differ: removing quotes changes the text, so one scan builds
 * the cells while a second finds the raw ranges under the same rules. In-place editing of a row
 * needs both views of a line to agree on the number of cells, so a change to one scan must be made
 * in its twin. Whole HTML tables are handed to separate parse and serialize functions, and the
 * static tables here are constant, so calls share no mutable state.
 */
#include "core/markup/TableFormat.h"

#include <algorithm>
#include <limits>
#include <map>
#include <ranges>

#include "platform/base/CaseFold.h"
#include "platform/base/Lines.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

namespace {

struct FormatInfo {
  kf::TextView identifier;
  kf::TextView displayName;
  // Code that handles csv, semicolon and tsv dereferences this without a check, so those three
  // entries must keep a value.
  std::optional<char16_t> delimiter;
};

const FormatInfo& info(TableFormat format) {
  // Indexed by the enum's numeric value, so the entries must stand in declaration order. If
  // tableFormatCount grows without a new entry here, the last slot is value-initialised and its
  // format gets an empty identifier.
  static const std::array<FormatInfo, tableFormatCount> table{{
      {u"kestrow", u"Kestrow (pipes)", u'|'},
      {u"markdown", u"Markdown", u'|'},
      {u"csv", u"CSV", u','},
      {u"semicolon", u"Semicolon CSV", u';'},
      {u"tsv", u"TSV", u'\t'},
      {u"html", u"HTML", std::nullopt},
  }};
  return table[static_cast<std::size_t>(format)];
}

// The characters (grapheme clusters) of a text, with a test for a character that is exactly one
// given code unit: "|" followed by a combining mark is a different character and never a
// delimiter.
class Characters {
 public:
  // Keeps a view, not a copy: the text must outlive this object.
  explicit Characters(kf::TextView text) : text_(text), ranges_(kf::graphemeRanges(text)) {}

  [[nodiscard]] std::size_t count() const { return ranges_.size(); }
  [[nodiscard]] bool is(std::size_t index, char16_t unit) const {
    // Past the end the answer is false, which lets the scans test `i + 1` at the last character
    // without a bounds check.
    if (index >= ranges_.size()) return false;
    const kf::Range range = ranges_[index];
    return range.length == 1 && text_[static_cast<std::size_t>(range.location)] == unit;
  }
  // UTF-16 offset where character `index` starts (the text's length past the end).
  [[nodiscard]] int64_t offset(std::size_t index) const {
    // The past-the-end value makes `offset(i + 1)` a valid exclusive end for the last character
    // too.
    return index < ranges_.size() ? ranges_[index].location : static_cast<int64_t>(text_.size());
  }

 private:
  kf::TextView text_;
  std::vector<kf::Range> ranges_;
};

kf::TextView slice(kf::TextView text, int64_t from, int64_t to) {
  return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// The ends of the note links and brace spans of a row, in characters, found in linear time so
// that a row full of unclosed openers cannot make the scan quadratic.
class SpanEnds {
 public:
  explicit SpanEnds(const Characters& chars) : chars_(chars) {
    // Counting depth from an opening brace up to the closing brace that brings it back to 0 is
    // exactly matching with a stack; backslashes are not special inside a brace span.
    std::vector<std::size_t> open;
    // For "{a{b}" the stack holds 0 and 2 when the brace at 4 closes, so 2 maps to 5 and the brace
    // at 0 stays without an end. The scan then steps over that first brace as plain text but still
    // skips "{b}" whole.
    for (std::size_t k = 0; k < chars.count(); ++k) {
      if (chars.is(k, u'{')) {
        open.push_back(k);
      } else if (chars.is(k, u'}') && !open.empty()) {
        braceEnd_.emplace(open.back(), k + 1);
        open.pop_back();
      }
    }
  }

  // The end (exclusive) of the note link that opens at `i`, or none. A link needs at least two
  // characters after its "[[" and closes at the first "]]". Searches start at increasing
  // positions; once one fails, every later one fails too.
  std::optional<std::size_t> noteLink(std::size_t i) {
    // The cheap tests come first. In "[[]]" character 3 exists, so the search starts at 2, matches
    // at once and returns 4: a link with nothing inside still closes.
    if (!chars_.is(i + 1, u'[') || i + 3 >= chars_.count() || i + 2 >= noLinkEndFrom_) {
      return std::nullopt;
    }
    for (std::size_t j = i + 2; j + 1 < chars_.count(); ++j) {
      if (chars_.is(j, u']') && chars_.is(j + 1, u']')) return j + 2;
    }
    // No "]]" starts at or after this position, so a later opener is refused without another
    // search. This relies on the caller asking with increasing positions.
    noLinkEndFrom_ = i + 2;
    return std::nullopt;
  }

  // The end (exclusive) of the balanced brace span that opens at `i`, or none.
  [[nodiscard]] std::optional<std::size_t> brace(std::size_t i) const {
    const auto found = braceEnd_.find(i);
    if (found == braceEnd_.end()) return std::nullopt;
    return found->second;
  }

 private:
  // Held by reference, so the Characters object must be declared before this one and outlive it.
  const Characters& chars_;
  std::map<std::size_t, std::size_t> braceEnd_;
  // The maximum means that no search has failed yet.
  std::size_t noLinkEndFrom_ = std::numeric_limits<std::size_t>::max();
};

// UTF-16 offsets (within `text`) of the pipes that separate cells.
std::vector<int64_t> pipeDelimiters(kf::TextView text) {
  const Characters chars(text);
  SpanEnds ends(chars);
  std::vector<int64_t> delimiters;
  std::size_t i = 0;
  while (i < chars.count()) {
    // Must come before the bracket and brace tests, because an escaped opener starts no span. In
    // "\{a|b}" the scan jumps from 0 to 2 and the pipe at 3 separates, although the brace pair has
    // a recorded end. A backslash at the very end falls through to the last branch as plain text.
    if (chars.is(i, u'\\') && i + 1 < chars.count()) {
      i += 2;
    } else if (chars.is(i, u'[')) {
      i = ends.noteLink(i).value_or(i + 1);
    } else if (chars.is(i, u'{') && i + 1 < chars.count()) {
      i = ends.brace(i).value_or(i + 1);
    } else {
      if (chars.is(i, u'|')) delimiters.push_back(chars.offset(i));
      ++i;
    }
  }
  return delimiters;
}

// UTF-16 offsets of the delimiters outside quotes, with the quote rules of `splitQuotedCells`.
std::vector<int64_t> quotedDelimiters(kf::TextView text, char16_t delimiter) {
  const Characters chars(text);
  std::vector<int64_t> delimiters;
  bool inQuotes = false;
  for (std::size_t i = 0; i < chars.count(); ++i) {
    if (inQuotes) {
      if (chars.is(i, u'"') && chars.is(i + 1, u'"')) {
        // Steps over the second quote of a doubled pair, which would otherwise end the quoting.
        ++i;
      } else if (chars.is(i, u'"')) {
        inQuotes = false;
      }
    } else if (chars.is(i, u'"')) {
      inQuotes = true;
    } else if (chars.is(i, delimiter)) {
      delimiters.push_back(chars.offset(i));
    }
  }
  return delimiters;
}

std::vector<int64_t> plainDelimiters(kf::TextView text, char16_t delimiter) {
  const Characters chars(text);
  std::vector<int64_t> delimiters;
  for (std::size_t i = 0; i < chars.count(); ++i) {
    if (chars.is(i, delimiter)) delimiters.push_back(chars.offset(i));
  }
  return delimiters;
}

// The stretches of `text` between the one-unit delimiters at `delimiters`, shifted by `base`.
std::vector<kf::Range> stretchesBetween(kf::TextView text, const std::vector<int64_t>& delimiters,
                                        int64_t base) {
  std::vector<kf::Range> ranges;
  // Adjacent delimiters leave an empty range: "a||b" with delimiters 1 and 2 gives (0, 1), (2, 0)
  // and (3, 1). Text without a delimiter, even empty text, gives one range.
  int64_t start = 0;
  for (int64_t at : delimiters) {
    ranges.push_back({.location = base + start, .length = at - start});
    start = at + 1;
  }
  ranges.push_back({.location = base + start, .length = static_cast<int64_t>(text.size()) - start});
  return ranges;
}

// The ranges must be relative to `text`, so they have to be built with a base of 0.
std::vector<kf::Text> cellsAt(kf::TextView text, const std::vector<kf::Range>& ranges) {
  std::vector<kf::Text> cells;
  cells.reserve(ranges.size());
  for (const kf::Range& range : ranges)
    cells.emplace_back(slice(text, range.location, range.end()));
  return cells;
}

// The part of a Markdown row line the pipe scan reads, as a range of the line: the trimmed line
// without one outer pipe at each end. `keepUntrimmed` gives the whole line instead when the
// trimmed line has no outer pipe, as splitting does (its cells are trimmed afterwards anyway).
kf::Range markdownRegion(kf::TextView line, bool keepUntrimmed) {
  const kf::TextView trimmedLine = kf::trimmedView(line);
  // Pointer subtraction needs the trimmed view to point into the line's own storage, so trimming
  // must not go through a copy.
  int64_t start = trimmedLine.data() - line.data();
  int64_t end = start + static_cast<int64_t>(trimmedLine.size());
  const Characters chars(trimmedLine);
  const bool opens = chars.is(0, u'|');
  const bool closes = chars.count() > 0 && chars.is(chars.count() - 1, u'|');
  if (!opens && !closes && keepUntrimmed) {
    return {.location = 0, .length = static_cast<int64_t>(line.size())};
  }
  if (opens) ++start;
  // A line that is a single pipe both opens and closes. The opening step has already consumed it,
  // so the bound stops the end from moving before the start and the region is empty.
  if (closes && end - 1 >= start) --end;
  return {.location = start, .length = end - start};
}

std::vector<kf::Text> splitTab(kf::TextView text) {
  return cellsAt(text, stretchesBetween(text, plainDelimiters(text, u'\t'), 0));
}

kf::Text replaceAllUnits(kf::TextView text, char16_t from, char16_t to) {
  kf::Text result(text);
  std::ranges::replace(result, from, to);
  return result;
}

kf::Text join(const std::vector<kf::Text>& parts, kf::TextView separator) {
  kf::Text joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += parts[i];
  }
  return joined;
}

// The value as it is written into a cell of `format` in place.
kf::Text encodeCellValue(kf::TextView value, TableFormat format) {
  switch (format) {
    case TableFormat::csv:
      return quoteField(value, u',');
    case TableFormat::semicolon:
      return quoteField(value, u';');
    case TableFormat::tsv:
      return replaceAllUnits(value, u'\t', u' ');
    default:
      return kf::Text(value);
  }
}

bool isBlank(kf::TextView line) { return kf::trimmedView(line).empty(); }

}  // namespace

// Lookup by raw value walks this list, so a format left out here cannot be found by its
// identifier.
const std::array<TableFormat, tableFormatCount>& allTableFormats() {
  static constexpr std::array<TableFormat, tableFormatCount> formats{
      TableFormat::kestrow,   TableFormat::markdown, TableFormat::csv,
      TableFormat::semicolon, TableFormat::tsv,      TableFormat::html};
  return formats;
}

const std::array<TableFormat, tableFormatCount - 1>& defaultFormatChoices() {
  static constexpr std::array<TableFormat, tableFormatCount - 1> formats{
      TableFormat::kestrow, TableFormat::markdown, TableFormat::csv, TableFormat::semicolon,
      TableFormat::tsv};
  return formats;
}

kf::TextView rawValue(TableFormat format) { return info(format).identifier; }

std::optional<TableFormat> tableFormatFromRawValue(kf::TextView raw) {
  for (TableFormat format : allTableFormats()) {
    if (rawValue(format) == raw) return format;
  }
  return std::nullopt;
}

std::optional<TableFormat> tableFormatFromIdentifier(std::optional<kf::TextView> identifier) {
  if (!identifier || identifier->empty()) return std::nullopt;
  // The final lookup is case-sensitive and works because the stored identifiers are all lower
  // case: "MD" becomes "md" and meets an alias, "TSV" becomes "tsv" and falls through to the
  // lookup.
  const kf::Text lowered = kf::lowerDefault(*identifier);
  if (lowered == u"pipe" || lowered == u"pipes") return TableFormat::kestrow;
  if (lowered == u"md") return TableFormat::markdown;
  if (lowered == u"ssv" || lowered == u"scsv") return TableFormat::semicolon;
  if (lowered == u"tab") return TableFormat::tsv;
  return tableFormatFromRawValue(lowered);
}

TableFormat tableFormatFromIdentifier(std::optional<kf::TextView> identifier,
                                      TableFormat fallback) {
  return tableFormatFromIdentifier(identifier).value_or(fallback);
}

TableFormat tableFormatFromIdentifierOrDefault(std::optional<kf::TextView> identifier) {
  return tableFormatFromIdentifier(identifier, TableFormat::kestrow);
}

kf::TextView displayName(TableFormat format) { return info(format).displayName; }

// The hint reads back through `tableFormatFromIdentifierOrDefault`: a keyword finds its own
// format, and the absent one falls back to `kestrow`.
std::optional<kf::TextView> hintKeyword(TableFormat format) {
  if (format == TableFormat::kestrow) return std::nullopt;
  return rawValue(format);
}

std::optional<char16_t> delimiter(TableFormat format) { return info(format).delimiter; }

bool isPipeFormat(TableFormat format) {
  return format == TableFormat::kestrow || format == TableFormat::markdown;
}

bool isDelimitedFormat(TableFormat format) {
  return format == TableFormat::csv || format == TableFormat::semicolon ||
         format == TableFormat::tsv;
}

std::vector<kf::Text> splitPipeCells(kf::TextView text) {
  return cellsAt(text, stretchesBetween(text, pipeDelimiters(text), 0));
}

std::vector<kf::Text> splitQuotedCells(kf::TextView text, char16_t delimiter) {
  const Characters chars(text);
  // Starts with one open cell, so empty text gives one empty cell and a trailing delimiter gives
  // an empty last one.
  std::vector<kf::Text> cells(1);
  bool inQuotes = false;
  for (std::size_t i = 0; i < chars.count(); ++i) {
    // Copies the whole cluster, so combining marks stay with their base character.
    const kf::TextView character = slice(text, chars.offset(i), chars.offset(i + 1));
    if (inQuotes) {
      if (chars.is(i, u'"') && chars.is(i + 1, u'"')) {
        cells.back() += u'"';
        ++i;
      } else if (chars.is(i, u'"')) {
        inQuotes = false;
      } else {
        cells.back() += character;
      }
    } else if (chars.is(i, u'"')) {
      inQuotes = true;
    } else if (chars.is(i, delimiter)) {
      cells.emplace_back();
    } else {
      cells.back() += character;
    }
  }
  return cells;
}

kf::Text quoteField(kf::TextView field, char16_t delimiter) {
  // An inner quote needs quoting even without a delimiter, because the reader toggles on a quote
  // wherever it stands: a"b is written as "a""b", while written bare it would lose its quote and
  // start a quoted stretch.
  const bool needsQuotes =
      field.find(delimiter) != kf::TextView::npos || field.find(u'"') != kf::TextView::npos ||
      field.find(u'\n') != kf::TextView::npos || field.starts_with(u' ') || field.ends_with(u' ');
  if (!needsQuotes) return kf::Text(field);
  kf::Text quoted = u"\"";
  for (char16_t unit : field) {
    quoted += unit;
    if (unit == u'"') quoted += u'"';
  }
  quoted += u'"';
  return quoted;
}

std::vector<kf::Text> splitCells(kf::TextView line, TableFormat format) {
  std::vector<kf::Text> cells;
  switch (format) {
    case TableFormat::html:
      // Returns at once so that the trimming below does not touch the line.
      return {kf::Text(line)};
    case TableFormat::kestrow:
      cells = splitPipeCells(line);
      break;
    case TableFormat::markdown: {
      const kf::Range region = markdownRegion(line, true);
      cells = splitPipeCells(slice(line, region.location, region.end()));
      break;
    }
    case TableFormat::csv:
    case TableFormat::semicolon:
      cells = splitQuotedCells(line, *delimiter(format));
      break;
    case TableFormat::tsv:
      cells = splitTab(line);
      break;
  }
  // Runs after unquoting, so spaces at the ends of a quoted value are trimmed as well.
  for (kf::Text& cell : cells) cell = kf::trimmed(cell);
  return cells;
}

bool isSeparatorRow(kf::TextView line, TableFormat format) {
  if (!isPipeFormat(format)) return false;
  const std::vector<kf::Text> cells = splitCells(line, format);
  // The test below is true for an empty list, so no cells must be ruled out first.
  if (cells.empty()) return false;
  return std::ranges::all_of(cells, [](const kf::Text& cell) {
    return !cell.empty() &&
           std::ranges::all_of(cell, [](char16_t unit) { return unit == u'-' || unit == u':'; });
  });
}

TableRows parseTable(kf::TextView text, TableFormat format) {
  if (format == TableFormat::html) return parseHTMLTable(text);
  TableRows rows;
  for (kf::TextView line : kf::splitLinesLfChars(text)) {
    // Separator rows are dropped wherever they stand, not just below the header.
    if (isBlank(line) || isSeparatorRow(line, format)) continue;
    rows.push_back(splitCells(line, format));
  }
  return rows;
}

std::optional<TableFormat> detectTableFormat(kf::TextView text) {
  std::vector<kf::TextView> lines;
  for (kf::TextView line : kf::splitLinesLfChars(text)) {
    if (!isBlank(line)) lines.push_back(line);
  }
  if (lines.empty()) return std::nullopt;
  // The order decides between candidates that both fit: in "a;b,c" over "d;e,f" the semicolon and
  // the comma each occur once per line, and the semicolon wins.
  for (TableFormat candidate : {TableFormat::tsv, TableFormat::semicolon, TableFormat::csv}) {
    const char16_t unit = *delimiter(candidate);
    const std::size_t first = plainDelimiters(lines.front(), unit).size();
    // A delimiter missing from every line would also count as equal, so zero is skipped.
    if (first == 0) continue;
    const bool alike = std::ranges::all_of(
        lines, [&](kf::TextView line) { return plainDelimiters(line, unit).size() == first; });
    if (alike) return candidate;
  }
  return std::nullopt;
}

kf::Text serializeRow(const TableRow& row, TableFormat format) {
  switch (format) {
    case TableFormat::kestrow:
    case TableFormat::html:
      return join(row, u" | ");
    case TableFormat::markdown:
      return u"| " + join(row, u" | ") + u" |";
    case TableFormat::tsv: {
      std::vector<kf::Text> cells;
      for (const kf::Text& cell : row) cells.push_back(replaceAllUnits(cell, u'\t', u' '));
      return join(cells, u"\t");
    }
    case TableFormat::csv:
    case TableFormat::semicolon: {
      const char16_t unit = *delimiter(format);
      std::vector<kf::Text> cells;
      for (const kf::Text& cell : row) cells.push_back(quoteField(cell, unit));
      // The separator views the local `unit`, which stays alive until the join has copied it.
      return join(cells, kf::TextView(&unit, 1));
    }
  }
  return {};
}

kf::Text serializeTable(const TableRows& rows, TableFormat format) {
  if (format == TableFormat::html) return serializeHTMLTable(rows);
  if (rows.empty()) return {};
  std::vector<kf::Text> lines{serializeRow(rows.front(), format)};
  if (format == TableFormat::markdown) {
    // Takes its width from the header alone: a header of two cells gives "| --- | --- |". Rows of
    // another length are written as they are, without padding.
    lines.push_back(u"| " + join(std::vector<kf::Text>(rows.front().size(), u"---"), u" | ") +
                    u" |");
  }
  for (std::size_t i = 1; i < rows.size(); ++i) lines.push_back(serializeRow(rows[i], format));
  return join(lines, u"\n");
}

std::vector<kf::Range> cellRanges(kf::TextView line, TableFormat format) {
  const auto wholeLine = kf::Range{.location = 0, .length = static_cast<int64_t>(line.size())};
  switch (format) {
    case TableFormat::html:
      return {wholeLine};
    case TableFormat::kestrow:
      return stretchesBetween(line, pipeDelimiters(line), 0);
    case TableFormat::markdown: {
      const kf::Range region = markdownRegion(line, false);
      const kf::TextView text = slice(line, region.location, region.end());
      // The pipes are found relative to the region, and its start is added back as the base. "| a
      // | b |" has the region (1, 7) with a pipe at 3, giving (1, 3) and (5, 3) in the line.
      return stretchesBetween(text, pipeDelimiters(text), region.location);
    }
    case TableFormat::csv:
    case TableFormat::semicolon:
      return stretchesBetween(line, quotedDelimiters(line, *delimiter(format)), 0);
    case TableFormat::tsv:
      return stretchesBetween(line, plainDelimiters(line, u'\t'), 0);
  }
  return {wholeLine};
}

// For the csv line "a, b ,c" with column 1 set to "x,y", the range (2, 3) holds one space on
// either side of b. The value goes in quoted between those spaces, and the new line splits back
// into a, "x,y" and c.
std::optional<kf::Text> replacingCells(kf::TextView line, const TableRow& newCells,
                                       const std::set<std::size_t>& columns, TableFormat format) {
  const std::size_t cellCount = splitCells(line, format).size();
  if (cellCount != newCells.size()) return std::nullopt;
  // The set is sorted, so its last element is the largest column. Passing this test makes the
  // indexing of `newCells` and `ranges` below valid.
  if (!columns.empty() && *columns.rbegin() >= cellCount) return std::nullopt;
  // Returned before the final comparison, so `newCells` is checked for its count but not its
  // contents here.
  if (columns.empty()) return kf::Text(line);
  const std::vector<kf::Range> ranges = cellRanges(line, format);
  if (ranges.size() != cellCount) return std::nullopt;

  kf::Text rewritten(line);
  // Goes from right to left: a replacement may change the line's length, and this way the ranges
  // still to be used keep their offsets.
  for (std::size_t column : std::views::reverse(columns)) {
    const kf::Range range = ranges[column];
    const kf::TextView raw = slice(line, range.location, range.end());
    const kf::TextView core = kf::trimmedView(raw);
    // An all-whitespace cell keeps all of it in front of the value.
    const int64_t leading =
        core.empty() ? static_cast<int64_t>(raw.size()) : core.data() - raw.data();
    const int64_t trailing =
        static_cast<int64_t>(raw.size()) - leading - static_cast<int64_t>(core.size());
    const kf::Text replacement =
        kf::Text(raw.substr(0, static_cast<std::size_t>(leading))) +
        encodeCellValue(newCells[column], format) +
        kf::Text(raw.substr(raw.size() - static_cast<std::size_t>(trailing)));
    rewritten.replace(static_cast<std::size_t>(range.location),
                      static_cast<std::size_t>(range.length), replacement);
  }
  // Compares the whole row, so a cell in `newCells` that differs from the line in a column not
  // listed also gives none. A pipe in a value for a pipe format shows up here as an extra cell.
  if (splitCells(rewritten, format) != newCells) return std::nullopt;
  return rewritten;
}

}  // namespace kestrow::markup
