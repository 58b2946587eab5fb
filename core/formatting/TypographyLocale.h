#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Text.h"

namespace kestrow::formatting {

// The quotation marks and number separators of one language, handed to every stylization. Each
// quote is exactly one UTF-16 unit, so replacing a straight quote never changes a text's length
// (the stylizer's maps rely on it). The separators are not used by the stylizer; they travel with
// the locale to its other readers (find and replace, the math resolver).
struct TypographyLocale {
  // What a locale resolution needs to know of a platform locale; absent separators take the
  // defaults.
  struct LocaleFacts {
    std::string languageCode;  // "de", "fr", …; empty when the locale has none
    std::optional<kf::Text> groupingSeparator;
    std::optional<kf::Text> decimalSeparator;
  };

  char16_t openDoubleQuote = u'\u201C';
  char16_t closeDoubleQuote = u'\u201D';
  char16_t openSingleQuote = u'\u2018';
  char16_t closeSingleQuote = u'\u2019';
  kf::Text groupingSeparator = u",";
  kf::Text decimalSeparator = u".";

  bool operator==(const TypographyLocale&) const = default;

  // The typography of an ICU locale id ("de_DE", "fr_CA", "en_US_POSIX"): its language's quotes
  // and its number formatter's separators ("," and "." where it gives none). An id ICU cannot
  // make sense of gets the English marks.
  [[nodiscard]] static TypographyLocale resolve(std::string_view localeId);
  // The same resolution from facts gathered elsewhere: "de" takes „“ ‚‘, "fr" «» ‹› (no spaces
  // added), every other language, or none, “” ‘’.
  [[nodiscard]] static TypographyLocale resolve(const LocaleFacts& facts);
  // The same as `resolve`; the name the export path uses.
  [[nodiscard]] static TypographyLocale from(std::string_view localeId);
  // The typography of the user's current formatting locale, read on each call.
  [[nodiscard]] static TypographyLocale current();
};

}  // namespace kestrow::formatting

template <>
struct std::hash<kestrow::formatting::TypographyLocale> {
  std::size_t operator()(const kestrow::formatting::TypographyLocale& locale) const noexcept;
};
