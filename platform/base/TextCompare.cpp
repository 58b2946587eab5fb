#include "platform/base/TextCompare.h"

#include <algorithm>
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

bool textEqual(TextView a, TextView b) {
  if (a == b) return true;
  std::optional<Text> aStorage;
  std::optional<Text> bStorage;
  const TextView aNfc = nfcView(a, aStorage);
  const TextView bNfc = nfcView(b, bStorage);
  if (!aStorage && !bStorage) return false;
  return aNfc == bNfc;
}

int textCompare(TextView a, TextView b) {
  if (a == b) return 0;
  std::optional<Text> aStorage;
  std::optional<Text> bStorage;
  return codePointCompare(nfcView(a, aStorage), nfcView(b, bStorage));
}

bool textLess(TextView a, TextView b) { return textCompare(a, b) < 0; }

namespace {

// Whether the composed form of `text` (not empty) certainly begins with the unit `text[0]`. A
// code point below U+0300 is composed already and has combining class 0, and one below U+0300
// after it is a starter that composes with nothing before it: the first stays as it is.
bool leadsComposed(TextView text) {
  return text[0] < firstComposingUnit && (text.size() == 1 || text[1] < firstComposingUnit);
}

}  // namespace

bool hasPrefix(TextView text, TextView prefix) {
  if (prefix.empty()) return true;
  if (text.empty()) return false;
  // Most words a matcher tests against a prefix begin otherwise: when both composed forms
  // begin with their first units, those differing settles it without composing either.
  if (text[0] != prefix[0] && leadsComposed(text) && leadsComposed(prefix)) return false;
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

}  // namespace kf
