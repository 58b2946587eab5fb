#include "platform/base/Unicode.h"

#include <atomic>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>

namespace kf {
namespace {

constexpr char16_t cr = u'\r';
constexpr char16_t lf = u'\n';

// Below U+0300 no code point extends a cluster, is a prepend mark, a regional indicator or a
// ZWJ, so two such units always have a boundary between them, except CR followed by LF.
constexpr char16_t firstExtendingUnit = 0x0300;

// A unit that is a whole code point of cluster break class Other (most letters, CJK, kana,
// dashes and other punctuation) joins a neighbour of that class, or one below U+0300, by no
// rule: every joining rule needs a mark, a ZWJ, a prepend, a regional indicator, a Hangul jamo
// or CR-LF on one side. Two simple units so always have a boundary between them, but CR-LF.
bool isSimple(char16_t unit) {
  if (unit < firstExtendingUnit) return true;
  if (U16_IS_SURROGATE(unit)) return false;
  return u_getIntPropertyValue(unit, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
}

// Creating a character break iterator loads rules and costs tens of microseconds, so each
// thread keeps one. A cursor remembers the ticket it attached with; when another cursor has
// attached since, the iterator is pointed back at the cursor's own text. Tickets are unique
// across threads, so a cursor used on a second thread never trusts that thread's iterator.
struct ThreadBreaker {
  std::unique_ptr<icu::BreakIterator> iterator;
  uint64_t ticket = 0;
  bool failed = false;
};

thread_local ThreadBreaker threadBreaker;
std::atomic<uint64_t> nextTicket{1};

icu::BreakIterator* characterIterator() {
  auto& breaker = threadBreaker;
  if (!breaker.iterator && !breaker.failed) {
    UErrorCode status = U_ZERO_ERROR;
    breaker.iterator.reset(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
      breaker.iterator.reset();
      breaker.failed = true;
    }
  }
  return breaker.iterator.get();
}

// Scalar steps, used only when ICU has no break data: better than splitting a surrogate pair.
int64_t nextScalarBoundary(TextView text, int64_t offset) {
  auto i = static_cast<int32_t>(offset);
  U16_FWD_1(text.data(), i, static_cast<int32_t>(text.size()));
  return i;
}

int64_t previousScalarBoundary(TextView text, int64_t offset) {
  auto i = static_cast<int32_t>(offset);
  U16_BACK_1(text.data(), 0, i);
  return i;
}

}  // namespace

void GraphemeCursor::attach() {
  if (ticket_ != 0 && threadBreaker.ticket == ticket_) return;
  icu::BreakIterator* iterator = characterIterator();
  if (iterator == nullptr) return;
  UErrorCode status = U_ZERO_ERROR;
  UText utext = UTEXT_INITIALIZER;
  utext_openUChars(&utext, text_.data(), static_cast<int64_t>(text_.size()), &status);
  // The iterator keeps a shallow clone of the UText, which still points at our units.
  iterator->setText(&utext, status);
  utext_close(&utext);
  ticket_ = nextTicket.fetch_add(1, std::memory_order_relaxed);
  threadBreaker.ticket = ticket_;
}

int64_t GraphemeCursor::next(int64_t offset) {
  const auto size = static_cast<int64_t>(text_.size());
  if (offset >= size) return size;
  if (offset < 0) return 0;
  const char16_t unit = text_[offset];
  if (isSimple(unit)) {
    if (offset + 1 == size) return size;
    const char16_t following = text_[offset + 1];
    if (unit == cr && following == lf) return offset + 2;
    if (isSimple(following)) return offset + 1;
  }
  attach();
  icu::BreakIterator* iterator = characterIterator();
  if (iterator == nullptr) return nextScalarBoundary(text_, offset);
  // Stepping on from where the iterator stands is cheaper than a fresh search.
  const int32_t result = iterator->current() == offset
                             ? iterator->next()
                             : iterator->following(static_cast<int32_t>(offset));
  return result == icu::BreakIterator::DONE ? size : result;
}

int64_t GraphemeCursor::previous(int64_t offset) {
  const auto size = static_cast<int64_t>(text_.size());
  if (offset <= 0) return 0;
  if (offset > size) return size;
  const char16_t unit = text_[offset - 1];
  if (isSimple(unit)) {
    if (offset == 1) return 0;
    const char16_t before = text_[offset - 2];
    if (before == cr && unit == lf) return offset - 2;
    if (isSimple(before)) return offset - 1;
  }
  attach();
  icu::BreakIterator* iterator = characterIterator();
  if (iterator == nullptr) return previousScalarBoundary(text_, offset);
  // ICU first moves an offset inside a surrogate pair back to the pair's start, and would
  // then skip the boundary that may stand there.
  if (offset < size && U16_IS_LEAD(text_[offset - 1]) && U16_IS_TRAIL(text_[offset])) {
    --offset;
    if (iterator->isBoundary(static_cast<int32_t>(offset))) return offset;
  }
  const int32_t result = iterator->preceding(static_cast<int32_t>(offset));
  return result == icu::BreakIterator::DONE ? 0 : result;
}

bool GraphemeCursor::isBoundary(int64_t offset) {
  const auto size = static_cast<int64_t>(text_.size());
  if (offset < 0 || offset > size) return false;
  if (offset == 0 || offset == size) return true;
  const char16_t before = text_[offset - 1];
  const char16_t after = text_[offset];
  if (isSimple(before) && isSimple(after)) return !(before == cr && after == lf);
  attach();
  icu::BreakIterator* iterator = characterIterator();
  if (iterator == nullptr) return !(U16_IS_LEAD(before) && U16_IS_TRAIL(after));
  return iterator->isBoundary(static_cast<int32_t>(offset)) != 0;
}

int64_t charCount(TextView text) {
  int64_t count = 0;
  bool simple = true;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isSimple(text[i])) {
      simple = false;
      break;
    }
    if (!(text[i] == lf && i > 0 && text[i - 1] == cr)) ++count;
  }
  if (simple) return count;
  count = 0;
  GraphemeCursor cursor(text);
  for (int64_t offset = 0; offset < static_cast<int64_t>(text.size());
       offset = cursor.next(offset)) {
    ++count;
  }
  return count;
}

int64_t offsetAfterChars(TextView text, int64_t n) {
  GraphemeCursor cursor(text);
  int64_t offset = 0;
  for (int64_t i = 0; i < n && offset < static_cast<int64_t>(text.size()); ++i) {
    offset = cursor.next(offset);
  }
  return offset;
}

namespace {

int64_t offsetBeforeLastChars(TextView text, int64_t n) {
  GraphemeCursor cursor(text);
  auto offset = static_cast<int64_t>(text.size());
  for (int64_t i = 0; i < n && offset > 0; ++i) offset = cursor.previous(offset);
  return offset;
}

}  // namespace

Text prefixChars(TextView text, int64_t n) {
  return Text(text.substr(0, static_cast<size_t>(offsetAfterChars(text, n))));
}

Text dropChars(TextView text, int64_t n) {
  return Text(text.substr(static_cast<size_t>(offsetAfterChars(text, n))));
}

Text suffixChars(TextView text, int64_t n) {
  return Text(text.substr(static_cast<size_t>(offsetBeforeLastChars(text, n))));
}

Text dropLastChars(TextView text, int64_t n) {
  return Text(text.substr(0, static_cast<size_t>(offsetBeforeLastChars(text, n))));
}

std::vector<Range> graphemeRanges(TextView text) {
  std::vector<Range> ranges;
  GraphemeCursor cursor(text);
  const auto size = static_cast<int64_t>(text.size());
  for (int64_t offset = 0; offset < size;) {
    const int64_t end = cursor.next(offset);
    ranges.push_back(Range{.location = offset, .length = end - offset});
    offset = end;
  }
  return ranges;
}

int64_t nextGraphemeBoundary(TextView text, int64_t offset) {
  return GraphemeCursor(text).next(offset);
}

int64_t previousGraphemeBoundary(TextView text, int64_t offset) {
  return GraphemeCursor(text).previous(offset);
}

bool isGraphemeBoundary(TextView text, int64_t offset) {
  return GraphemeCursor(text).isBoundary(offset);
}

std::vector<Range> lineBreakRanges(TextView text) {
  std::vector<Range> ranges;
  if (text.empty()) return ranges;
  // Line iterators are as costly to create as character ones; one per thread.
  thread_local std::unique_ptr<icu::BreakIterator> lineIterator;
  if (!lineIterator) {
    UErrorCode status = U_ZERO_ERROR;
    lineIterator.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) lineIterator.reset();
  }
  if (!lineIterator) {
    ranges.push_back(Range{.location = 0, .length = static_cast<int64_t>(text.size())});
    return ranges;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText utext = UTEXT_INITIALIZER;
  utext_openUChars(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
  lineIterator->setText(&utext, status);
  utext_close(&utext);
  int32_t start = lineIterator->first();
  for (int32_t end = lineIterator->next(); end != icu::BreakIterator::DONE;
       start = end, end = lineIterator->next()) {
    ranges.push_back(Range{.location = start, .length = end - start});
  }
  return ranges;
}

char32_t scalarAt(TextView text, int64_t offset) {
  const auto size = static_cast<int64_t>(text.size());
  if (offset < 0 || offset >= size) return U'\uFFFD';
  auto i = static_cast<int32_t>(offset);
  UChar32 c;
  U16_NEXT_OR_FFFD(text.data(), i, static_cast<int32_t>(size), c);
  return static_cast<char32_t>(c);
}

std::u32string scalars(TextView text) {
  std::u32string out;
  out.reserve(text.size());
  const auto size = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < size) {
    UChar32 c;
    U16_NEXT_OR_FFFD(text.data(), i, size, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

void appendScalar(Text& text, char32_t scalar) {
  if (scalar < 0xD800) {
    text.push_back(static_cast<char16_t>(scalar));
    return;
  }
  if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = U'\uFFFD';
  const auto c = static_cast<UChar32>(scalar);
  if (U_IS_BMP(c)) {
    text.push_back(static_cast<char16_t>(c));
  } else {
    text.push_back(U16_LEAD(c));
    text.push_back(U16_TRAIL(c));
  }
}

Text fromScalars(std::u32string_view scalars) {
  Text out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) appendScalar(out, c);
  return out;
}

}  // namespace kf
