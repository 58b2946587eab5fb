#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/math/MathError.h"
#include "platform/base/Calendar.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::math {

// A calendar day of the math language, always a real day of the years 1 to 9999 in the
// proleptic calendar of kf::Calendar::gregorian (Julian before 1582-10-15). Only the factories
// make one, so every value is valid. Orders by year, then month, then day.
class FormulaDate {
 public:
  // Nothing unless the three numbers name a real day in range: 2023-02-29, 31 April, day 0,
  // month 13, year 0 and year 10000 all give nothing.
  static std::optional<FormulaDate> make(int64_t year, int64_t month, int64_t day);
  // The day of an instant read in `calendar`; nothing when that day lies outside the years
  // 1 to 9999.
  static std::optional<FormulaDate> fromDate(kf::Date date, const kf::Calendar& calendar);
  // The text form "YYYY-MM-DD" exactly (ten bytes, no blanks); nothing for anything else,
  // including well-shaped texts that name no day ("2024-02-30").
  static std::optional<FormulaDate> fromIso8601(std::string_view text);
  static std::optional<FormulaDate> fromIso8601(kf::TextView text);
  // The shape of the text form, without asking whether the day exists.
  static bool hasISO8601Shape(std::string_view text);
  static bool hasISO8601Shape(kf::TextView text);

  [[nodiscard]] int64_t year() const { return year_; }
  [[nodiscard]] int64_t month() const { return month_; }
  [[nodiscard]] int64_t day() const { return day_; }

  // "0005-03-07": four year digits, two month digits, two day digits.
  [[nodiscard]] std::string iso8601() const;

  // Noon of this day in the calendar's time zone; noon keeps day steps clear of
  // daylight-saving changes. Fails with "Invalid calendar date".
  [[nodiscard]] MathResult<kf::Date> date(const kf::Calendar& calendar) const;
  // This day moved by `days`; fails with "Date arithmetic overflow" when the result leaves
  // the years 1 to 9999 (counts beyond that span are refused before the calendar sees them).
  [[nodiscard]] MathResult<FormulaDate> adding(int64_t days, const kf::Calendar& calendar) const;
  // Days from `other` to this day, positive when this day is later; fails with
  // "Date arithmetic failed" when the calendar gives no count.
  [[nodiscard]] MathResult<int64_t> daysSince(const FormulaDate& other,
                                              const kf::Calendar& calendar) const;

  bool operator==(const FormulaDate&) const = default;
  auto operator<=>(const FormulaDate&) const = default;

 private:
  FormulaDate(int64_t year, int64_t month, int64_t day) : year_(year), month_(month), day_(day) {}

  int64_t year_;
  int64_t month_;
  int64_t day_;
};

}  // namespace kestrow::math
