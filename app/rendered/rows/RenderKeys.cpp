/*
 * Reduces the inputs of row rendering to compact keys: hashes of directives, colours, weights and
 * the render context, and a width in half-point steps. Variable-length parts are hashed after
 * their length and optional parts after a presence flag, so neighbouring fields can't run into
 * each other. The directive functions work together: the sorted lines are built first, then serve
 * both the order signature and the per-item count. Row height measuring sits beside them and
 * rounds up.
 */
#include "app/rendered/rows/RenderKeys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/rendered/rows/TextMeasurer.h"
#include "platform/base/Hasher.h"
#include "platform/base/Number.h"

namespace kestrow::rendered {

namespace {

// Copies the representation without breaking aliasing rules. Values that compare equal can still
// differ here: 0.0 and -0.0 give different bits.
uint64_t bitsOf(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

constexpr std::array<double, 9> namedWeights{100, 200, 300, 400, 500, 600, 700, 800, 900};

}  // namespace

namespace {

// Every field of every directive in list order, each directive's line as `lineOf` gives it.
template <class LineOf>
int64_t directivesSignature(const std::vector<markup::FindDirective>& directives, LineOf lineOf) {
  // The length goes in first, so "ab" followed by "c" does not feed the same data as "a" followed
  // by "bc". The size counts UTF-16 units, hence the multiplication for bytes.
  const auto units = [](kf::Hasher& hasher, kf::TextView text) {
    hasher.combineUInt(text.size());
    hasher.combineBytes(std::string_view(reinterpret_cast<const char*>(text.data()),
                                         text.size() * sizeof(char16_t)));
  };
  const auto optionalText = [&](kf::Hasher& hasher, const std::optional<kf::Text>& text) {
    // The flag keeps an absent text apart from a present but empty one.
    hasher.combineBool(text.has_value());
    if (text) units(hasher, *text);
  };
  const auto optionalType = [&](kf::Hasher& hasher, const std::optional<markup::ItemType>& type) {
    hasher.combineBool(type.has_value());
    if (type) units(hasher, markup::rawValue(*type));
  };
  kf::Hasher hasher;
  hasher.combineUInt(directives.size());
  for (const markup::FindDirective& directive : directives) {
    units(hasher, directive.searchTerm);
    optionalText(hasher, directive.replacement);
    optionalType(hasher, directive.targetType);
    hasher.combineInt(lineOf(directive));
    optionalText(hasher, directive.locationHeading);
    optionalText(hasher, directive.locationBlockName);
    optionalType(hasher, directive.locationType);
    hasher.combineBool(directive.hasLocationClause);
  }
  return static_cast<int64_t>(hasher.finish());
}

}  // namespace

int64_t findDirectivesSignature(const std::vector<markup::FindDirective>& directives) {
  return directivesSignature(
      directives, [](const markup::FindDirective& directive) { return directive.lineNumber; });
}

std::vector<int64_t> sortedFindDirectiveLines(
    const std::vector<markup::FindDirective>& directives) {
  std::vector<int64_t> lines;
  lines.reserve(directives.size());
  for (const markup::FindDirective& directive : directives) lines.push_back(directive.lineNumber);
  std::sort(lines.begin(), lines.end());
  return lines;
}

int64_t findDirectivesAtOrAbove(const std::vector<int64_t>& sortedLines, int64_t line) {
  return std::upper_bound(sortedLines.begin(), sortedLines.end(), line) - sortedLines.begin();
}

int64_t findDirectivesOrderSignature(const std::vector<markup::FindDirective>& directives,
                                     const std::vector<int64_t>& sortedLines) {
  return directivesSignature(directives, [&sortedLines](const markup::FindDirective& directive) {
    return std::lower_bound(sortedLines.begin(), sortedLines.end(), directive.lineNumber) -
           sortedLines.begin();
  });
}

int64_t colorComponentsHash(const kf::Rgba& color) {
  kf::Hasher hasher;
  for (double component : {color.red, color.green, color.blue, color.alpha}) {
    hasher.combineUInt(bitsOf(component));
  }
  return static_cast<int64_t>(hasher.finish());
}

// Only exact matches are kept; there is no rounding to the nearest name, so 450 becomes 400, not
// 500.
double nsFontWeight(double weight) {
  for (double named : namedWeights) {
    if (weight == named) return named;
  }
  return 400;
}

int64_t fontWeightKey(std::optional<double> weight) {
  if (!weight) return 0;
  kf::Hasher hasher;
  // Hashing the mapped weight lets 450 and 400 share one key, as both map to regular.
  hasher.combineUInt(bitsOf(nsFontWeight(*weight)));
  return static_cast<int64_t>(hasher.finish());
}

double measureRowHeight(const RowText& text, double width, bool singleLine,
                        const TextMeasurer& measurer) {
  // Written as a negated comparison so that a NaN width also gives 0 and does not reach the
  // measurer.
  if (!(width > 0) || text.length() == 0) return 0;
  return std::ceil(measurer.height(text, width, singleLine));
}

// Must agree with the signature's equality: a compared field left out here only adds collisions,
// while hashing something equality ignores would make equal signatures miss each other.
size_t RenderContextSignatureHash::operator()(const RenderContextSignature& signature) const {
  kf::Hasher hasher;
  hasher.combineUInt(signature.fontFamily.size());
  hasher.combineBytes(signature.fontFamily);
  hasher.combineBool(signature.inlineFormattingDisabled);
  hasher.combineBool(signature.smartTypography);
  hasher.combineBool(signature.isDark);
  const formatting::TypographyLocale& locale = signature.typographyLocale;
  for (char16_t quote : {locale.openDoubleQuote, locale.closeDoubleQuote, locale.openSingleQuote,
                         locale.closeSingleQuote}) {
    hasher.combineUInt(quote);
  }
  hasher.combineText(locale.groupingSeparator);
  hasher.combineText(locale.decimalSeparator);
  hasher.combineInt(signature.directivesSig);
  hasher.combineInt(signature.colorSig);
  hasher.combineUInt(signature.disabledPrefixes);
  hasher.combineBool(signature.multiLineBlocksDisabled);
  hasher.combineBool(signature.allowRemoteMedia);
  return static_cast<size_t>(hasher.finish());
}

// Widths of 100.2 and 100.3 double to 200.4 and 200.6 and land in buckets 200 and 201. The
// magnitude test is negated so that NaN fails it too and gives 0, as infinities do.
int64_t widthBucket(double width) {
  const double bucket = kf::roundHalfAwayFromZero(width * 2);
  // Callers offer finite widths; anything else must still not overflow the conversion.
  if (!(std::abs(bucket) < 9.0e18)) return 0;
  return static_cast<int64_t>(bucket);
}

}  // namespace kestrow::rendered
