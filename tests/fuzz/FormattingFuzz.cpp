// An item's text through the inline formatter and the typographic stylizer, as the editor and
// the exports show it. Beyond not failing:
// - the formatter's source map spans the source and display texts, every display unit maps back
//   inside the source, formats lie in the display text, and a cached parse equals an uncached one;
// - each format span's display range maps back inside the span's source range;
// - the stylizer's source map spans both texts, every stylized unit maps back inside the source,
//   and text under a protected range comes out unchanged.
//
// Input: a flags byte, a protected range (two bytes), then the text (UTF-8 leniently, or raw
// UTF-16).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/formatting/InlineFormatResult.h"
#include "core/formatting/InlineFormatter.h"
#include "core/formatting/InlineParseCache.h"
#include "core/formatting/SourceDisplayRangeMap.h"
#include "core/formatting/TextStylizer.h"
#include "core/formatting/TypographyLocale.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using namespace kestrow::formatting;
using kestrow::fuzz::check;

bool inside(kf::Range range, int64_t length) {
  return range.isFound() && range.location >= 0 && range.length >= 0 && range.end() <= length;
}

// Every display unit maps back to a range inside the source.
void checkMap(const SourceDisplayRangeMap& map, int64_t sourceLength, int64_t displayLength,
              const std::string& shown) {
  check(map.sourceLength == sourceLength && map.displayLength == displayLength,
        "the source map spans both texts", shown);
  for (int64_t offset = 0; offset < displayLength; ++offset) {
    if (const auto source = map.sourceRange({offset, 1})) {
      check(inside(*source, sourceLength), "a display unit maps back inside the source",
            shown + " at " + std::to_string(offset));
    }
  }
  for (int64_t offset = 0; offset < sourceLength; ++offset) {
    if (const auto display = map.displayRange({offset, 1})) {
      check(inside(*display, displayLength), "a source unit maps inside the display text",
            shown + " at " + std::to_string(offset));
    }
  }
}

const TypographyLocale& localeFor(uint8_t flags) {
  static const TypographyLocale english = TypographyLocale::resolve("en_US");
  static const TypographyLocale german = TypographyLocale::resolve("de_DE");
  static const TypographyLocale french = TypographyLocale::resolve("fr_FR");
  switch ((flags >> 2) % 3) {
    case 0:
      return english;
    case 1:
      return german;
    default:
      return french;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const uint8_t protectedStart = input.byte();
  const uint8_t protectedLength = input.byte();
  const kf::Text text = kestrow::fuzz::textOf(input.remainingBytes(), (flags & 1) != 0);
  const std::string shown = kf::toUtf8(text);
  const auto length = static_cast<int64_t>(text.size());

  const InlineFormatResult formatted = InlineFormatter::parseUncached(text);
  const auto displayLength = static_cast<int64_t>(formatted.text().size());
  checkMap(formatted.sourceMap(), length, displayLength, shown);
  for (const InlineFormat& format : formatted.formats()) {
    check(inside(format.range, displayLength), "a format lies in the display text", shown);
  }
  for (const InlineFormatSourceSpan& span : formatted.sourceSpans()) {
    check(inside(span.sourceRange, length) && inside(span.displayRange, displayLength),
          "a format span lies in both texts", shown);
    if (span.displayRange.length == 0) continue;
    const auto back = formatted.sourceMap().sourceRange(span.displayRange);
    check(back && back->location >= span.sourceRange.location &&
              back->end() <= span.sourceRange.end(),
          "a span's display maps back inside its source", shown);
  }
  InlineParseCache cache;
  const auto cached = InlineFormatter::cachedParse(text, cache);
  const auto again = InlineFormatter::cachedParse(text, cache);
  check(cached && *cached == formatted && again && *again == formatted,
        "a cached parse equals an uncached one", shown);

  StylizeOptions options;
  options.trimTrailing = (flags & 2) != 0;
  const kf::Range protectedRange{protectedStart, protectedLength};
  if (protectedLength > 0) options.protectedRanges.push_back(protectedRange);
  const MappedStylizationResult stylized =
      TextStylizer::stylizeWithSourceMap(text, localeFor(flags), options);
  const auto stylizedLength = static_cast<int64_t>(stylized.result.text.size());
  checkMap(stylized.sourceMap, length, stylizedLength, shown);
  if (protectedLength > 0 && protectedRange.end() <= length) {
    const auto display = stylized.sourceMap.displayRange(protectedRange);
    check(display && inside(*display, stylizedLength) &&
              kf::TextView(stylized.result.text)
                      .substr(static_cast<std::size_t>(display->location),
                              static_cast<std::size_t>(display->length)) ==
                  kf::TextView(text).substr(protectedStart, protectedLength),
          "protected text comes out unchanged", shown);
  }
  return 0;
}
