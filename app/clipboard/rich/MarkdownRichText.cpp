/*
 * Builds styled text from Markdown in one pass over its lines, with or without embedded pictures.
 * A line outside code is first split at the picture references that load, if a source is given;
 * whole lines and text pieces then go through the same ordered prefix rules, which append runs to
 * the result. Breaks are written before a line rather than after it, so the loop tracks whether
 * the next line still needs one. Attachments and paragraph ranges refer to positions in the
 * growing result, so text must be appended in order.
 */
#include "app/clipboard/rich/MarkdownRichText.h"

#include <vector>

#include "app/clipboard/rich/CopyMarkdownLines.h"
#include "platform/base/Lines.h"
#include "platform/base/Regex.h"
#include "platform/base/Whitespace.h"

namespace kestrow::clipboard {

namespace {

using Fonts = MarkdownRichTextFonts;

void appendText(RichText& out, kf::TextView text, const RichTextFont& font) {
  out.append(text, RichTextRun{.font = font});
}

// The unattributed break between output lines.
void appendBreak(RichText& out) { out.append(u"\n", RichTextRun{}); }

// Compiled once, on first use. Group 1 is the number with its dot and group 2 the rest: "12.  Pay"
// gives "12." and "Pay".
const kf::Regex& numberedLinePattern() {
  static const auto pattern = kf::Regex::compile(uR"(^(\d+\.)\s+(.*))");
  return *pattern;
}

// Group 1 is the URL, which ends at the first ")", so a file name holding a closing bracket must
// have it percent-encoded to match in full.
const kf::Regex& fileImagePattern() {
  static const auto pattern = kf::Regex::compile(uR"(!\[[^\]]*\]\((file:///[^\)]+)\))");
  return *pattern;
}

// `range` must come from a match on this same `text`, as its location counts from the start of
// that view.
kf::TextView slice(kf::TextView text, kf::Range range) {
  return text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

// Whether the line just handled asks the next one to start without a break (a table separator
// row vanishes with its line break).
enum class LineEffect { emitted, vanished };

// One line outside code blocks, through the rules in order. The break before it is written.
LineEffect appendLine(RichText& out, kf::TextView trimmed) {
  if (trimmed.starts_with(u"### ")) {
    // Headings are bold already, so both fonts are the same and a "**" pair only loses its
    // markers.
    appendBoldRuns(trimmed.substr(4), out, Fonts::heading3, Fonts::heading3);
  } else if (trimmed.starts_with(u"## ")) {
    appendBoldRuns(trimmed.substr(3), out, Fonts::heading2, Fonts::heading2);
  } else if (trimmed.starts_with(u"# ")) {
    appendBoldRuns(trimmed.substr(2), out, Fonts::heading1, Fonts::heading1);
  } else if (trimmed.starts_with(u"- [x] ")) {
    // The task tests come before the bullet test, since "- " also begins a task line and would
    // leave "[x]" in the text.
    appendText(out, u"\u2611 ", Fonts::body);
    appendBoldRuns(trimmed.substr(6), out, Fonts::body, Fonts::bold);
  } else if (trimmed.starts_with(u"- [ ] ")) {
    appendText(out, u"\u2610 ", Fonts::body);
    appendBoldRuns(trimmed.substr(6), out, Fonts::body, Fonts::bold);
  } else if (trimmed.starts_with(u"- ")) {
    appendText(out, u"\u2022 ", Fonts::body);
    appendBoldRuns(trimmed.substr(2), out, Fonts::body, Fonts::bold);
  } else if (const auto numbered = numberedLinePattern().firstMatch(trimmed)) {
    // Whatever white space followed the number is replaced by one space.
    appendText(out, kf::Text(slice(trimmed, numbered->group(1))) + u" ", Fonts::body);
    appendBoldRuns(slice(trimmed, numbered->group(2)), out, Fonts::body, Fonts::bold);
  } else if (copy_markdown::isTableSeparatorRow(trimmed)) {
    // Returns with nothing appended, and must come before the row test, which a line like "|---|"
    // would pass as well.
    return LineEffect::vanished;
  } else if (copy_markdown::isTableRow(trimmed)) {
    // The cells are joined with tabs before bold is looked for, so "|a|**b**|" gives "a", a tab
    // and a bold "b", and a pair of markers may even span cells.
    kf::Text row;
    const std::vector<kf::Text> cells = copy_markdown::tableCells(trimmed);
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) row += u'\t';
      row += cells[i];
    }
    appendBoldRuns(row, out, Fonts::body, Fonts::bold);
  } else if (trimmed.starts_with(u"> ")) {
    const copy_markdown::Quotation quotation = copy_markdown::quotation(trimmed.substr(2));
    RichTextFont font = quotation.isBold ? Fonts::bold : Fonts::body;
    font.isItalic = quotation.isItalic;
    // The paragraph range is measured in units of the result's text, so its start is taken before
    // the append and its length after it.
    const auto start = static_cast<int64_t>(out.text.size());
    appendText(out, quotation.text, font);
    const auto length = static_cast<int64_t>(out.text.size()) - start;
    // A quotation such as "> ****" is left with no text once its empty pair is removed, and gets
    // no paragraph range.
    if (length > 0) {
      out.paragraphStyles.push_back(RichTextParagraphRange{
          .start = start,
          .length = length,
          .style = {.headIndent = quotationIndent, .firstLineHeadIndent = quotationIndent}});
    }
  } else if (!trimmed.empty()) {
    appendBoldRuns(trimmed, out, Fonts::body, Fonts::bold);
  }
  return LineEffect::emitted;
}

// The pieces of a line split at the references whose pictures load: texts (trimmed, empty ones
// left out) and pictures, in line order.
struct LinePiece {
  kf::Text text;
  std::optional<EmbeddedPicture> picture;
};

std::vector<LinePiece> pictureLinePieces(kf::TextView line, const EmbeddedPictureSource& pictures) {
  std::vector<LinePiece> pieces;
  size_t textStart = 0;
  bool anyPicture = false;
  for (const kf::RegexMatch& match : fileImagePattern().allMatches(line)) {
    const std::string url = kf::toUtf8(slice(line, match.group(1)));
    // Skipping a reference leaves `textStart` where it was, so the reference stays inside the next
    // text piece as written.
    if (!copy_markdown::isValidURL(url)) continue;
    auto picture = pictures.picture(url);
    if (!picture) continue;
    anyPicture = true;
    const auto before = kf::trimmedView(
        line.substr(textStart, static_cast<size_t>(match.range.location) - textStart));
    if (!before.empty()) pieces.push_back({.text = kf::Text(before)});
    pieces.push_back({.picture = std::move(picture)});
    // The next text piece starts after the closing bracket of the reference.
    textStart = static_cast<size_t>(match.range.end());
  }
  if (!anyPicture) return {};
  const auto after = kf::trimmedView(line.substr(textStart));
  if (!after.empty()) pieces.push_back({.text = kf::Text(after)});
  return pieces;
}

void appendPicture(RichText& out, EmbeddedPicture picture) {
  RichTextAttachment attachment{.contents = std::move(picture.bytes),
                                .fileName = std::move(picture.fileName)};
  if (picture.width > maxPictureWidth) {
    // Only a picture that is scaled down gets an explicit display size.
    attachment.displaySize = shownPictureSize(picture.width, picture.height);
  }
  out.attachments.push_back(std::move(attachment));
  // The object replacement character stands for the picture in the text. Its run refers to the
  // attachment by index, so the attachment must already have been pushed for size() - 1 to name
  // it.
  out.append(u"\uFFFC", RichTextRun{.font = Fonts::body, .attachment = out.attachments.size() - 1});
}

RichText convert(kf::TextView markdown, const EmbeddedPictureSource* pictures) {
  RichText out;
  bool inCode = false;
  bool firstLine = true;
  // Must be called once before each output line. The first call writes no break, so the result
  // never begins with one on its account.
  auto startLine = [&] {
    if (!firstLine) appendBreak(out);
    firstLine = false;
  };
  for (const kf::TextView line : kf::splitLinesLf(markdown)) {
    const kf::TextView trimmed = kf::trimmedView(line);
    if (trimmed.starts_with(u"```")) {
      // No line is started for a fence, so it leaves no empty line in the output.
      inCode = !inCode;
      continue;
    }
    if (inCode) {
      startLine();
      // Code keeps its untrimmed line, and "**" in it stays literal because no bold runs are
      // looked for.
      appendText(out, line, Fonts::code);
      continue;
    }
    if (pictures != nullptr) {
      if (auto pieces = pictureLinePieces(line, *pictures); !pieces.empty()) {
        // Text pieces go through the line rules too, so text after a picture that begins with "- "
        // becomes a bullet.
        for (LinePiece& piece : pieces) {
          startLine();
          if (piece.picture) {
            appendPicture(out, std::move(*piece.picture));
          } else if (appendLine(out, piece.text) == LineEffect::vanished) {
            firstLine = true;
          }
        }
        continue;
      }
    }
    startLine();
    // The break before the vanished row is already written, so the next line must not add another:
    // "|a|", "|---|", "|b|" gives "a", one break and "b".
    if (appendLine(out, trimmed) == LineEffect::vanished) firstLine = true;
  }
  return out;
}

}  // namespace

RichTextSize shownPictureSize(double width, double height) {
  // A picture of 1200 by 900 is shown at 600 by 450; one exactly 600 wide keeps its size.
  if (width <= maxPictureWidth || width <= 0) return {.width = width, .height = height};
  return {.width = maxPictureWidth, .height = height * maxPictureWidth / width};
}

void appendBoldRuns(kf::TextView text, RichText& out, const RichTextFont& regular,
                    const RichTextFont& bold) {
  constexpr kf::TextView marker = u"**";
  // Each turn consumes text up to and including a marker. "a **b** c" appends "a " regular, "b"
  // bold and " c" regular.
  while (true) {
    const size_t open = text.find(marker);
    if (open == kf::TextView::npos) {
      appendText(out, text, regular);
      return;
    }
    appendText(out, text.substr(0, open), regular);
    const size_t close = text.find(marker, open + 2);
    if (close == kf::TextView::npos) {
      // With no closing marker the two stars are written as text and the search goes on behind
      // them, which guarantees progress.
      appendText(out, marker, regular);
      text = text.substr(open + 2);
      continue;
    }
    appendText(out, text.substr(open + 2, close - open - 2), bold);
    text = text.substr(close + 2);
  }
}

RichText markdownToRichText(kf::TextView markdown) { return convert(markdown, nullptr); }

RichText markdownToRTFDText(kf::TextView markdown, const EmbeddedPictureSource& pictures) {
  // One search over the whole text avoids matching every line when there is no reference. A match
  // inside a code block only costs the slower path, since `convert` leaves code alone.
  if (!fileImagePattern().firstMatch(markdown)) return markdownToRichText(markdown);
  return convert(markdown, &pictures);
}

}  // namespace kestrow::clipboard
