/*
 * Cuts UTF-16 text into lines and paragraphs, joins lines again and counts line feeds. The split
 * functions share one loop and differ only in which LF they accept, while the range functions rest
 * on lineStart and lineEnd, which know all the terminators and keep CR-LF together. Offsets are in
 * UTF-16 units, and a range's end lies past the line's terminator.
 */
#include "platform/base/Lines.h"

#include <algorithm>

namespace kf {
namespace {

constexpr char16_t cr = u'\r';
constexpr char16_t lf = u'\n';

// `splitsAt` is asked only about LF units and may refuse one, which then stays inside its line.
template <typename SplitsAt>
std::vector<TextView> splitAt(TextView text, SplitsAt splitsAt) {
  std::vector<TextView> lines;
  // Counting first is cheap (a vectorized scan) and spares the regrowth of a long note's list.
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), lf)) + 1);
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == lf && splitsAt(i)) {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // After a trailing LF `start` equals the size, so this adds the final empty line; for "" it adds
  // the only one.
  lines.push_back(text.substr(start));
  return lines;
}

template <typename Line>
Text join(const std::vector<Line>& lines) {
  Text out;
  // One separator between neighbours; the empty list is handled apart because size() - 1 would
  // wrap.
  size_t size = lines.empty() ? 0 : lines.size() - 1;
  for (const auto& line : lines) size += line.size();
  out.reserve(size);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back(lf);
    out.append(lines[i]);
  }
  return out;
}

// Start of the line that holds `offset`. The LF of a CR-LF belongs to the line the CR ends.
int64_t lineStart(TextView text, int64_t offset) {
  int64_t i = offset;
  // In "a\r\nb" offset 2 is the LF: stepping back to the CR lets the scan reach 0. Otherwise the
  // CR would stop it at once and the LF would look like a line of its own. An offset at the end of
  // the text is valid and reads no unit there.
  if (i > 0 && i < static_cast<int64_t>(text.size()) && text[i] == lf && text[i - 1] == cr) --i;
  while (i > 0 && !isLineTerminator(text[i - 1])) --i;
  return i;
}

// End of the line that holds `offset`, past its terminator.
int64_t lineEnd(TextView text, int64_t offset) {
  const auto size = static_cast<int64_t>(text.size());
  int64_t i = offset;
  while (i < size && !isLineTerminator(text[i])) ++i;
  if (i == size) return size;
  if (text[i] == cr && i + 1 < size && text[i + 1] == lf) return i + 2;
  return i + 1;
}

}  // namespace

std::vector<TextView> splitLinesLf(TextView text) {
  return splitAt(text, [](size_t) { return true; });
}

std::vector<TextView> splitLinesLfChars(TextView text) {
  return splitAt(text, [text](size_t i) { return i == 0 || text[i - 1] != cr; });
}

Text joinLines(const std::vector<Text>& lines) { return join(lines); }

Text joinLines(const std::vector<TextView>& lines) { return join(lines); }

bool isLineTerminator(char16_t unit) {
  return unit == lf || unit == cr || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

Range lineRange(TextView text, Range range) {
  const auto size = static_cast<int64_t>(text.size());
  const int64_t location = std::clamp<int64_t>(range.location, 0, size);
  // Relies on the clamped location, which keeps the upper bound from going negative.
  const int64_t length = std::clamp<int64_t>(range.length, 0, size - location);
  const int64_t start = lineStart(text, location);
  // Looking at the last unit rather than the end keeps the next line out: in "ab\ncd" the range
  // {0, 3} ends on the LF and gives {0, 3}, not the whole text.
  const int64_t end = lineEnd(text, length > 0 ? location + length - 1 : location);
  return Range{.location = start, .length = end - start};
}

std::vector<Range> paragraphRanges(TextView text) {
  std::vector<Range> paragraphs;
  const auto size = static_cast<int64_t>(text.size());
  int64_t offset = 0;
  // Runs once even for "", giving its one empty paragraph. Later passes always advance, since
  // lineEnd goes past at least one unit while `offset` is below the size.
  do {
    const int64_t end = lineEnd(text, offset);
    paragraphs.push_back(Range{.location = offset, .length = end - offset});
    offset = end;
  } while (offset < size);
  // "a\n" gives {0, 2} and then {2, 0}.
  if (size > 0 && isLineTerminator(text[size - 1])) {
    paragraphs.push_back(Range{.location = size, .length = 0});
  }
  return paragraphs;
}

int64_t countLf(TextView text, int64_t upTo) {
  // A negative `upTo` counts nothing; in "a\nb\nc" an `upTo` of 4 gives 2.
  const auto end = static_cast<size_t>(std::clamp<int64_t>(upTo, 0, text.size()));
  return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), lf);
}

}  // namespace kf
