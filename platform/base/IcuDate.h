/*
 * Dates and text convert in both directions here, zones and locales only towards ICU.
 */
#pragma once

// Private to platform/base: the bridge between our date types and ICU's.

#include <memory>
#include <string_view>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/base/Date.h"
#include "platform/base/Text.h"
#include "platform/base/TimeZone.h"

namespace kf::icudate {

// ICU counts milliseconds since 1970.
inline UDate toUDate(Date date) { return date.unixTime() * 1000.0; }
inline Date fromUDate(UDate millis) { return Date::fromUnix(millis / 1000.0); }

// createTimeZone gives ownership to the caller. For an ID that ICU does not know it returns its
// unknown zone, which behaves as GMT, not null.
inline std::unique_ptr<icu::TimeZone> makeZone(const TimeZone& zone) {
  return std::unique_ptr<icu::TimeZone>(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.id())));
}

inline icu::Locale makeLocale(std::string_view localeId) {
  // The copy supplies the terminating null that ICU needs and a string_view need not have.
  return icu::Locale(std::string(localeId).c_str());
}

inline Text toText(const icu::UnicodeString& text) {
  return Text(text.getBuffer(), static_cast<size_t>(text.length()));
}

inline icu::UnicodeString toUnicodeString(TextView text) {
  return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace kf::icudate
