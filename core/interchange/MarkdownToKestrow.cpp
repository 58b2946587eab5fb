/*
 * Converts Markdown in one forward pass: `convert` splits the text into line views,
 * `Converter::run` offers the current line to a fixed sequence of steps, and the first step that
 * recognises its construct emits output lines and returns the index to continue from. The small
 * parse functions ahead of the class look at a single line and keep no state; the steps group
 * neighbouring lines into blocks. The order of the steps settles lines that fit several
 * constructs. The one parsing state carried between lines is the open fence, which suspends the
 * other tests until it closes or the text ends.
 */
#include "core/interchange/MarkdownToKestrow.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/markup/ItemType.h"
#include "platform/base/CharClass.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::interchange::MarkdownToKestrow {

using markup::ItemType;
using markup::TableFormat;

Prefixes Prefixes::from(const markup::PrefixMapping& mapping) {
  return {.heading = mapping.prefixForType(ItemType::heading),
          .task = mapping.prefixForType(ItemType::task),
          .completion = mapping.prefixForType(ItemType::completion),
          .highlight = mapping.prefixForType(ItemType::highlight),
          .quotation = mapping.prefixForType(ItemType::quotation),
          .bullet = mapping.prefixForType(ItemType::bullet),
          .numbered = mapping.prefixForType(ItemType::numbered),
          .code = mapping.prefixForType(ItemType::code),
          .image = mapping.prefixForType(ItemType::media),
          .table = mapping.prefixForType(ItemType::table),
          .horizontalRule = mapping.prefixForType(ItemType::horizontalRule)};
}

namespace {

// The line tests. "Whitespace" is spaces and tabs unless a test says Unicode whitespace.

struct Indented {
  kf::TextView rest;
  int64_t indentation = 0;  // characters removed; a tab counts 1
};

// On a line of spaces and tabs alone the search finds nothing; clamping to the line's size then
// gives an empty `rest` and the full length as indentation.
Indented trimLeadingIndent(kf::TextView line) {
  const size_t start = std::min(line.find_first_not_of(u" \t"), line.size());
  return {line.substr(start), int64_t(start)};
}

struct ListIndent {
  kf::TextView rest;
  int64_t level = 0;
};

// A space counts 1 and a tab 4; two per nesting level.
ListIndent measureIndent(kf::TextView line) {
  int64_t width = 0;
  size_t i = 0;
  for (; i < line.size() && (line[i] == u' ' || line[i] == u'\t'); ++i) {
    width += line[i] == u'\t' ? 4 : 1;
  }
  // The division rounds down: three spaces give level 1, a tab gives 2, a tab and one space (width
  // 5) still give 2.
  return {line.substr(i), width / 2};
}

// Empty text counts as whitespace, which `isClosingFence` relies on when nothing follows the marks
// and `isBlank` relies on for an empty line.
bool isUnicodeWhitespace(kf::TextView text) {
  const std::u32string scalars = kf::scalars(text);
  return std::all_of(scalars.begin(), scalars.end(), kf::isWhitespaceOrNewline);
}

bool isBlank(kf::TextView line) { return isUnicodeWhitespace(line); }

// Zero when the text is empty or starts with another unit. Comparing the result with the text's
// size asks whether the text is made of `unit` alone.
size_t runLength(kf::TextView text, char16_t unit) {
  return std::min(text.find_first_not_of(unit), text.size());
}

struct Fence {
  char16_t character = u'`';
  size_t length = 0;
};

struct OpeningFence {
  Fence fence;
  kf::Text info;
};

// The marks may be indented by up to three characters. The whole run is counted because the
// closing fence is measured against it: "~~~~ swift" gives length 4 and info "swift".
std::optional<OpeningFence> parseOpeningFence(kf::TextView line) {
  const Indented indented = trimLeadingIndent(line);
  if (indented.indentation > 3) return std::nullopt;
  const kf::TextView rest = indented.rest;
  if (!rest.starts_with(u"```") && !rest.starts_with(u"~~~")) return std::nullopt;
  const size_t length = runLength(rest, rest[0]);
  return OpeningFence{{rest[0], length}, kf::trimmed(rest.substr(length))};
}

bool isClosingFence(kf::TextView line, const Fence& fence) {
  const Indented indented = trimLeadingIndent(line);
  if (indented.indentation >= 4) return false;
  const size_t length = runLength(indented.rest, fence.character);
  // A closing fence needs the same character, at least the opening length and nothing but
  // whitespace after it. Inside a fence of four backticks, a line of three is content, and so is
  // "```` js".
  return length > 0 && length >= fence.length && isUnicodeWhitespace(indented.rest.substr(length));
}

bool isSetextUnderline(kf::TextView line) {
  const kf::TextView trimmed = kf::trimmedView(line);
  if (trimmed.size() < 3) return false;
  // The line has to be one unbroken run of a single mark, so "===" passes while "==-" and "- - -"
  // fail.
  return runLength(trimmed, u'=') == trimmed.size() || runLength(trimmed, u'-') == trimmed.size();
}

kf::Text withoutTrailingHashes(kf::Text text) {
  while (!text.empty() && text.back() == u'#') text.pop_back();
  return text;
}

std::optional<kf::Text> parseATXHeading(kf::TextView line) {
  const Indented indented = trimLeadingIndent(line);
  if (indented.indentation >= 4 || !indented.rest.starts_with(u'#')) return std::nullopt;
  const size_t hashes = runLength(indented.rest, u'#');
  // The level only has to be 1 to 6 and is then forgotten: every heading is written with the same
  // prefix.
  if (hashes > 6) return std::nullopt;
  const kf::TextView rest = indented.rest.substr(hashes);
  // The space keeps "#tag" from becoming a heading. A bare "##" is accepted and gives an empty
  // one.
  if (!rest.empty() && rest[0] != u' ') return std::nullopt;
  // The inner trim exposes the closing hashes and the outer one drops the space they leave behind:
  // " Title ##" becomes "Title ##", then "Title ", then "Title".
  return kf::trimmed(withoutTrailingHashes(kf::trimmed(rest)));
}

bool isThematicBreak(kf::TextView line) {
  if (kf::trimmedView(line).size() < 3) return false;
  kf::Text marks;
  // Collecting the marks without the whitespace between them lets "* * *" count like "***". The
  // size test that follows also guards the reads of `marks[0]`.
  for (const char32_t scalar : kf::scalars(line)) {
    if (!kf::isWhitespace(scalar)) kf::appendScalar(marks, scalar);
  }
  if (marks.size() < 3 || (marks[0] != u'-' && marks[0] != u'*' && marks[0] != u'_')) return false;
  return runLength(marks, marks[0]) == marks.size();
}

std::optional<kf::TextView> parseImageLine(kf::TextView line) {
  const kf::TextView trimmed = kf::trimmedView(line);
  if (!trimmed.starts_with(u"![") || !trimmed.ends_with(u')')) return std::nullopt;
  const size_t middle = trimmed.find(u"](");
  if (middle == kf::TextView::npos) return std::nullopt;
  const size_t urlStart = middle + 2;
  const size_t urlEnd = trimmed.size() - 1;
  // Rejects an empty address such as "![a]()". For "![alt](a.png)" `middle` is 5, so the five
  // units from 7 up to 12 are returned; the alt text is not kept.
  if (urlStart >= urlEnd) return std::nullopt;
  return trimmed.substr(urlStart, urlEnd - urlStart);
}

// The text is a view into the source line. `isDone` has meaning only for items from
// `parseTaskItem`; the other list parsers leave it false.
struct ListItem {
  int64_t level = 0;
  kf::TextView text;
  bool isDone = false;
};

std::optional<ListItem> parseTaskItem(kf::TextView line) {
  struct Marker {
    kf::TextView text;
    bool isDone;
  };
  // Each marker ends in a space, so "- [x]" with nothing after the bracket matches none of them
  // and is read as a bullet with the text "[x]".
  static constexpr std::array<Marker, 9> markers{{{u"- [x] ", true},
                                                  {u"- [X] ", true},
                                                  {u"* [x] ", true},
                                                  {u"* [X] ", true},
                                                  {u"- [ ] ", false},
                                                  {u"* [ ] ", false},
                                                  {u"+ [x] ", true},
                                                  {u"+ [X] ", true},
                                                  {u"+ [ ] ", false}}};
  const ListIndent indent = measureIndent(line);
  for (const Marker& marker : markers) {
    if (indent.rest.starts_with(marker.text)) {
      return ListItem{indent.level, indent.rest.substr(marker.text.size()), marker.isDone};
    }
  }
  return std::nullopt;
}

std::optional<ListItem> parseBulletItem(kf::TextView line) {
  const ListIndent indent = measureIndent(line);
  const kf::TextView rest = indent.rest;
  if (!rest.starts_with(u"- ") && !rest.starts_with(u"* ") && !rest.starts_with(u"+ ")) {
    return std::nullopt;
  }
  const kf::TextView text = rest.substr(2);
  // Refuses checkbox items here too, so that this test gives the right answer without relying on
  // `parseTaskItem` having run first.
  if (text.starts_with(u"[ ] ") || text.starts_with(u"[x] ") || text.starts_with(u"[X] ")) {
    return std::nullopt;
  }
  return ListItem{indent.level, text};
}

std::optional<ListItem> parseNumberedItem(kf::TextView line) {
  const ListIndent indent = measureIndent(line);
  const size_t dot = indent.rest.find(u'.');
  // A leading dot must be refused here, since the all-numeric test below would accept the empty
  // text before it.
  if (dot == 0 || dot == kf::TextView::npos) return std::nullopt;
  const std::u32string number = kf::scalars(indent.rest.substr(0, dot));
  if (!std::all_of(number.begin(), number.end(), kf::isNumericScalar)) return std::nullopt;
  const kf::TextView after = indent.rest.substr(dot + 1);
  // The space separates "12. Buy milk" from text such as "3.5 kg". The number itself is not
  // returned, only the text after the space.
  if (!after.starts_with(u' ')) return std::nullopt;
  return ListItem{indent.level, after.substr(1)};
}

bool isTableRow(kf::TextView line) {
  const kf::TextView trimmed = kf::trimmedView(line);
  // The minimum of two units stops a lone "|" from serving as both the opening and the closing
  // bar.
  return trimmed.size() >= 2 && trimmed.front() == u'|' && trimmed.back() == u'|';
}

bool isSeparatorCell(kf::TextView cell) {
  const kf::TextView trimmed = kf::trimmedView(cell);
  return !trimmed.empty() && trimmed.find_first_not_of(u"-: ") == kf::TextView::npos;
}

// Only called on table rows, which are at least two units long.
bool isSeparatorRow(kf::TextView line) {
  // Cuts off the outer bars and tests the cells between the inner ones: "|---|:-:|" leaves "---"
  // and ":-:", both separators. "||" leaves one empty cell, which is not a separator, so it stays
  // an ordinary row.
  const kf::TextView trimmed = kf::trimmedView(line);
  const kf::TextView inner = trimmed.substr(1, trimmed.size() - 2);
  size_t start = 0;
  while (true) {
    const size_t bar = inner.find(u'|', start);
    if (!isSeparatorCell(
            inner.substr(start, bar == kf::TextView::npos ? kf::TextView::npos : bar - start))) {
      return false;
    }
    if (bar == kf::TextView::npos) return true;
    start = bar + 1;
  }
}

enum class BlockquoteStyle { highlight, plain };

struct QuoteLine {
  BlockquoteStyle style = BlockquoteStyle::plain;
  kf::TextView text;
};

// For "> > **Note**" the loop removes the second marker, the single space after it goes next, and
// the bold pair around the rest makes it a highlight with the text "Note". Further leading spaces
// stay in the text.
std::optional<QuoteLine> parseBlockquoteLine(kf::TextView line) {
  kf::TextView text = trimLeadingIndent(line).rest;
  if (!text.starts_with(u'>')) return std::nullopt;
  text.remove_prefix(1);
  // Nested quotes are flattened.
  while (true) {
    if (text.starts_with(u'>')) {
      text.remove_prefix(1);
    } else if (text.starts_with(u" >")) {
      text.remove_prefix(2);
    } else {
      break;
    }
  }
  if (text.starts_with(u' ')) text.remove_prefix(1);
  // Five units means at least one between the asterisks, so "****" stays plain.
  if (text.size() >= 5 && text.starts_with(u"**") && text.ends_with(u"**")) {
    return QuoteLine{BlockquoteStyle::highlight, text.substr(2, text.size() - 4)};
  }
  return QuoteLine{BlockquoteStyle::plain, text};
}

bool startsIndentedCode(kf::TextView line) {
  return line.starts_with(u"    ") || line.starts_with(u'\t');
}

// Removes one level only; deeper indentation belongs to the code, so two tabs leave one.
kf::TextView withoutCodeIndent(kf::TextView line) {
  if (line.starts_with(u"    ")) return line.substr(4);
  if (line.starts_with(u'\t')) return line.substr(1);
  return {};  // a blank line without the indentation
}

// There is always at least one line, and text ending in "\n" gives a last empty one, which lets
// the final join restore that newline. The views point into `text`, which must outlive them.
std::vector<kf::TextView> splitLines(kf::TextView text) {
  std::vector<kf::TextView> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(u'\n', start);
    if (end == kf::TextView::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Meant for a single run, hence the `&&` on `run`: `output_` is not cleared, so a second run would
// append to the first result.
class Converter {
 public:
  Converter(std::vector<kf::TextView> lines, Prefixes prefixes, TableFormat tableFormat)
      : lines_(std::move(lines)), prefixes_(std::move(prefixes)), tableFormat_(tableFormat) {}

  kf::Text run() &&;

 private:
  // Each step returns the index of the next line to read, or nothing when its construct does
  // not start at line `i`.
  std::optional<size_t> setextHeading(size_t i);
  std::optional<size_t> singleLine(size_t i);
  std::optional<size_t> table(size_t i);
  std::optional<size_t> blockquote(size_t i);
  std::optional<size_t> indentedCode(size_t i);
  void emitFencedBlock();

  void emit(kf::Text line) { output_.push_back(std::move(line)); }
  // A doubled prefix opens a block and also closes it; a single one marks a one-line item.
  static kf::Text doubled(const kf::Text& prefix) { return prefix + prefix; }
  // Two spaces per level, the counterpart of `measureIndent`: an item indented by one tab is level
  // 2 and comes out behind four spaces.
  static kf::Text indent(int64_t level) { return kf::Text(size_t(level) * 2, u' '); }

  std::vector<kf::TextView> lines_;
  Prefixes prefixes_;
  TableFormat tableFormat_;
  std::vector<kf::Text> output_;
  // The open fenced block, with the lines read inside it so far.
  std::optional<OpeningFence> openFence_;
  std::vector<kf::TextView> fencedLines_;
};

// Requires an open fence. The info text goes on the opening line, the gathered lines follow
// untouched, and both members are reset so that the next fence starts empty.
void Converter::emitFencedBlock() {
  emit(doubled(prefixes_.code) + openFence_->info);
  for (const kf::TextView line : fencedLines_) emit(kf::Text(line));
  emit(doubled(prefixes_.code));
  openFence_.reset();
  fencedLines_.clear();
}

// Looks one line ahead and consumes both lines, so it has to run before the rule test: in "Intro",
// "---" the dashes belong to the heading. After an empty line they get their own turn and become a
// rule.
std::optional<size_t> Converter::setextHeading(size_t i) {
  if (lines_[i].empty() || i + 1 >= lines_.size() || !isSetextUnderline(lines_[i + 1])) {
    return std::nullopt;
  }
  emit(prefixes_.heading + u" " + kf::Text(lines_[i]));
  return i + 2;
}

// Headings, rules, images and list items: one line in, one line out.
std::optional<size_t> Converter::singleLine(size_t i) {
  // The order of the tests matters: "* * *" also starts like a bullet, so the rule test has to
  // come before the list tests.
  const kf::TextView line = lines_[i];
  if (const auto heading = parseATXHeading(line)) {
    emit(prefixes_.heading + u" " + *heading);
  } else if (isThematicBreak(line)) {
    emit(prefixes_.horizontalRule);
  } else if (const auto url = parseImageLine(line)) {
    emit(prefixes_.image + u" " + kf::Text(*url));
  } else if (const auto task = parseTaskItem(line)) {
    const kf::Text& prefix = task->isDone ? prefixes_.completion : prefixes_.task;
    emit(indent(task->level) + prefix + u" " + kf::Text(task->text));
  } else if (const auto bullet = parseBulletItem(line)) {
    emit(indent(bullet->level) + prefixes_.bullet + u" " + kf::Text(bullet->text));
  } else if (const auto numbered = parseNumberedItem(line)) {
    emit(indent(numbered->level) + prefixes_.numbered + u" " + kf::Text(numbered->text));
  } else {
    return std::nullopt;
  }
  return i + 1;
}

// Adjacent rows form one block. Separator rows are consumed but not written: a header, "|---|---|"
// and one data row give two rows between the delimiters. Cells are split as Markdown and written
// in `tableFormat_`.
std::optional<size_t> Converter::table(size_t i) {
  if (!isTableRow(lines_[i])) return std::nullopt;
  markup::TableRows rows;
  size_t next = i;
  for (; next < lines_.size() && isTableRow(lines_[next]); ++next) {
    if (!isSeparatorRow(lines_[next])) {
      rows.push_back(markup::splitCells(lines_[next], TableFormat::markdown));
    }
  }
  // With separator rows alone nothing is emitted, yet the lines count as read; returning nothing
  // would let them through as plain text.
  if (rows.empty()) return next;
  const auto hint = markup::hintKeyword(tableFormat_);
  emit(doubled(prefixes_.table) + (hint ? kf::Text(*hint) : kf::Text()));
  for (const markup::TableRow& row : rows) emit(markup::serializeRow(row, tableFormat_));
  emit(doubled(prefixes_.table));
  return next;
}

std::optional<size_t> Converter::blockquote(size_t i) {
  std::vector<QuoteLine> group;
  size_t next = i;
  for (; next < lines_.size(); ++next) {
    const auto quote = parseBlockquoteLine(lines_[next]);
    if (!quote) break;
    group.push_back(*quote);
  }
  if (group.empty()) return std::nullopt;
  // The first line's style decides for the whole group.
  const kf::Text& prefix =
      group.front().style == BlockquoteStyle::highlight ? prefixes_.highlight : prefixes_.quotation;
  // A single quoted line becomes an item with its text behind the prefix; two or more become a
  // block whose lines carry no prefix of their own.
  if (group.size() == 1) {
    emit(prefix + u" " + kf::Text(group.front().text));
    return next;
  }
  emit(doubled(prefix));
  for (const QuoteLine& quote : group) emit(kf::Text(quote.text));
  emit(doubled(prefix));
  return next;
}

// The first line must hold code, while blank lines may follow inside the block. List items are
// recognised earlier, so "    - x" arrives as a nested bullet and not here.
std::optional<size_t> Converter::indentedCode(size_t i) {
  if (!startsIndentedCode(lines_[i]) || isBlank(lines_[i])) return std::nullopt;
  std::vector<kf::TextView> gathered;
  size_t next = i;
  for (; next < lines_.size() && (startsIndentedCode(lines_[next]) || isBlank(lines_[next]));
       ++next) {
    // Lines left empty at the end are dropped from the block but remain counted in `next`: "
    // a", "", "    b", "" writes three lines of code and moves on by four.
    gathered.push_back(withoutCodeIndent(lines_[next]));
  }
  while (!gathered.empty() && gathered.back().empty()) gathered.pop_back();
  if (gathered.empty()) return next;
  emit(doubled(prefixes_.code));
  for (const kf::TextView line : gathered) emit(kf::Text(line));
  emit(doubled(prefixes_.code));
  return next;
}

kf::Text Converter::run() && {
  size_t i = 0;
  while (i < lines_.size()) {
    const kf::TextView line = lines_[i];
    // Inside a fence only the closing test applies, so "# x" in a code block stays as it is.
    if (openFence_) {
      if (isClosingFence(line, openFence_->fence)) {
        emitFencedBlock();
      } else {
        fencedLines_.push_back(line);
      }
      ++i;
      continue;
    }
    // Tested before the setext heading, which would otherwise take a fence line followed by "---"
    // as its title.
    if (auto fence = parseOpeningFence(line)) {
      openFence_ = std::move(fence);
      ++i;
      continue;
    }
    // A step emits only when it matches, so trying the next one after a failure leaves no partial
    // output. Every match returns an index beyond `i`, which keeps the loop advancing.
    std::optional<size_t> next = setextHeading(i);
    if (!next) next = singleLine(i);
    if (!next) next = table(i);
    if (!next) next = blockquote(i);
    if (!next) next = indentedCode(i);
    if (!next) {
      // Whitespace-only lines are written as empty ones; other unmatched lines are copied whole.
      emit(isBlank(line) ? kf::Text() : kf::Text(line));
      next = i + 1;
    }
    i = *next;
  }
  // A fence that never closed still ends its block.
  if (openFence_) emitFencedBlock();

  kf::Text result;
  for (size_t index = 0; index < output_.size(); ++index) {
    // The newline goes between lines, not after the last, so empty input gives empty output.
    if (index > 0) result.push_back(u'\n');
    result += output_[index];
  }
  return result;
}

}  // namespace

// The converter holds views into `markdown`; it is a temporary used up within this expression, and
// the result owns its text.
kf::Text convert(kf::TextView markdown, const markup::PrefixMapping& prefixMapping,
                 TableFormat defaultTableFormat) {
  return Converter(splitLines(markdown), Prefixes::from(prefixMapping), defaultTableFormat).run();
}

}  // namespace kestrow::interchange::MarkdownToKestrow
