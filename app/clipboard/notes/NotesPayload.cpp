// Markdown to the Notes payload: the note is read line by line into paragraphs (code fences,
// pipe tables, file images, checklist, bullet and numbered items, headings, quotations, body
// text), each paragraph's inline markup into spans, and the spans into attribute runs.
#include <algorithm>

#include "app/clipboard/NotesClipboardSchema.h"
#include "app/clipboard/notes/NotesClipboardBuilder.h"
#include "app/clipboard/notes/NotesWire.h"
#include "platform/base/CharClass.h"
#include "platform/base/Log.h"
#include "platform/base/Regex.h"
#include "platform/base/Unicode.h"
#include "platform/base/Uuid.h"
#include "platform/base/Whitespace.h"

namespace kestrow::clipboard::NotesClipboardBuilder {

namespace {

using Style = NotesClipboardSchema::StyleType;

// A single UTF-16 unit, so an image or table paragraph counts as one character in the plain text
// and in its run.
constexpr char16_t objectReplacement = u'\uFFFC';

const kf::Logger& payloadLog() {
  static const kf::Logger log("com.norv.Kestrow", "NotesClipboard");
  return log;
}

// Group 1 is the code between the backticks. It needs at least one character, so an empty pair of
// backticks stays in the text.
const kf::Regex& inlineCodeRegex() {
  static const kf::Regex pattern = compiledPattern(u"`([^`]+)`");
  return pattern;
}

// The lookbehind keeps image syntax, which has an exclamation mark before the bracket, from
// matching as a link. Group 1 is the label and group 2 the target, which may hold neither
// whitespace nor a closing parenthesis.
const kf::Regex& linkRegex() {
  static const kf::Regex pattern = compiledPattern(uR"((?<!\!)\[([^\]]+)\]\(([^)\s]+)\))");
  return pattern;
}

// One line of the note after its line marker is removed; inline markup is still in the text. No
// style means body text. An image or table paragraph holds just the replacement character as its
// text.
struct Paragraph {
  kf::Text text;
  std::optional<int64_t> style;
  std::optional<ImageAttachment> attachment;
  std::optional<bool> isChecked;
  std::optional<TableAttachment> table;
  int64_t indentLevel = 0;
};

int64_t raw(Style style) { return static_cast<int64_t>(style); }

// The length test keeps a lone pipe from counting as both the opening and the closing one.
bool isTableLine(kf::TextView line) {
  const kf::Text trimmedLine = kf::trimmed(line);
  return trimmedLine.size() >= 2 && trimmedLine.front() == u'|' && trimmedLine.back() == u'|';
}

// Returns one part more than there are separators, empty ones included: "|a||" at the pipe gives
// "", "a", "" and "". Empty text gives one empty part, so the result is never empty.
std::vector<kf::Text> splitAt(kf::TextView text, char16_t separator) {
  std::vector<kf::Text> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    if (at == kf::TextView::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// A dash is required somewhere, because empty cells pass the test below; without it a row of blank
// cells would be taken for a separator and lost. "|:--|--|" splits into "", ":--", "--" and "",
// and passes.
bool isSeparatorLine(kf::TextView line) {
  if (line.find(u'-') == kf::TextView::npos) return false;
  for (const kf::Text& part : splitAt(line, u'|')) {
    const kf::Text cell = kf::trimmed(part);
    if (!std::all_of(cell.begin(), cell.end(), [](char16_t c) { return c == u'-' || c == u':'; })) {
      return false;
    }
  }
  return true;
}

// A line's paragraph by its line-level marker.
Paragraph classified(kf::TextView line) {
  size_t spaces = 0;
  while (spaces < line.size() && line[spaces] == u' ') ++spaces;
  // Two leading spaces make one level and an odd one is ignored: five spaces give level 2.
  const auto indent = static_cast<int64_t>(spaces / 2);
  const kf::TextView rest = line.substr(spaces);
  const auto item = [indent](Style style, kf::TextView text) {
    return Paragraph{.text = kf::Text(text), .style = raw(style), .indentLevel = indent};
  };
  // The checkbox tests come before the plain bullet, since "- [x] " also begins with "- " and
  // would otherwise become a bullet with the brackets in its text.
  if (rest.starts_with(u"- [x] ")) {
    auto paragraph = item(Style::checkbox, rest.substr(6));
    paragraph.isChecked = true;
    return paragraph;
  }
  if (rest.starts_with(u"- [ ] ")) {
    auto paragraph = item(Style::checkbox, rest.substr(6));
    paragraph.isChecked = false;
    return paragraph;
  }
  if (rest.starts_with(u"- ")) return item(Style::bulletDotted, rest.substr(2));
  // The typed number is dropped; just the text after "1. " goes into the paragraph.
  if (auto numbered = numberedItemText(rest)) return item(Style::numbered, *numbered);
  const auto heading = [](Style style, kf::TextView text) {
    return Paragraph{.text = kf::Text(text), .style = raw(style)};
  };
  // These tests look at the whole line, not at what follows the indent, so an indented "# x" stays
  // body text. Each prefix ends in its space, so no two of them match the same line, and "#### x"
  // matches none.
  if (line.starts_with(u"### ")) return heading(Style::subheading, line.substr(4));
  if (line.starts_with(u"## ")) return heading(Style::heading, line.substr(3));
  if (line.starts_with(u"# ")) return heading(Style::heading, line.substr(2));
  if (line.starts_with(u"> ")) return heading(Style::bulletDotted, line.substr(2));
  // Body text keeps its leading spaces and gets indent level 0.
  return Paragraph{.text = kf::Text(line)};
}

// The table as monospaced rows: cells padded to their column's width, joined by two spaces.
void appendTableRows(const TableAttachment& table, std::vector<Paragraph>& paragraphs) {
  // The header becomes the first row, so it takes part in the width calculation and is printed
  // like the others.
  std::vector<std::vector<kf::Text>> rows{table.columns};
  rows.insert(rows.end(), table.dataRows.begin(), table.dataRows.end());
  std::vector<int64_t> widths(table.columns.size(), 0);
  for (const auto& row : rows) {
    for (size_t column = 0; column < row.size() && column < widths.size(); ++column) {
      widths[column] = std::max(widths[column], kf::charCount(row[column]));
    }
  }
  // This loop indexes widths by the row's own length, so no row may have more cells than the
  // header; parseTable resizes its rows to ensure it. With the header "A", "Name" and the row
  // "10", "x", the widths are 2 and 4, and the lines are "A   Name" and "10  x   ".
  for (const auto& row : rows) {
    kf::Text text;
    for (size_t column = 0; column < row.size(); ++column) {
      if (column > 0) text += u"  ";
      text += row[column];
      const int64_t padding = widths[column] - kf::charCount(row[column]);
      if (padding > 0) text.append(static_cast<size_t>(padding), u' ');
    }
    paragraphs.push_back(Paragraph{.text = std::move(text), .style = raw(Style::monospaced)});
  }
}

// A line holding file image references: the words around them stay a paragraph of their own
// (classified like any line), then one image paragraph per reference that embeds.
void appendImageLine(kf::TextView line, const std::vector<kf::RegexMatch>& references,
                     bool embedImages, const ImageFolders& folders,
                     std::vector<Paragraph>& paragraphs, std::vector<exporting::MediaDrop>& drops) {
  // Collects the line without its references. The position is the end of the last reference
  // handled, so the references must be in line order and must not overlap.
  kf::Text words;
  int64_t position = 0;
  for (const auto& reference : references) {
    kf::TextView piece = line.substr(static_cast<size_t>(position),
                                     static_cast<size_t>(reference.range.location - position));
    // Removing a reference between two spaces would leave both; the second is dropped, so "a
    // ![x](...) b" becomes "a b".
    if (!words.empty() && words.back() == u' ') {
      while (!piece.empty() && piece.front() == u' ') piece.remove_prefix(1);
    }
    words += piece;
    position = reference.range.end();
  }
  kf::TextView tail = line.substr(static_cast<size_t>(position));
  if (!words.empty() && words.back() == u' ') {
    while (!tail.empty() && tail.front() == u' ') tail.remove_prefix(1);
  }
  words += tail;
  // Classifying after the references are gone lets a list item keep its style. For a bullet that
  // holds just an image the words are "- ", whose text is empty, so no empty bullet is added.
  Paragraph wordsParagraph = classified(words);
  wordsParagraph.text = kf::trimmedEnd(wordsParagraph.text);
  if (!kf::trimmed(wordsParagraph.text).empty()) paragraphs.push_back(std::move(wordsParagraph));

  // With embedding off the references are already out of the words, and neither an image paragraph
  // nor a drop is recorded for them.
  if (!embedImages) return;
  for (const auto& reference : references) {
    const kf::TextView text = line.substr(static_cast<size_t>(reference.range.location),
                                          static_cast<size_t>(reference.range.length));
    ImageLoad load = loadImageAttachment(text, folders);
    if (load.attachment) {
      paragraphs.push_back(Paragraph{.text = kf::Text(1, objectReplacement),
                                     .attachment = std::move(load.attachment)});
    } else if (load.drop) {
      drops.push_back(std::move(*load.drop));
    }
  }
}

// A token of emphasisSegments. Marker runs keep their stars, so they can be turned back into text
// when a style is never closed.
struct Marker {
  kf::Text text;  // the characters of a text piece, or the stars of a marker run
  bool isMarker = false;
  bool toggleBold = false;
  bool toggleItalic = false;
};

// Bold is 1 and italic is 2, so text with both has 3.
int64_t flagsOf(bool bold, bool italic) { return (bold ? 1 : 0) + (italic ? 2 : 0); }

}  // namespace

// The parts before the first pipe and after the last one are not cells and are skipped: "| a | b
// |" gives "a" and "b", and "||" gives one empty cell.
std::vector<kf::Text> tableCells(kf::TextView line) {
  std::vector<kf::Text> parts = splitAt(kf::trimmed(line), u'|');
  std::vector<kf::Text> cells;
  for (size_t index = 1; index + 1 < parts.size(); ++index)
    cells.push_back(kf::trimmed(parts[index]));
  return cells;
}

// Walks whole graphemes, so a numeric character of several units is tested as one. For "12. Buy"
// the index stops at 2, the period and space are at 2 and 3, and "Buy" is returned.
std::optional<kf::Text> numberedItemText(kf::TextView text) {
  const auto characters = kf::graphemeRanges(text);
  size_t index = 0;
  while (index < characters.size() &&
         kf::isNumeric(text.substr(static_cast<size_t>(characters[index].location),
                                   static_cast<size_t>(characters[index].length)))) {
    ++index;
  }
  // Rejects text with no leading number or without room for both the period and the space. "1. "
  // passes and gives empty item text.
  if (index == 0 || index + 1 >= characters.size()) return std::nullopt;
  const auto at = [&](size_t i) {
    return text.substr(static_cast<size_t>(characters[i].location),
                       static_cast<size_t>(characters[i].length));
  };
  if (at(index) != u"." || at(index + 1) != u" ") return std::nullopt;
  return kf::Text(text.substr(static_cast<size_t>(characters[index + 1].end())));
}

// Moves the index past the table only on success. On nullopt it is untouched, so the caller can
// handle the same line as ordinary text.
std::optional<TableAttachment> parseTable(const std::vector<kf::Text>& lines, size_t& index) {
  size_t end = index;
  while (end < lines.size() && isTableLine(lines[end])) ++end;
  // One pipe line alone is no table; a header needs at least one more line after it.
  if (end - index < 2) return std::nullopt;
  // The fresh identifier later becomes the key of this table's encoded document in the payload.
  TableAttachment table{.identifier = kf::Uuid::random().string(),
                        .columns = tableCells(lines[index]),
                        .dataRows = {}};
  for (size_t line = index + 1; line < end; ++line) {
    if (isSeparatorLine(kf::trimmed(lines[line]))) continue;
    std::vector<kf::Text> row = tableCells(lines[line]);
    // Short rows are filled with empty cells and long ones cut to the header's width.
    // appendTableRows depends on this.
    row.resize(table.columns.size());
    table.dataRows.push_back(std::move(row));
  }
  index = end;
  return table;
}

// Works in three passes: split into text and star runs, take back toggles that are never closed,
// then emit styled segments. "a *b* **c" gives "a " plain, "b" italic and " **c" plain, since the
// bold marker has no partner.
std::vector<InlineSpan> emphasisSegments(kf::TextView text) {
  const auto characters = kf::graphemeRanges(text);
  const auto at = [&](size_t i) {
    return text.substr(static_cast<size_t>(characters[i].location),
                       static_cast<size_t>(characters[i].length));
  };
  std::vector<Marker> tokens;
  for (size_t index = 0; index < characters.size();) {
    if (at(index) != u"*") {
      if (tokens.empty() || tokens.back().isMarker) tokens.push_back({});
      tokens.back().text += at(index);
      ++index;
      continue;
    }
    size_t end = index;
    while (end < characters.size() && at(end) == u"*") ++end;
    // The ends of the text count as spaces. A star run with space on both sides, as in "2 * 3", is
    // plain text and joins the text token before it.
    const bool spaceBefore = index == 0 || at(index - 1) == u" ";
    const bool spaceAfter = end == characters.size() || at(end) == u" ";
    const kf::Text stars(end - index, u'*');
    if (spaceBefore && spaceAfter) {
      if (tokens.empty() || tokens.back().isMarker) tokens.push_back({});
      tokens.back().text += stars;
    } else {
      // One star toggles italic, two toggle bold, and three or more toggle both.
      const size_t count = end - index;
      tokens.push_back(
          {.text = stars, .isMarker = true, .toggleBold = count >= 2, .toggleItalic = count != 2});
    }
    index = end;
  }

  // A marker that opened a style never closed is given back as text.
  bool bold = false;
  bool italic = false;
  // Holds the marker that opened the style now on, and is emptied when the style closes. Whatever
  // remains after the loop was never closed.
  std::optional<size_t> openedBold;
  std::optional<size_t> openedItalic;
  for (size_t index = 0; index < tokens.size(); ++index) {
    const Marker& token = tokens[index];
    if (!token.isMarker) continue;
    if (token.toggleBold) {
      bold = !bold;
      openedBold = bold ? std::optional<size_t>(index) : std::nullopt;
    }
    if (token.toggleItalic) {
      italic = !italic;
      openedItalic = italic ? std::optional<size_t>(index) : std::nullopt;
    }
  }
  // Just the unclosed style is cancelled, so a "***" marker can lose its bold and still toggle
  // italic.
  if (openedBold) tokens[*openedBold].toggleBold = false;
  if (openedItalic) tokens[*openedItalic].toggleItalic = false;

  std::vector<InlineSpan> segments;
  kf::Text current;
  bold = false;
  italic = false;
  // Uses the flags in force at the time of the call, so it must run before a toggle changes them.
  // Empty text makes no segment.
  const auto emit = [&] {
    if (current.empty()) return;
    segments.push_back({.text = std::move(current), .flags = flagsOf(bold, italic), .link = {}});
    current.clear();
  };
  for (const Marker& token : tokens) {
    if (!token.isMarker) {
      current += token.text;
      continue;
    }
    if (!token.toggleBold && !token.toggleItalic) {
      current += token.text;
      continue;
    }
    emit();
    if (token.toggleBold) bold = !bold;
    if (token.toggleItalic) italic = !italic;
    // Stars whose toggle was cancelled go back into the text. In "***a*" the bold is never closed,
    // so the first marker uses one star for italic and returns two, giving "**a" in italic.
    const size_t used = (token.toggleBold ? 2 : 0) + (token.toggleItalic ? 1 : 0);
    const bool gaveBack = (token.text.size() >= 3) && used < 3;
    if (gaveBack) current.append(token.text.size() - used, u'*');
  }
  emit();
  return segments;
}

// Backticks are removed first, so positions below refer to the plain text and not to the argument.
// Emphasis is resolved separately in each stretch between links, so a style does not carry over a
// link. Empty text gives no spans.
std::vector<InlineSpan> inlineSpans(kf::TextView text) {
  const kf::Text plain = inlineCodeRegex().replaceAll(text, u"$1");
  std::vector<InlineSpan> spans;
  const auto stretch = [&](int64_t from, int64_t to) {
    if (to <= from) return;
    for (auto& segment : emphasisSegments(kf::TextView(plain).substr(
             static_cast<size_t>(from), static_cast<size_t>(to - from)))) {
      spans.push_back(std::move(segment));
    }
  };
  int64_t position = 0;
  for (const auto& link : linkRegex().allMatches(plain)) {
    stretch(position, link.range.location);
    const kf::Range label = link.group(1);
    const kf::Range target = link.group(2);
    // The label is taken as it stands with no style flags; stars in it stay visible.
    spans.push_back(
        {.text =
             plain.substr(static_cast<size_t>(label.location), static_cast<size_t>(label.length)),
         .flags = 0,
         .link = kf::toUtf8(kf::TextView(plain).substr(static_cast<size_t>(target.location),
                                                       static_cast<size_t>(target.length)))});
    position = link.range.end();
  }
  stretch(position, static_cast<int64_t>(plain.size()));
  return spans;
}

// Keeps one rule that the encoding depends on: the run lengths, in UTF-16 units, add up to the
// size of the plain text. Title "Hi" with the note "a *b*" gives "Hi", two newlines and "a b", 7
// units, in runs of 3, 1, 2 and 1.
BuiltRuns buildRuns(kf::TextView title, kf::TextView markdown, bool embedImages, bool nativeTables,
                    const ImageFolders& folders) {
  BuiltRuns built;
  std::vector<Paragraph> paragraphs;
  paragraphs.push_back(Paragraph{.text = kf::Text(title), .style = raw(Style::title)});
  // An empty paragraph between the title and the note.
  paragraphs.push_back(Paragraph{});

  const std::vector<kf::Text> lines = splitAt(markdown, u'\n');
  size_t index = 0;
  while (index < lines.size()) {
    const kf::Text& line = lines[index];
    // The opening fence line is dropped along with anything written after the backticks. Without a
    // closing fence the block runs to the end of the note.
    if (line.starts_with(u"```")) {
      ++index;
      while (index < lines.size() && !lines[index].starts_with(u"```")) {
        paragraphs.push_back(Paragraph{.text = lines[index], .style = raw(Style::monospaced)});
        ++index;
      }
      ++index;  // the closing fence
      continue;
    }
    // Tables are tried before images, so a reference inside a table stays as cell text. parseTable
    // has already moved the index, hence no increment before the continue.
    if (isTableLine(line)) {
      if (auto table = parseTable(lines, index)) {
        if (nativeTables) {
          paragraphs.push_back(
              Paragraph{.text = kf::Text(1, objectReplacement), .table = std::move(table)});
        } else {
          appendTableRows(*table, paragraphs);
        }
        continue;
      }
    }
    const auto references = imageReferenceRegex().allMatches(line);
    if (!references.empty()) {
      appendImageLine(line, references, embedImages, folders, paragraphs, built.mediaDrops);
      ++index;
      continue;
    }
    paragraphs.push_back(classified(line));
    ++index;
  }
  // Removes blank paragraphs at the end, including the one after the title when the note is empty.
  // With an empty title as well, nothing remains and the result has no runs.
  while (!paragraphs.empty() && paragraphs.back().text.empty() && !paragraphs.back().attachment &&
         !paragraphs.back().table) {
    paragraphs.pop_back();
  }

  for (size_t p = 0; p < paragraphs.size(); ++p) {
    const Paragraph& paragraph = paragraphs[p];
    const bool last = p + 1 == paragraphs.size();
    std::vector<InlineSpan> spans;
    // Code and table rows skip inline parsing, so their stars, backticks and brackets stay as
    // written.
    if (paragraph.style == raw(Style::monospaced)) {
      if (!paragraph.text.empty())
        spans.push_back({.text = paragraph.text, .flags = 0, .link = {}});
    } else {
      spans = inlineSpans(paragraph.text);
    }
    if (p > 0) built.plainText += u'\n';
    bool attached = false;
    for (size_t s = 0; s < spans.size(); ++s) {
      built.plainText += spans[s].text;
      // The newline that ends a paragraph is counted in its last span, though it is appended to
      // the text when the next paragraph starts. The last paragraph has none.
      const auto length =
          static_cast<int64_t>(spans[s].text.size()) + (s + 1 == spans.size() && !last ? 1 : 0);
      if (length == 0) continue;
      Run run{.length = length,
              .styleType = paragraph.style,
              .isChecked = paragraph.isChecked,
              .formatFlags = spans[s].flags,
              .indentLevel = paragraph.indentLevel,
              .link = spans[s].link};
      // Only the first run carries the attachment, so it is not repeated if a paragraph splits
      // into several runs.
      if (!attached) {
        run.attachment = paragraph.attachment;
        run.tableAttachment = paragraph.table;
        attached = true;
      }
      built.runs.push_back(std::move(run));
    }
    // An empty paragraph has no span to count its newline, so it gets a run of length 1; without
    // it later runs would be shifted by one.
    if (spans.empty() && !last) {
      built.runs.push_back(Run{.length = 1,
                               .styleType = paragraph.style,
                               .isChecked = paragraph.isChecked,
                               .indentLevel = paragraph.indentLevel});
    }
  }
  return built;
}

// Images are embedded only when native tables are on as well. The document refers to images and
// tables by identifier, and their bytes go into the two maps under the same identifiers.
NotesClipboardPayload buildNotesPayload(kf::TextView title, kf::TextView markdown,
                                        bool includeImages, bool nativeTables,
                                        const ImageFolders& folders) {
  BuiltRuns built =
      buildRuns(title, markdown, includeImages && nativeTables, nativeTables, folders);
  NotesClipboardPayload payload;
  payload.protoData = encodeNoteDocument(built.plainText, built.runs);
  for (const Run& run : built.runs) {
    if (run.attachment) payload.attachments[run.attachment->identifier] = run.attachment->data;
    if (run.tableAttachment) {
      payload.tableMergeableData[run.tableAttachment->identifier] =
          encodeTableDocument(run.tableAttachment->columns, run.tableAttachment->dataRows);
    }
  }
  int64_t imageBytes = 0;
  for (const auto& [identifier, bytes] : payload.attachments) {
    imageBytes += static_cast<int64_t>(bytes.size());
  }
  // Logs only; the payload is still returned in full.
  if (imageBytes > largePayloadBytes) {
    payloadLog().error(
        "Notes clipboard payload is large: {} bytes ({} MB) across {} attachments. Notes may "
        "drop some images on paste.",
        imageBytes, imageBytes / 1048576, static_cast<int64_t>(payload.attachments.size()));
  }
  // Moved out last, because the encoding and the loops above read the built runs and text.
  payload.plainText = std::move(built.plainText);
  payload.mediaDrops = std::move(built.mediaDrops);
  return payload;
}

}  // namespace kestrow::clipboard::NotesClipboardBuilder
