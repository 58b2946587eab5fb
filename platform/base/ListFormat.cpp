/*
 * Joins texts into a list in the wording of a locale by handing them to ICU's ListFormatter, with
 * a plain comma join whenever ICU reports a failure.
 */
#include "platform/base/ListFormat.h"

#include <memory>
#include <string>

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/base/CurrentLocale.h"

namespace kf {

namespace {

Text joinedWithCommas(const std::vector<Text>& items) {
  Text joined;
  for (size_t index = 0; index < items.size(); ++index) {
    if (index > 0) joined += u", ";
    joined += items[index];
  }
  return joined;
}

}  // namespace

Text formatList(const std::vector<Text>& items, std::string_view localeId) {
  // Lists of none or one need no conjunction, so they return before any locale data is loaded.
  if (items.size() < 2) return items.empty() ? Text() : items.front();
  UErrorCode status = U_ZERO_ERROR;
  // A string_view need not end in NUL, which the Locale constructor requires, hence the temporary
  // string.
  const icu::Locale locale(std::string(localeId).c_str());
  const std::unique_ptr<icu::ListFormatter> formatter(
      icu::ListFormatter::createInstance(locale, status));
  if (U_FAILURE(status) || formatter == nullptr) return joinedWithCommas(items);
  std::vector<icu::UnicodeString> strings;
  strings.reserve(items.size());
  for (const Text& item : items) {
    strings.emplace_back(item.data(), static_cast<int32_t>(item.size()));
  }
  icu::UnicodeString result;
  formatter->format(strings.data(), static_cast<int32_t>(strings.size()), result, status);
  // `status` carries over from creating the formatter, and a failed format may leave `result`
  // incomplete, so the join starts afresh from `items`.
  if (U_FAILURE(status)) return joinedWithCommas(items);
  // The length is passed because ICU's buffer is not guaranteed to end in NUL.
  return Text(result.getBuffer(), static_cast<size_t>(result.length()));
}

Text formatList(const std::vector<Text>& items) { return formatList(items, currentLocaleId()); }

}  // namespace kf
