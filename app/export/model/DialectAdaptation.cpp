/*
 * Rewrites markdown line by line for two dialects and copies it unchanged for the others. The text
 * is split into owned lines, passes then insert, erase or alter those lines in place, and the
 * result is joined again with line feeds. Blank runs are collapsed last, because the heading and
 * table passes before it change which lines are neighbours.
 */
#include "app/export/model/DialectAdaptation.h"

#include <algorithm>
#include <vector>

#include "app/export/model/ExportLines.h"
#include "platform/base/Lines.h"

namespace kestrow::exporting {
namespace {

using Lines = std::vector<kf::Text>;

bool isBlank(kf::TextView line) { return trimmedSpacesAndTabs(line).empty(); }
bool isHeading(kf::TextView line) { return line.starts_with(u'#'); }

bool isTableRow(kf::TextView line) {
  const kf::TextView trimmed = trimmedSpacesAndTabs(line);
  // The size check keeps out a lone "|", whose single character would be both first and last.
  return trimmed.size() >= 2 && trimmed.front() == u'|' && trimmed.back() == u'|';
}

Lines dialectLines(kf::TextView text) {
  Lines lines;
  for (const kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  return lines;
}

void collapseBlankRuns(Lines& lines) {
  size_t i = 0;
  while (i + 1 < lines.size()) {
    if (isBlank(lines[i]) && isBlank(lines[i + 1])) {
      // The index stays put after an erase, so a run of any length shrinks to its first line.
      lines.erase(lines.begin() + static_cast<ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
}

kf::Text adaptForBear(kf::TextView markdown) {
  Lines lines = dialectLines(markdown);
  if (lines.size() >= 2) {
    size_t i = 0;
    while (i + 1 < lines.size()) {
      // Not advancing after an erase removes the whole blank run below a heading, not just one
      // line of it.
      if (isHeading(lines[i]) && isBlank(lines[i + 1])) {
        lines.erase(lines.begin() + static_cast<ptrdiff_t>(i) + 1);
      } else {
        ++i;
      }
    }
    // One blank line in front of each heading goes; the index then points past the heading.
    i = 1;
    while (i < lines.size()) {
      if (isHeading(lines[i]) && isBlank(lines[i - 1])) {
        lines.erase(lines.begin() + static_cast<ptrdiff_t>(i) - 1);
      } else {
        ++i;
      }
    }
    collapseBlankRuns(lines);
  }
  return joinedTexts(lines, u"\n");
}

// "|:---|---:|" becomes "| --- | --- |"; a row with any other cell content stays as it is.
void dropAlignmentColons(kf::Text& line) {
  const kf::TextView trimmed = trimmedSpacesAndTabs(line);
  if (!isTableRow(trimmed) || trimmed.find(u"---") == kf::TextView::npos) return;
  Lines cells;
  size_t start = 0;
  while (true) {
    const size_t bar = trimmed.find(u'|', start);
    // The outer bars give an empty first and last cell: "|:---|---:|" splits into "", ":---",
    // "---:" and "". Joining with "|" later restores both bars.
    cells.emplace_back(
        trimmed.substr(start, bar == kf::TextView::npos ? kf::TextView::npos : bar - start));
    if (bar == kf::TextView::npos) break;
    start = bar + 1;
  }
  for (const kf::Text& cell : cells) {
    const kf::TextView content = trimmedSpacesAndTabs(cell);
    if (content.find_first_not_of(u"-:") != kf::TextView::npos) return;
  }
  for (kf::Text& cell : cells) {
    if (trimmedSpacesAndTabs(cell).find(u'-') == kf::TextView::npos) continue;
    const auto dashes = static_cast<size_t>(std::count(cell.begin(), cell.end(), u'-'));
    cell = u" " + kf::Text(dashes, u'-') + u" ";
  }
  kf::Text rebuilt;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) rebuilt += u'|';
    rebuilt += cells[i];
  }
  // `trimmed` is a view into `line`, so the line may be overwritten only here, after the last
  // read. White space around the row is lost.
  line = std::move(rebuilt);
}

kf::Text adaptForUlysses(kf::TextView markdown) {
  Lines lines = dialectLines(markdown);
  for (kf::Text& line : lines) {
    if (isHeading(line)) line.insert(line.begin(), u'#');
    dropAlignmentColons(line);
  }
  if (lines.size() >= 2) {
    // Going backwards keeps the indexes still to be visited valid after an insert. The size check
    // above stops size() - 1 from wrapping on an empty list.
    for (size_t i = lines.size() - 1; i >= 1; --i) {
      if (isTableRow(lines[i - 1]) && !isBlank(lines[i]) && !isTableRow(lines[i])) {
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(i), kf::Text());
      }
    }
    size_t i = 1;
    while (i < lines.size()) {
      if (isTableRow(lines[i]) && !isBlank(lines[i - 1]) && !isTableRow(lines[i - 1])) {
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(i), kf::Text());
        // The row now sits at i + 1, so two steps pass it: "a", "|x|" becomes "a", "", "|x|" and
        // the index lands behind the row.
        i += 2;
      } else {
        ++i;
      }
    }
    collapseBlankRuns(lines);
  }
  return joinedTexts(lines, u"\n");
}

}  // namespace

kf::Text adaptForDialect(kf::TextView markdown, ExportDialect dialect) {
  switch (dialect) {
    case ExportDialect::bear:
      return adaptForBear(markdown);
    case ExportDialect::ulysses:
      return adaptForUlysses(markdown);
    default:
      return kf::Text(markdown);
  }
}

}  // namespace kestrow::exporting
