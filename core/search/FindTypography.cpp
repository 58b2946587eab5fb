/*
 * Fills a TypographyLocale from the platform's current locale and turns ordinals into superscript
 * digits. The typography pass here gives nothing for any input, so its caller keeps the text as it
 * is.
 */
#include "core/search/FindTypography.h"

#include <string>

#include "platform/base/CurrentLocale.h"
#include "platform/base/Number.h"

namespace kestrow::search {

TypographyLocale TypographyLocale::current() {
  TypographyLocale locale;
  const std::string id = kf::currentLocaleId();
  // The language is what stands before the first separator: "de_AT" and "de-AT" both give "de". An
  // id without one is taken whole.
  const std::string language = id.substr(0, id.find_first_of("_-@"));
  if (language == "de") {
    locale.openDoubleQuote = u"\u201E";
    locale.closeDoubleQuote = u"\u201C";
    locale.openSingleQuote = u"\u201A";
    locale.closeSingleQuote = u"\u2018";
  } else if (language == "fr") {
    locale.openDoubleQuote = u"\u00AB";
    locale.closeDoubleQuote = u"\u00BB";
    locale.openSingleQuote = u"\u2039";
    locale.closeSingleQuote = u"\u203A";
  }
  // An empty separator from the platform leaves the default in place.
  if (kf::Text grouping = kf::groupingSeparator(); !grouping.empty()) {
    locale.groupingSeparator = std::move(grouping);
  }
  if (kf::Text decimal = kf::decimalSeparator(); !decimal.empty()) {
    locale.decimalSeparator = std::move(decimal);
  }
  return locale;
}

std::optional<TrackedStylization> stylizeTracked(kf::TextView /*text*/,
                                                 const StylizeRequest& /*request*/) {
  return std::nullopt;
}

kf::Text superscriptNumber(int64_t ordinal) {
  // Also keeps a minus sign out of the lookup below, where it would index before the table.
  if (ordinal < 1) return u"\u02E3";
  static constexpr char16_t digits[] = {u'\u2070', u'\u00B9', u'\u00B2', u'\u00B3', u'\u2074',
                                        u'\u2075', u'\u2076', u'\u2077', u'\u2078', u'\u2079'};
  kf::Text result;
  for (const char digit : std::to_string(ordinal)) result.push_back(digits[digit - '0']);
  return result;
}

}  // namespace kestrow::search
