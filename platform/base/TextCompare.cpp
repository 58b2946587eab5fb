#include "platform/base/TextCompare.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "platform/base/Unicode.h"

namespace kf {
namespace {

// Every code point below U+0300 is NFC quick-check "yes" and has combining class 0; below
// U+00C0 nothing decomposes either.
constexpr char16_t firstComposingUnit = 0x0300;
constexpr char16_t firstDecomposingUnit = 0x00C0;

bool isBelow(TextView text, char16_t limit) {
  return std::all_of(text.begin(), text.end(), [limit](char16_t unit) { return unit < limit; });
}

icu::UnicodeString alias(TextView text) {
  return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

Text toText(const icu::UnicodeString& string) {
  return Text(string.getBuffer(), static_cast<size_t>(string.length()));
}

const icu::Normalizer2* nfcInstance() {
  UErrorCode status = U_ZERO_ERROR;
  return icu::Normalizer2::getNFCInstance(status);
}

const icu::Normalizer2* nfdInstance() {
  UErrorCode status = U_ZERO_ERROR;
  return icu::Normalizer2::getNFDInstance(status);
}

// Length of the leading part of `text` that is certainly NFC already.
size_t nfcSpan(TextView text) {
  if (isBelow(text, firstComposingUnit)) return text.size();
  const icu::Normalizer2* normalizer = nfcInstance();
  if (normalizer == nullptr) return text.size();
  UErrorCode status = U_ZERO_ERROR;
  const int32_t span = normalizer->spanQuickCheckYes(alias(text), status);
  return U_FAILURE(status) ? text.size() : static_cast<size_t>(span);
}

Text normalizeWith(const icu::Normalizer2* normalizer, TextView text, size_t span) {
  if (span == text.size() || normalizer == nullptr) return Text(text);
  // The UChar* constructor copies: the normalizer appends to this buffer.
  icu::UnicodeString done(text.data(), static_cast<int32_t>(span));
  UErrorCode status = U_ZERO_ERROR;
  normalizer->normalizeSecondAndAppend(done, alias(text.substr(span)), status);
  if (U_FAILURE(status)) return Text(text);
  return toText(done);
}

// The NFC form, borrowed from `text` when it already is NFC and otherwise kept in `storage`.
TextView nfcView(TextView text, std::optional<Text>& storage) {
  const size_t span = nfcSpan(text);
  if (span == text.size()) return text;
  storage = normalizeWith(nfcInstance(), text, span);
  return *storage;
}

int codePointCompare(TextView a, TextView b) {
  const int32_t result = u_strCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                      static_cast<int32_t>(b.size()), true);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace

Text nfc(TextView text) { return normalizeWith(nfcInstance(), text, nfcSpan(text)); }

Text nfd(TextView text) {
  if (isBelow(text, firstDecomposingUnit)) return Text(text);
  const icu::Normalizer2* normalizer = nfdInstance();
  if (normalizer == nullptr) return Text(text);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t span = normalizer->spanQuickCheckYes(alias(text), status);
  if (U_FAILURE(status)) return Text(text);
  return normalizeWith(normalizer, text, static_cast<size_t>(span));
}

bool isNfc(TextView text) {
  if (isBelow(text, firstComposingUnit)) return true;
  const icu::Normalizer2* normalizer = nfcInstance();
  if (normalizer == nullptr) return true;
  UErrorCode status = U_ZERO_ERROR;
  const bool result = normalizer->isNormalized(alias(text), status) != 0;
  return U_SUCCESS(status) && result;
}

namespace {

// Whether `text` splits at `at` (its end, or a unit of it) into two parts that compose apart,
// the second beginning with the unit `text[at]` itself: a code point below U+0300 is composed
// already, has combining class 0 and composes with nothing before it, so the composed form of
// `text` is that of `text[0, at)` followed by that of the rest; and when the next code point is
// below U+0300 as well, `text[at]` composes with nothing after it either.
bool splitsCleanlyAt(TextView text, size_t at) {
  if (at == text.size()) return true;
  return text[at] < firstComposingUnit &&
         (at + 1 == text.size() || text[at + 1] < firstComposingUnit);
}

size_t commonLength(TextView a, TextView b) {
  const size_t shorter = std::min(a.size(), b.size());
  return static_cast<size_t>(std::mismatch(a.begin(), a.begin() + shorter, b.begin()).first -
                             a.begin());
}

}  // namespace

bool textEqual(TextView a, TextView b) {
  // Equal units compared as bytes: the views' own comparison of UTF-16 goes unit by unit,
  // several times slower over a long note.
  if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0)
    return true;
  // Differing where both split cleanly, the composed forms differ too (see textCompare).
  const size_t common = commonLength(a, b);
  if (splitsCleanlyAt(a, common) && splitsCleanlyAt(b, common)) return false;
  std::optional<Text> aStorage;
  std::optional<Text> bStorage;
  const TextView aNfc = nfcView(a, aStorage);
  const TextView bNfc = nfcView(b, bStorage);
  if (!aStorage && !bStorage) return false;
  return aNfc == bNfc;
}

int textCompare(TextView a, TextView b) {
  // Where both texts split cleanly at their first difference, the composed forms share the
  // composed common part and then differ at those very units (or one ends there): below U+0300
  // unit order is scalar order.
  const size_t common = commonLength(a, b);
  if (splitsCleanlyAt(a, common) && splitsCleanlyAt(b, common)) {
    if (common == a.size()) return common == b.size() ? 0 : -1;
    if (common == b.size()) return 1;
    return a[common] < b[common] ? -1 : 1;
  }
  std::optional<Text> aStorage;
  std::optional<Text> bStorage;
  return codePointCompare(nfcView(a, aStorage), nfcView(b, bStorage));
}

bool textLess(TextView a, TextView b) { return textCompare(a, b) < 0; }

bool hasPrefix(TextView text, TextView prefix) {
  if (prefix.empty()) return true;
  if (text.empty()) return false;
  // Most words a matcher tests against a prefix begin otherwise: when both split cleanly at
  // their first units, those differing settles it without a longer look.
  if (text[0] != prefix[0]) {
    if (splitsCleanlyAt(text, 0) && splitsCleanlyAt(prefix, 0)) return false;
  }
  const size_t common = commonLength(text, prefix);
  if (common == prefix.size()) {
    // The units of `prefix` begin `text`. Where the text splits cleanly after them, its
    // composed form begins with that of the prefix; and between two code points below U+0300
    // every place is a character boundary but the one inside CR LF (no such code point extends,
    // joins or prepends).
    const size_t at = prefix.size();
    if (at == text.size()) return true;
    if (text[at] < firstComposingUnit && text[at - 1] < firstComposingUnit) {
      return !(text[at - 1] == u'\r' && text[at] == u'\n');
    }
  } else if (splitsCleanlyAt(text, common) && splitsCleanlyAt(prefix, common)) {
    // Both composed forms hold their own units at the first difference (or the text ends
    // there): they differ within the prefix.
    return false;
  }
  std::optional<Text> textStorage;
  std::optional<Text> prefixStorage;
  const TextView textNfc = nfcView(text, textStorage);
  const TextView prefixNfc = nfcView(prefix, prefixStorage);
  return textNfc.starts_with(prefixNfc) &&
         isGraphemeBoundary(textNfc, static_cast<int64_t>(prefixNfc.size()));
}

bool hasSuffix(TextView text, TextView suffix) {
  if (suffix.empty()) return true;
  std::optional<Text> textStorage;
  std::optional<Text> suffixStorage;
  const TextView textNfc = nfcView(text, textStorage);
  const TextView suffixNfc = nfcView(suffix, suffixStorage);
  return textNfc.ends_with(suffixNfc) &&
         isGraphemeBoundary(textNfc, static_cast<int64_t>(textNfc.size() - suffixNfc.size()));
}

bool contains(TextView text, TextView term) {
  if (term.empty()) return true;
  std::optional<Text> textStorage;
  std::optional<Text> termStorage;
  const TextView textNfc = nfcView(text, textStorage);
  const TextView termNfc = nfcView(term, termStorage);
  GraphemeCursor cursor(textNfc);
  for (size_t at = textNfc.find(termNfc); at != TextView::npos;
       at = textNfc.find(termNfc, at + 1)) {
    if (cursor.isBoundary(static_cast<int64_t>(at)) &&
        cursor.isBoundary(static_cast<int64_t>(at + termNfc.size()))) {
      return true;
    }
  }
  return false;
}

Range findLiteral(TextView text, TextView term, int64_t from) {
  if (term.empty() || from < 0 || from > static_cast<int64_t>(text.size())) return Range{};
  const size_t at = text.find(term, static_cast<size_t>(from));
  if (at == TextView::npos) return Range{};
  return Range{.location = static_cast<int64_t>(at), .length = static_cast<int64_t>(term.size())};
}

std::size_t commonUnits(const char16_t* a, const char16_t* b, std::size_t limit, int step) {
  if (a == b) return limit;
  constexpr std::size_t smallest = 64;
  std::size_t run = 0;
  std::size_t block = smallest;
  while (run < limit) {
    const std::size_t size = std::min(block, limit - run);
    const std::size_t at = step > 0 ? run : run + size;
    const char16_t* x = step > 0 ? a + at : a - at;
    const char16_t* y = step > 0 ? b + at : b - at;
    if (std::memcmp(x, y, size * sizeof(char16_t)) == 0) {
      run += size;
      block = size * 2;
    } else if (size > smallest) {
      block = size / 2;
    } else {
      break;
    }
  }
  while (run < limit && (step > 0 ? a[run] == b[run]
                                  : a[-1 - static_cast<std::ptrdiff_t>(run)] ==
                                        b[-1 - static_cast<std::ptrdiff_t>(run)])) {
    ++run;
  }
  return run;
}

}  // namespace kf
