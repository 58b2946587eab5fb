/*
 * Builds row strings, answers questions about them and supplies the measurer's default line breaks
 * and widest line. Text and spans are tied together only by offsets, so appending has to note the
 * old length before the text grows. An attachment is one object character plus a span over it.
 * widestLineWidth brings the two back together by position while it walks the attribute runs.
 */
#include "app/rendered/rows/RowText.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <limits>
#include <type_traits>

#include "app/rendered/rows/TextMeasurer.h"

namespace kestrow::rendered {

kf::Text RowText::spokenWords() const {
  const auto isSpace = [](char16_t c) { return c == u' ' || c == u'\u2009'; };
  kf::Text words;
  words.reserve(text().size());
  bool afterAttachment = false;
  for (const char16_t c : text()) {
    if (c == attachmentCharacter) {
      afterAttachment = true;
      continue;
    }
    // "call at \uFFFC now" reads "call at now", not with the two spaces that flanked the chip.
    if (afterAttachment && isSpace(c) && !words.empty() && isSpace(words.back())) continue;
    // Any kept character clears the flag, so only spaces after an attachment are merged; spaces
    // doubled elsewhere stay as they are.
    afterAttachment = false;
    words.push_back(c);
  }
  while (!words.empty() && isSpace(words.back())) words.pop_back();
  // When only spaces and attachments were there, the words are already empty and this trim does
  // nothing.
  const auto first = std::ranges::find_if_not(words, isSpace);
  words.erase(words.begin(), first);
  return words;
}

void RowText::append(const RowText& other) {
  // Taken before the append: with 5 characters already present, a span at 2 in the other row moves
  // to 7.
  const int64_t offset = length();
  attributed.append(other.attributed);
  for (const RowSpan& span : other.spans) {
    spans.push_back(
        {.range = {span.range.location + offset, span.range.length}, .value = span.value});
  }
}

void RowText::append(kf::TextView text, const formatting::TextAttributes& attributes) {
  attributed.append(formatting::AttributedText(kf::Text(text), attributes));
}

void RowText::appendAttachment(Attachment attachment) {
  const int64_t offset = length();
  // The character goes in first because addSpan asserts that the range already lies in the text.
  append(kf::TextView(&attachmentCharacter, 1), {});
  addSpan({offset, 1}, RowSpan::AttachmentAt{std::move(attachment)});
}

void RowText::addSpan(kf::Range range, RowSpan::Value value) {
  assert(range.location >= 0 && range.length >= 0 && range.end() <= length());
  // An empty range is allowed but leaves no span behind.
  if (range.length <= 0) return;
  spans.push_back({.range = range, .value = std::move(value)});
}

// A break comes before the first character after a stretch of spaces: "a", two spaces and "b" give
// the single index 3.
std::vector<int64_t> TextMeasurer::lineBreakOpportunities(kf::TextView text) const {
  std::vector<int64_t> breaks;
  for (size_t index = 1; index < text.size(); ++index) {
    if (text[index - 1] == u' ' && text[index] != u' ')
      breaks.push_back(static_cast<int64_t>(index));
  }
  return breaks;
}

double TextMeasurer::widestLineWidth(const RowText& text) const {
  const kf::Text& characters = text.text();
  // -1 stands for a character without an attachment, so an attachment of width 0 is still
  // recognised as one.
  std::vector<double> attachmentWidths(characters.size(), -1);
  for (const auto& [range, at] : text.spansOf<RowSpan::AttachmentAt>()) {
    if (range.location < 0 || range.location >= text.length()) continue;
    attachmentWidths[static_cast<size_t>(range.location)] = std::visit(
        [this](const auto& attachment) -> double {
          using Kind = std::decay_t<decltype(attachment)>;
          if constexpr (std::is_same_v<Kind, ImageAttachment>) {
            // A line without a practical limit leaves mediaMaxHeight as the only thing that can
            // shrink the image.
            constexpr double unbounded = std::numeric_limits<double>::max();
            const Size natural =
                attachment.picture ? attachment.picture->naturalSize() : Size{1, 1};
            return inlineImageBounds(natural, metrics(attachment.baseFont).capHeight,
                                     attachment.mediaMaxHeight, unbounded, unbounded)
                .width;
          } else if constexpr (std::is_same_v<Kind, tables::TableCellMediaAttachment>) {
            return attachment.fixedBounds.width;
          } else {
            return attachment.bounds.width;
          }
        },
        at.attachment);
  }
  double widest = 0;
  // Carried from one run to the next, since a line may cross several runs; only a newline resets
  // it.
  double line = 0;
  for (const formatting::AttributeRun& run : text.attributed.runs()) {
    const formatting::Font font = run.attributes.font.value_or(formatting::Font{});
    size_t start = static_cast<size_t>(run.range.location);
    const auto end = static_cast<size_t>(run.range.end());
    // Goes one step past the run's last character so that the piece after the last newline or
    // attachment is measured too. The atEnd tests must come first, because at that step the index
    // may lie outside the text.
    for (size_t i = start; i <= end; ++i) {
      const bool atEnd = i == end;
      if (!atEnd && characters[i] != u'\n' && attachmentWidths[i] < 0) continue;
      if (i > start) line += width(kf::TextView(characters).substr(start, i - start), font);
      if (!atEnd && characters[i] == u'\n') {
        widest = std::max(widest, line);
        line = 0;
      } else if (!atEnd) {
        line += attachmentWidths[i];
      }
      // The newline or object character is left out of the next piece, so "ab", an attachment 10
      // wide and "cd" add up to the width of "ab", 10 and the width of "cd".
      start = i + 1;
    }
  }
  // The last line has no newline to close it, so it is compared here.
  return std::max(widest, line);
}

std::optional<std::pair<kf::Range, kf::Text>> RowText::linkAt(int64_t index) const {
  const auto& runs = attributed.runs();
  const auto at = std::ranges::find_if(runs, [&](const formatting::AttributeRun& run) {
    return index >= run.range.location && index < run.range.location + run.range.length;
  });
  if (at == runs.end() || !at->attributes.link) return std::nullopt;
  const kf::Text& url = *at->attributes.link;
  // Styling can split one link into several runs, so the range grows both ways while the
  // neighbouring run has an equal address. Two links side by side with the same address therefore
  // come back as one.
  auto first = at;
  while (first != runs.begin() && std::prev(first)->attributes.link == url) --first;
  auto last = at;
  while (std::next(last) != runs.end() && std::next(last)->attributes.link == url) ++last;
  const int64_t start = first->range.location;
  return std::pair(kf::Range{start, last->range.location + last->range.length - start}, url);
}

}  // namespace kestrow::rendered
