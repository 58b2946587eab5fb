// The small readers of platform/base that take outside text, one per input (the first byte
// chooses), each held to its round trip where it has one:
// - ISO 8601 date-times and full dates, day stamps and compact time stamps: a text that
//   reads gives a date whose written form reads back to the same date;
// - ICU date patterns: reading never fails hard, and a date read with a fixed numeric pattern
//   is written back by that pattern to a text that reads to the same date;
// - C-locale integers and doubles: a read value written out reads back to itself;
// - Base64 and Base64url: decode then encode then decode is stable, and any bytes encode to a
//   text that decodes to them;
// - percent-encoding: the result holds only allowed characters and "%XX" escapes;
// - the date detector: matches lie inside the text, in order, never overlapping.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Base64.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/DateDetector.h"
#include "platform/base/DateFormat.h"
#include "platform/base/Iso8601.h"
#include "platform/base/Number.h"
#include "platform/base/TimeZone.h"
#include "platform/base/Url.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using kestrow::fuzz::check;

template <class Parse, class Format>
void checkDateRoundTrip(std::string_view text, Parse parse, Format format, const char* what) {
  const auto date = parse(text);
  if (!date) return;
  const std::string written = format(*date);
  const auto reread = parse(written);
  check(reread && *reread == *date, what, std::string(text) + " -> " + written);
}

void checkBase64(std::string_view bytes, bool url) {
  const auto decode = [url](std::string_view text) {
    return url ? kf::base64UrlDecode(text) : kf::base64Decode(text);
  };
  const auto encode = [url](std::string_view data) {
    return url ? kf::base64UrlEncode(data) : kf::base64Encode(data);
  };
  const auto roundTrip = decode(encode(bytes));
  check(roundTrip && *roundTrip == bytes, "encoded bytes decode to themselves");
  if (const auto decoded = decode(bytes)) {
    const auto again = decode(encode(*decoded));
    check(again && *again == *decoded, "decoded bytes re-encode to the same bytes");
  }
}

void checkPercentEncoding(kf::TextView text, bool unreservedOnly) {
  const auto& allowed = unreservedOnly ? kf::urlUnreservedAllowed : kf::urlQueryAllowed;
  const auto encoded = kf::percentEncoded(text, allowed);
  if (!encoded) return;
  const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  for (std::size_t index = 0; index < encoded->size(); ++index) {
    const char c = (*encoded)[index];
    if (c == '%' && !allowed.contains(U'%')) {
      check(index + 2 < encoded->size() && isHex((*encoded)[index + 1]) &&
                isHex((*encoded)[index + 2]),
            "a percent sign starts an escape", *encoded);
      index += 2;
      continue;
    }
    check(allowed.contains(static_cast<unsigned char>(c)), "only allowed characters unescaped",
          *encoded);
  }
}

void checkDetector(kf::TextView text) {
  static const kf::FakeClock clock(kf::Date::fromUnix(1778832000));  // 2026-05-15T08:00Z
  static const kf::DateDetector detector(clock, kf::Calendar::gregorian(kf::TimeZone::utc()));
  int64_t previousEnd = 0;
  for (const auto& match : detector.matches(text)) {
    check(match.range.location >= previousEnd && match.range.length > 0 &&
              match.range.end() <= static_cast<int64_t>(text.size()),
          "detector matches lie in the text, in order");
    previousEnd = match.range.end();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.byte();
  const std::string_view bytes = input.remainingBytes();
  const auto utc = kf::TimeZone::utc();
  switch (choice % 10) {
    case 0:
      checkDateRoundTrip(bytes, kf::parseIso8601, kf::formatIso8601, "ISO 8601 round trip");
      break;
    case 1:
      checkDateRoundTrip(bytes, kf::parseIsoFullDate, kf::formatIsoFullDate,
                         "ISO full date round trip");
      break;
    case 2:
      checkDateRoundTrip(
          bytes, [&](std::string_view text) { return kf::parseDayStamp(text, utc); },
          [&](kf::Date date) { return kf::formatDayStamp(date, utc); }, "day stamp round trip");
      break;
    case 3:
      checkDateRoundTrip(bytes, kf::parseCompactTimestamp, kf::formatCompactTimestamp,
                         "compact time stamp round trip");
      break;
    case 4: {
      // A pattern of the fuzzer's own (up to the first NUL), then the text to read with it.
      const std::string pattern(input.until(0));
      const kf::Text text = kf::toUtf16(input.remainingBytes());
      (void)kf::parseDate(text, pattern, "en_US_POSIX", utc, kf::CalendarKind::gregorian);
      static constexpr std::string_view fixed = "yyyy-MM-dd HH:mm:ss";
      if (const auto date =
              kf::parseDate(text, fixed, "en_US_POSIX", utc, kf::CalendarKind::gregorian)) {
        const kf::Text written =
            kf::formatDate(*date, fixed, "en_US_POSIX", utc, kf::CalendarKind::gregorian);
        const auto reread =
            kf::parseDate(written, fixed, "en_US_POSIX", utc, kf::CalendarKind::gregorian);
        check(reread && *reread == *date, "numeric date pattern round trip", kf::toUtf8(written));
      }
      break;
    }
    case 5: {
      if (const auto value = kf::parseInt64(bytes)) {
        check(kf::parseInt64(std::to_string(*value)) == value, "integer round trip");
      }
      const kf::Text text = kf::toUtf16(bytes);
      check(kf::parseInt64(text) == kf::parseInt64(kf::toUtf8(text)),
            "integers read the same from UTF-16 and UTF-8");
      break;
    }
    case 6: {
      if (const auto value = kf::parseDoubleC(bytes); value && std::isfinite(*value)) {
        const auto written = kf::formatC("%.17g", *value);
        const auto reread = kf::parseDoubleC(written);
        check(reread && *reread == *value, "double round trip", written);
      }
      const kf::Text text = kf::toUtf16(bytes);
      const auto wide = kf::parseDoubleC(text);
      const auto narrow = kf::parseDoubleC(kf::toUtf8(text));
      check(wide.has_value() == narrow.has_value() &&
                (!wide || *wide == *narrow || (std::isnan(*wide) && std::isnan(*narrow))),
            "doubles read the same from UTF-16 and UTF-8");
      break;
    }
    case 7:
      checkBase64(bytes, (choice & 0x80) != 0);
      break;
    case 8:
      checkPercentEncoding(kestrow::fuzz::textOf(bytes, (choice & 0x80) != 0),
                           (choice & 0x40) != 0);
      break;
    default:
      checkDetector(kestrow::fuzz::textOf(bytes, (choice & 0x80) != 0));
      break;
  }
  return 0;
}
