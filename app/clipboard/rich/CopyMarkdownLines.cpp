/*
 * Reads single Markdown lines for the copy conversions, so that table rows and quotations split
 * the same way in both. The table functions expect a line the caller has trimmed, and the
 * separator test must run before the row test because "|---|" passes both. A quotation goes
 * through two passes: the first removes double-star pairs and flags the double stars it leaves,
 * the second pairs up the single stars that carry no flag. No state is kept between calls.
 */
#include "app/clipboard/rich/CopyMarkdownLines.h"

#include <cctype>

#include "platform/base/Whitespace.h"

namespace kestrow::clipboard::copy_markdown {

bool isTableSeparatorRow(kf::TextView trimmed) {
  if (!trimmed.starts_with(u"|")) return false;
  bool dash = false;
  for (const char16_t unit : trimmed) {
    if (unit == u'-') {
      dash = true;
    } else if (unit != u'|' && unit != u':' && !kf::isWhitespace(unit)) {
      return false;
    }
  }
  // Without a dash, "||" or "|:|" is a data row and must stay in the copy.
  return dash;
}

bool isTableRow(kf::TextView trimmed) {
  return trimmed.starts_with(u"|") && trimmed.ends_with(u"|");
}

std::vector<kf::Text> tableCells(kf::TextView trimmed) {
  // A lone "|" counts as a table row, since one character both begins and ends it; the size test
  // keeps size() - 2 from wrapping around, and the result is one empty cell.
  const kf::TextView inner =
      trimmed.size() >= 2 ? trimmed.substr(1, trimmed.size() - 2) : kf::TextView();
  std::vector<kf::Text> cells;
  size_t start = 0;
  // For "|a||b|" the inner text is "a||b" and the cells are "a", "" and "b". The cell with no bar
  // after it ends the loop, so at least one cell is returned.
  while (true) {
    const size_t end = inner.find(u'|', start);
    const kf::TextView cell =
        inner.substr(start, end == kf::TextView::npos ? kf::TextView::npos : end - start);
    cells.emplace_back(kf::trimmedView(cell));
    if (end == kf::TextView::npos) return cells;
    start = end + 1;
  }
}

namespace {

// `text` without its "**" pairs; the positions of the unpaired "**" left are marked in `kept`
// (one flag per unit of the result) so the "*" pass leaves them alone.
struct Unpaired {
  kf::Text text;
  std::vector<bool> kept;
  bool removed = false;
};

// Consumes `text` from the left. "a**b**c**" gives "abc**" with `removed` set and the last two
// units flagged in `kept`; flags and text grow together in `keep`, so their lengths stay equal.
Unpaired withoutBoldPairs(kf::TextView text) {
  Unpaired out;
  auto keep = [&](kf::TextView part, bool marker) {
    out.text.append(part);
    out.kept.insert(out.kept.end(), part.size(), marker);
  };
  while (true) {
    const size_t open = text.find(u"**");
    if (open == kf::TextView::npos) {
      keep(text, false);
      return out;
    }
    keep(text.substr(0, open), false);
    const size_t close = text.find(u"**", open + 2);
    if (close == kf::TextView::npos) {
      keep(u"**", true);
      text = text.substr(open + 2);
      continue;
    }
    out.removed = true;
    keep(text.substr(open + 2, close - open - 2), false);
    text = text.substr(close + 2);
  }
}

}  // namespace

Quotation quotation(kf::TextView text) {
  // Bold goes first, so "***a***" becomes "*a*" here and "a" after the star pass, both bold and
  // italic.
  const Unpaired bold = withoutBoldPairs(text);
  std::vector<size_t> stars;
  for (size_t i = 0; i < bold.text.size(); ++i) {
    if (bold.text[i] == u'*' && !bold.kept[i]) stars.push_back(i);
  }
  // Stars pair up in order; an odd last one stays.
  if (stars.size() % 2 == 1) stars.pop_back();
  Quotation out{.isBold = bold.removed, .isItalic = !stars.empty()};
  size_t next = 0;
  for (size_t i = 0; i < bold.text.size(); ++i) {
    if (next < stars.size() && stars[next] == i) {
      ++next;
      continue;
    }
    out.text.push_back(bold.text[i]);
  }
  return out;
}

bool isValidURL(std::string_view url) {
  static constexpr std::string_view never = " \"<>\\^`{|}";
  for (size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (c <= 0x20 || c >= 0x7F || never.find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
    if (c == '%') {
      // The length test comes first so that a cut-off escape such as "a%4" is refused before the
      // digits are read.
      if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
        return false;
      }
    }
  }
  return !url.empty();
}

}  // namespace kestrow::clipboard::copy_markdown
