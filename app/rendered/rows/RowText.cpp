#include "app/rendered/rows/RowText.h"

#include <cassert>

#include "app/rendered/rows/TextMeasurer.h"

namespace kestrow::rendered {

void RowText::append(const RowText& other) {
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
  append(kf::TextView(&attachmentCharacter, 1), {});
  addSpan({offset, 1}, RowSpan::AttachmentAt{std::move(attachment)});
}

void RowText::addSpan(kf::Range range, RowSpan::Value value) {
  assert(range.location >= 0 && range.length >= 0 && range.end() <= length());
  if (range.length <= 0) return;
  spans.push_back({.range = range, .value = std::move(value)});
}

std::vector<int64_t> TextMeasurer::lineBreakOpportunities(kf::TextView text) const {
  std::vector<int64_t> breaks;
  for (size_t index = 1; index < text.size(); ++index) {
    if (text[index - 1] == u' ' && text[index] != u' ')
      breaks.push_back(static_cast<int64_t>(index));
  }
  return breaks;
}

}  // namespace kestrow::rendered
