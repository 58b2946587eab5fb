#include "core/markup/MarkupText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <memory>

namespace kestrow::markup::text {

namespace {

char32_t firstScalar(kf::TextView text) {
  if (text.empty()) return 0;
  UChar32 scalar = 0;
  std::size_t index = 0;
  U16_NEXT(text.data(), index, text.size(), scalar);
  return static_cast<char32_t>(scalar);
}

bool isHorizontalWhitespaceScalar(char32_t scalar) {
  return scalar == u'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

// A character iterator per thread: the parser runs on several threads at once.
icu::BreakIterator* clusterIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(created) : nullptr;
  }();
  return iterator.get();
}

std::size_t segmentedBoundary(kf::TextView text, std::size_t offset) {
  icu::BreakIterator* iterator = clusterIterator();
  if (iterator == nullptr) return offset + (U16_IS_LEAD(text[offset]) ? 2 : 1);
  // Clusters never span more than the text; a read-only alias avoids copying the line.
  const icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(text.data()),
                                 static_cast<int32_t>(text.size()));
  iterator->setText(alias);
  const int32_t next = iterator->following(static_cast<int32_t>(offset));
  if (next == icu::BreakIterator::DONE) return text.size();
  return static_cast<std::size_t>(next);
}

}  // namespace

std::size_t nextBoundary(kf::TextView text, std::size_t offset) {
  const std::size_t size = text.size();
  const char16_t unit = text[offset];
  if (unit < 0x300 && unit != u'\r') {
    if (offset + 1 == size || text[offset + 1] < 0x300) return offset + 1;
  } else if (unit == u'\r') {
    return (offset + 1 < size && text[offset + 1] == u'\n') ? offset + 2 : offset + 1;
  }
  return segmentedBoundary(text, offset);
}

std::size_t dropOffset(kf::TextView text, std::size_t count) {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count && offset < text.size(); ++i) {
    offset = nextBoundary(text, offset);
  }
  return offset;
}

kf::TextView clusterAt(kf::TextView text, std::size_t offset) {
  if (offset >= text.size()) return {};
  return text.substr(offset, nextBoundary(text, offset) - offset);
}

bool isWhitespace(kf::TextView cluster) {
  if (cluster.empty()) return false;
  const char16_t unit = cluster[0];
  if (unit == u' ' || unit == u'\t') return true;
  if (unit < 0x80) return unit >= 0x0A && unit <= 0x0D;
  return u_isUWhiteSpace(static_cast<UChar32>(firstScalar(cluster)));
}

bool isLetter(kf::TextView cluster) {
  if (cluster.empty()) return false;
  const char16_t unit = cluster[0];
  if (unit < 0x80) return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
  return (U_GET_GC_MASK(static_cast<UChar32>(firstScalar(cluster))) & U_GC_L_MASK) != 0;
}

bool isNumeric(kf::TextView cluster) {
  if (cluster.empty()) return false;
  const char16_t unit = cluster[0];
  if (unit < 0x80) return unit >= u'0' && unit <= u'9';
  return (U_GET_GC_MASK(static_cast<UChar32>(firstScalar(cluster))) & U_GC_N_MASK) != 0;
}

kf::TextView trimmed(kf::TextView text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end) {
    UChar32 scalar = 0;
    std::size_t next = start;
    U16_NEXT(text.data(), next, end, scalar);
    if (!isHorizontalWhitespaceScalar(static_cast<char32_t>(scalar))) break;
    start = next;
  }
  while (end > start) {
    UChar32 scalar = 0;
    std::size_t previous = end;
    U16_PREV(text.data(), start, previous, scalar);
    if (!isHorizontalWhitespaceScalar(static_cast<char32_t>(scalar))) break;
    end = previous;
  }
  return text.substr(start, end - start);
}

bool hasUnusualWhitespace(kf::TextView text) {
  for (const char16_t unit : text) {
    // Every White_Space scalar other than the space and the tab is one of these BMP units.
    if ((unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0xA0 || unit == 0x1680 ||
        (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 ||
        unit == 0x202F || unit == 0x205F || unit == 0x3000) {
      return true;
    }
  }
  return false;
}

}  // namespace kestrow::markup::text
