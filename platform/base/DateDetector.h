#pragma once

#include <vector>

#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kf {

// One date phrase found in a text.
struct DateDetectorMatch {
  // UTF-16 range of the phrase in the searched text.
  Range range;
  // The instant the phrase means.
  Date date;
  // Whether the phrase names a time of day or an offset in hours or minutes ("tomorrow at
  // 3pm", "15:30", "in 2 hours"), not only a day (which means noon of that day).
  bool hasTime = false;

  bool operator==(const DateDetectorMatch&) const = default;
};

// Finds English date and time phrases in free text and says which instant each means, read
// in the calendar's time zone and resolved against the clock's now. Recognised, any case:
//   days      "today", "tomorrow", "yesterday"; weekday names and their short forms
//             ("friday", "fri"), alone or after "this", "next" or "last"; "next week",
//             "last week", "next month", "last month", "next year", "last year"
//   offsets   "in 3 days", "in a week", "in two months", "2 weeks ago"; with hours or minutes
//             ("in 2 hours", "in 90 minutes") the offset is taken from now exactly
//   dates     "May 15", "May 15th, 2026", "15 May", "15th of May 2026", "Sept. 3";
//             "2026-05-15", "2026/05/15", "5/15/2026", "5/15/26", "5/15"
//   times     "3pm", "3 p.m.", "3:30 am", "15:30", "noon", "midnight", optionally after "at"
//   together  a day then a time ("tomorrow at 3pm", "May 15, 15:30") or a time then a day
//             ("3pm tomorrow", "noon on Friday")
// A day without a time means noon of that day. A time alone means that time today. A weekday
// alone or after "this" is the next such day, today included; "next friday" is the Friday of
// the following week (weeks as the calendar counts them); "last friday" the latest Friday
// before today. A month-name or numeric date without a year is the next such day, today
// included. Impossible dates ("February 30") are no match.
//
// Phrases match whole words only ("todays" and "3pmx" are no match). The detector holds a
// reference to the clock, which must outlive it; it keeps no other state, so one detector may
// be used from several threads at once.
class DateDetector {
 public:
  DateDetector(const Clock& clock, Calendar calendar)
      : clock_(clock), calendar_(std::move(calendar)) {}

  // Every phrase found, in text order, never overlapping; the longest reading at each place
  // wins ("tomorrow at 3pm" is one match, not two).
  [[nodiscard]] std::vector<DateDetectorMatch> matches(TextView text) const;

 private:
  const Clock& clock_;
  Calendar calendar_;
};

}  // namespace kf
