/*
 * Finds English date and time phrases in a text and turns them into instants, reckoned from one
 * reading of the clock. The text is cut into tokens, then the parser walks them left to right,
 * jumping past a match or moving on by one token. Phrase methods take a token index and return a
 * piece with an exclusive end, or nothing, so a failed attempt leaves nothing to undo. Days stay
 * calendar days until a time, or noon by default, is joined to them; offsets in hours and minutes
 * are instants from the start.
 */
#include "platform/base/DateDetector.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/base/CaseFold.h"
#include "platform/base/CharClass.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kf {
namespace {

enum class TokenKind { word, number, space, punct, foreign };

// Words are runs of ASCII letters and numbers runs of ASCII digits; `foreign` is a run of any
// other letters or digits, kept only so that a phrase glued to one is not taken as a word.
struct Token {
  TokenKind kind;
  // Offsets into the original text in UTF-16 units, end exclusive; the match ranges are built from
  // them.
  size_t start;
  size_t end;
  Text text;  // lower-cased for words
};

bool isAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The ASCII tests come first, so only letters and digits outside ASCII can reach `foreign`.
TokenKind kindOf(char32_t c) {
  if (isAsciiLetter(c)) return TokenKind::word;
  if (isAsciiDigit(c)) return TokenKind::number;
  if (isWhitespaceOrNewline(c)) return TokenKind::space;
  if (isLetterScalar(c) || isDecimalDigit(c)) return TokenKind::foreign;
  return TokenKind::punct;
}

std::vector<Token> tokenize(TextView text) {
  std::vector<Token> tokens;
  size_t offset = 0;
  while (offset < text.size()) {
    const char32_t first = scalarAt(text, static_cast<int64_t>(offset));
    const TokenKind kind = kindOf(first);
    // A scalar above 0xFFFF takes two UTF-16 units, so stepping by one would land inside a
    // surrogate pair.
    size_t end = offset + (first > 0xFFFF ? 2 : 1);
    // Punctuation is never merged into runs: each mark is its own token, which lets the parser
    // count on fixed positions. "5/15" is number, punct, number, and "..." is three tokens.
    if (kind != TokenKind::punct) {
      while (end < text.size()) {
        const char32_t next = scalarAt(text, static_cast<int64_t>(end));
        if (kindOf(next) != kind) break;
        end += next > 0xFFFF ? 2 : 1;
      }
    }
    Text piece(text.substr(offset, end - offset));
    if (kind == TokenKind::word) piece = lowerDefault(piece);
    tokens.push_back(Token{.kind = kind, .start = offset, .end = end, .text = std::move(piece)});
    offset = end;
  }
  return tokens;
}

struct Day {
  int year;
  int month;
  int day;
};

struct TimeOfDay {
  int hour;
  int minute;
};

// What a parsed piece ends at (a token index, exclusive) and what it means.
template <class T>
struct Piece {
  size_t end;
  T value;
};

// A day, or an exact instant for offsets in hours and minutes.
using DayOrInstant = std::variant<Day, Date>;

// What a whole phrase means, and whether it said more than the day.
struct Moment {
  Date date;
  bool hasTime;
};

constexpr std::array<std::u16string_view, 7> weekdayNames = {
    u"sunday", u"monday", u"tuesday", u"wednesday", u"thursday", u"friday", u"saturday"};
constexpr std::array<std::u16string_view, 12> monthNames = {
    u"january", u"february", u"march",     u"april",   u"may",      u"june",
    u"july",    u"august",   u"september", u"october", u"november", u"december"};
// The position of a word is its value, which amountAt relies on, so the order must not change.
constexpr std::array<std::u16string_view, 13> numberWords = {
    u"zero",  u"one",   u"two",  u"three", u"four",   u"five",  u"six",
    u"seven", u"eight", u"nine", u"ten",   u"eleven", u"twelve"};

// 1 (Sunday) … 7 (Saturday).
std::optional<int> weekdayNumber(std::u16string_view word) {
  for (size_t index = 0; index < weekdayNames.size(); ++index) {
    if (word == weekdayNames[index]) return static_cast<int>(index) + 1;
  }
  constexpr std::array<std::pair<std::u16string_view, int>, 10> shortForms = {{
      {u"sun", 1},
      {u"mon", 2},
      {u"tue", 3},
      {u"tues", 3},
      {u"wed", 4},
      {u"thu", 5},
      {u"thur", 5},
      {u"thurs", 5},
      {u"fri", 6},
      {u"sat", 7},
  }};
  for (const auto& [form, number] : shortForms) {
    if (word == form) return number;
  }
  return std::nullopt;
}

// Accepts a full name, "sept", or the first three letters, and gives 1 to 12. The word must
// already be lower case, as the tokenizer leaves it.
std::optional<int> monthNumber(std::u16string_view word) {
  for (size_t index = 0; index < monthNames.size(); ++index) {
    if (word == monthNames[index]) return static_cast<int>(index) + 1;
    if (word == u"sept" && index == 8) return 9;
    // Three-letter forms: "jan", "feb", … ("may" is its own full name).
    if (word.size() == 3 && monthNames[index].substr(0, 3) == word) {
      return static_cast<int>(index) + 1;
    }
  }
  return std::nullopt;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since `at` throws for an index outside the table; isValidDay tests the
// month before it calls this.
int daysInMonth(int year, int month) {
  constexpr std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year)) return 29;
  return lengths.at(static_cast<size_t>(month - 1));
}

bool isValidDay(const Day& day) {
  return day.month >= 1 && day.month <= 12 && day.day >= 1 &&
         day.day <= daysInMonth(day.year, day.month);
}

// Gives nothing for a token that is not a number or has more than `maxDigits` digits. The callers
// pass 2 or 4, so the value stays at or below 9999 and cannot overflow. Leading zeros count as
// digits: "05" is 5, but "005" fails a limit of 2.
std::optional<int> smallNumber(const Token& token, size_t maxDigits) {
  if (token.kind != TokenKind::number || token.text.size() > maxDigits) return std::nullopt;
  int value = 0;
  for (const char16_t digit : token.text) value = value * 10 + (digit - u'0');
  return value;
}

// Parses one text against one fixed `now`. The token list does not change after construction, so
// string views into token texts stay valid while a phrase is parsed. The calendar is held by
// reference and must outlive the parser.
class Parser {
 public:
  Parser(TextView text, const Calendar& calendar, Date now)
      : tokens_(tokenize(text)), calendar_(calendar), now_(now) {
    if (auto parts = calendar_.components(now)) {
      today_ = Day{.year = parts->year, .month = parts->month, .day = parts->day};
    }
  }

  std::vector<DateDetectorMatch> run() {
    std::vector<DateDetectorMatch> found;
    // The phrase methods dereference today_ without testing it, so this check has to come before
    // them.
    if (!today_) return found;
    size_t index = 0;
    while (index < tokens_.size()) {
      if (auto match = phraseAt(index)) {
        found.push_back(DateDetectorMatch{
            .range = Range{.location = static_cast<int64_t>(tokens_[index].start),
                           .length = static_cast<int64_t>(tokens_[match->end - 1].end -
                                                          tokens_[index].start)},
            .date = match->value.date,
            .hasTime = match->value.hasTime});
        // A piece ends at least one token past its start, so the loop moves forward and matches
        // cannot overlap. It also makes `end - 1` above a valid index.
        index = match->end;
      } else {
        ++index;
      }
    }
    return found;
  }

 private:
  // ---- tokens

  [[nodiscard]] bool isKind(size_t index, TokenKind kind) const {
    return index < tokens_.size() && tokens_[index].kind == kind;
  }
  [[nodiscard]] bool isWord(size_t index, std::u16string_view word) const {
    return isKind(index, TokenKind::word) && tokens_[index].text == word;
  }
  [[nodiscard]] bool isPunct(size_t index, char16_t c) const {
    return isKind(index, TokenKind::punct) && tokens_[index].text.size() == 1 &&
           tokens_[index].text[0] == c;
  }
  [[nodiscard]] size_t skipSpace(size_t index) const {
    return isKind(index, TokenKind::space) ? index + 1 : index;
  }
  // A phrase must not be glued to a letter or digit on either side.
  [[nodiscard]] bool isBoundary(size_t index) const {
    // The end of the text counts as a boundary.
    if (index >= tokens_.size()) return true;
    const TokenKind kind = tokens_[index].kind;
    return kind == TokenKind::space || kind == TokenKind::punct;
  }
  // `end` is exclusive, so the token at `end` is the first one after the phrase. "today5" is a
  // word and a number token, and the number there rejects "today".
  [[nodiscard]] bool hasBoundaries(size_t start, size_t end) const {
    return (start == 0 || isBoundary(start - 1)) && isBoundary(end);
  }

  // ---- calendar

  [[nodiscard]] std::optional<Date> noonOf(const Day& day) const {
    // Noon stands for the day in calendar arithmetic because it is far from midnight, where a
    // clock change could tip the result into a neighbouring day.
    return calendar_.date(day.year, day.month, day.day, 12);
  }
  [[nodiscard]] std::optional<Day> dayOf(std::optional<Date> date) const {
    if (!date) return std::nullopt;
    const auto parts = calendar_.components(*date);
    if (!parts) return std::nullopt;
    return Day{.year = parts->year, .month = parts->month, .day = parts->day};
  }
  // Goes from day to noon, adds the amount with the calendar, and takes the day of the result.
  // Nothing comes back if any of these steps fails.
  [[nodiscard]] std::optional<Day> shifted(const Day& day, CalendarUnit unit,
                                           int64_t amount) const {
    const auto noon = noonOf(day);
    if (!noon) return std::nullopt;
    return dayOf(calendar_.adding(unit, amount, *noon));
  }
  [[nodiscard]] std::optional<int> weekdayOf(const Day& day) const {
    const auto noon = noonOf(day);
    return noon ? calendar_.weekday(*noon) : std::nullopt;
  }
  // The day with that month and day of month on or after today.
  [[nodiscard]] std::optional<Day> upcoming(int month, int dayOfMonth) const {
    Day day{.year = today_->year, .month = month, .day = dayOfMonth};
    // With today 2026-05-15, "May 15" stays in 2026 while "May 14" becomes 2027-05-14. Validity is
    // tested after the year is chosen, so February 29 gives nothing unless that year is a leap
    // year; later years are not tried.
    if (month < today_->month || (month == today_->month && dayOfMonth < today_->day)) {
      ++day.year;
    }
    if (!isValidDay(day)) return std::nullopt;
    return day;
  }

  // ---- phrases

  std::optional<Piece<Moment>> phraseAt(size_t start) {
    if (auto day = dayPhrase(start)) {
      if (const Day* calendarDay = std::get_if<Day>(&day->value)) {
        size_t next = skipSpace(day->end);
        // Lets "Friday, 3pm" read as one phrase. The comma is only consumed if a time follows, as
        // the day-only result below ends at day->end.
        if (isPunct(next, u',')) next = skipSpace(next + 1);
        if (auto time = timePhrase(next); time && hasBoundaries(start, time->end)) {
          if (auto date = at(*calendarDay, time->value))
            return Piece<Moment>{time->end, {*date, true}};
        }
        if (hasBoundaries(start, day->end)) {
          // A day without a time is placed at noon, and the false flag tells the caller that the
          // hour was not in the text.
          if (auto date = at(*calendarDay, TimeOfDay{.hour = 12, .minute = 0})) {
            return Piece<Moment>{day->end, {*date, false}};
          }
        }
      } else if (hasBoundaries(start, day->end)) {
        return Piece<Moment>{day->end, {std::get<Date>(day->value), true}};
      }
    }
    if (auto time = timePhrase(start)) {
      size_t next = skipSpace(time->end);
      if (isWord(next, u"on")) next = skipSpace(next + 1);
      if (auto day = dayPhrase(next);
          day && std::holds_alternative<Day>(day->value) && hasBoundaries(start, day->end)) {
        if (auto date = at(std::get<Day>(day->value), time->value)) {
          return Piece<Moment>{day->end, {*date, true}};
        }
      }
      if (hasBoundaries(start, time->end)) {
        // A time alone means today, even when that time has already passed.
        if (auto date = at(*today_, time->value)) return Piece<Moment>{time->end, {*date, true}};
      }
    }
    return std::nullopt;
  }

  [[nodiscard]] std::optional<Date> at(const Day& day, TimeOfDay time) const {
    return calendar_.date(day.year, day.month, day.day, time.hour, time.minute);
  }

  std::optional<Piece<DayOrInstant>> dayPhrase(size_t start) {
    using Parse = std::optional<Piece<DayOrInstant>> (Parser::*)(size_t);
    // The first parser that succeeds wins, so order matters where two could start on the same
    // word. `weekday` sees "next week" first, finds no weekday name and gives up, which leaves it
    // to `relativePeriod`.
    for (Parse parse :
         {&Parser::relativeDay, &Parser::weekday, &Parser::relativePeriod, &Parser::offset,
          &Parser::monthFirstDate, &Parser::dayFirstDate, &Parser::numericDate}) {
      if (auto piece = (this->*parse)(start)) return piece;
    }
    return std::nullopt;
  }

  static std::optional<Piece<DayOrInstant>> dayPiece(size_t end, std::optional<Day> day) {
    if (!day) return std::nullopt;
    return Piece<DayOrInstant>{end, *day};
  }

  std::optional<Piece<DayOrInstant>> relativeDay(size_t start) {
    if (isWord(start, u"today")) return dayPiece(start + 1, today_);
    if (isWord(start, u"tomorrow"))
      return dayPiece(start + 1, shifted(*today_, CalendarUnit::day, 1));
    if (isWord(start, u"yesterday")) {
      return dayPiece(start + 1, shifted(*today_, CalendarUnit::day, -1));
    }
    return std::nullopt;
  }

  // A bare name or "this" gives the next such day counting today, "last" the latest one before
  // today, and "next" the one in the following calendar week. On Wednesday 2026-05-13 with weeks
  // starting on Monday, "Friday" is May 15, "last Friday" is May 8 and "next Friday" is May 22.
  std::optional<Piece<DayOrInstant>> weekday(size_t start) {
    size_t index = start;
    std::u16string_view modifier;
    if (isWord(index, u"this") || isWord(index, u"next") || isWord(index, u"last")) {
      modifier = tokens_[index].text;
      index = skipSpace(index + 1);
    }
    if (!isKind(index, TokenKind::word)) return std::nullopt;
    const auto target = weekdayNumber(tokens_[index].text);
    const auto todayWeekday = weekdayOf(*today_);
    if (!target || !todayWeekday) return std::nullopt;
    size_t end = index + 1;
    // The point of a short form belongs to it ("Fri."); after a full name it ends a sentence.
    const bool isFullName = std::find(weekdayNames.begin(), weekdayNames.end(),
                                      tokens_[index].text) != weekdayNames.end();
    if (!isFullName && isPunct(end, u'.')) ++end;
    if (modifier == u"last") {
      // Adding 7 keeps the left side of % from going negative. From Wednesday (4) back to Friday
      // (6) is (4 - 6 + 7) % 7 = 5 days; a result of 0 means today's own weekday, which becomes a
      // full week back.
      const int back = (*todayWeekday - *target + 7) % 7;
      return dayPiece(end, shifted(*today_, CalendarUnit::day, back == 0 ? -7 : -back));
    }
    if (modifier == u"next") {
      const auto weekStart = dayOf(calendar_.startOfWeek(now_));
      if (!weekStart) return std::nullopt;
      // Days from the start of the week to the target, so it follows the calendar's first weekday.
      // For Friday (6) and a first weekday of Monday (2) this is 4, and the shift from the week's
      // start is 11.
      const int ahead = (*target - calendar_.firstWeekday() + 7) % 7;
      return dayPiece(end, shifted(*weekStart, CalendarUnit::day, 7 + ahead));
    }
    return dayPiece(end, shifted(*today_, CalendarUnit::day, (*target - *todayWeekday + 7) % 7));
  }

  std::optional<Piece<DayOrInstant>> relativePeriod(size_t start) {
    int sign = 0;
    if (isWord(start, u"next")) sign = 1;
    if (isWord(start, u"last")) sign = -1;
    if (sign == 0) return std::nullopt;
    const size_t index = skipSpace(start + 1);
    if (isWord(index, u"week"))
      return dayPiece(index + 1, shifted(*today_, CalendarUnit::day, 7 * sign));
    if (isWord(index, u"month"))
      return dayPiece(index + 1, shifted(*today_, CalendarUnit::month, sign));
    if (isWord(index, u"year"))
      return dayPiece(index + 1, shifted(*today_, CalendarUnit::year, sign));
    return std::nullopt;
  }

  // Takes up to four digits, "a" or "an" as 1, or a number word from "one" to "twelve". The search
  // starts at 1, so the word "zero" is no amount, though the digit 0 is.
  [[nodiscard]] std::optional<int> amountAt(size_t index) const {
    if (index < tokens_.size()) {
      if (auto number = smallNumber(tokens_[index], 4)) return number;
    }
    if (isWord(index, u"a") || isWord(index, u"an")) return 1;
    if (!isKind(index, TokenKind::word)) return std::nullopt;
    for (size_t value = 1; value < numberWords.size(); ++value) {
      if (tokens_[index].text == numberWords[value]) return static_cast<int>(value);
    }
    return std::nullopt;
  }

  // "in 3 days", "2 weeks ago", "in 90 minutes".
  std::optional<Piece<DayOrInstant>> offset(size_t start) {
    const bool future = isWord(start, u"in");
    const size_t amountIndex = future ? skipSpace(start + 1) : start;
    const auto amount = amountAt(amountIndex);
    const size_t unitIndex = skipSpace(amountIndex + 1);
    if (!amount || !isKind(unitIndex, TokenKind::word)) return std::nullopt;
    size_t end = unitIndex + 1;
    int sign = 1;
    // Without a leading "in" the phrase needs "ago", so a plain length of time such as "3 days" is
    // not taken as a date.
    if (!future) {
      const size_t agoIndex = skipSpace(end);
      if (!isWord(agoIndex, u"ago")) return std::nullopt;
      end = agoIndex + 1;
      sign = -1;
    }
    const std::u16string_view unit = tokens_[unitIndex].text;
    auto unitIs = [&](std::u16string_view one, std::u16string_view many) {
      return unit == one || unit == many;
    };
    if (unitIs(u"hour", u"hours") || unitIs(u"hr", u"hrs")) {
      // Counted from the current instant, not from today's noon, so this carries a time of its
      // own; the units from days upward give a calendar day instead.
      return Piece<DayOrInstant>{end, now_.addingSeconds(sign * *amount * 3600.0)};
    }
    if (unitIs(u"minute", u"minutes") || unitIs(u"min", u"mins")) {
      return Piece<DayOrInstant>{end, now_.addingSeconds(sign * *amount * 60.0)};
    }
    if (unitIs(u"day", u"days"))
      return dayPiece(end, shifted(*today_, CalendarUnit::day, sign * *amount));
    if (unitIs(u"week", u"weeks")) {
      return dayPiece(end, shifted(*today_, CalendarUnit::day, 7 * sign * *amount));
    }
    if (unitIs(u"month", u"months")) {
      return dayPiece(end, shifted(*today_, CalendarUnit::month, sign * *amount));
    }
    if (unitIs(u"year", u"years")) {
      return dayPiece(end, shifted(*today_, CalendarUnit::year, sign * *amount));
    }
    return std::nullopt;
  }

  // A month name and an optional "." after a short form: index past it, and the month.
  [[nodiscard]] std::optional<Piece<int>> monthAt(size_t index) const {
    if (!isKind(index, TokenKind::word)) return std::nullopt;
    const auto month = monthNumber(tokens_[index].text);
    if (!month) return std::nullopt;
    size_t end = index + 1;
    // "may" is a full name although it has three letters, so the point in "in May." stays outside
    // the match, while the one in "Jan. 5" is consumed.
    const bool isFullName =
        std::find(monthNames.begin(), monthNames.end(), tokens_[index].text) != monthNames.end();
    if (!isFullName && isPunct(end, u'.')) {
      ++end;
    }
    return Piece<int>{end, *month};
  }

  // A day of the month with an optional ordinal suffix glued to it ("15th").
  [[nodiscard]] std::optional<Piece<int>> dayOfMonthAt(size_t index) const {
    if (index >= tokens_.size()) return std::nullopt;
    const auto day = smallNumber(tokens_[index], 2);
    // Only the widest range is tested here, as the month may not be known yet; isValidDay later
    // rejects cases such as April 31.
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    size_t end = index + 1;
    for (const char16_t* suffix : {u"st", u"nd", u"rd", u"th"}) {
      // No space is skipped, so "15 th" does not count as an ordinal. Which suffix belongs to
      // which number is not checked.
      if (isWord(end, suffix)) return Piece<int>{end + 1, *day};
    }
    return Piece<int>{end, *day};
  }

  // ", 2026" or " 2026" after a date.
  [[nodiscard]] std::optional<Piece<int>> yearAfter(size_t index) const {
    size_t next = index;
    if (isPunct(next, u',')) ++next;
    next = skipSpace(next);
    // Exactly four digits are required, so in "May 15, 20 people" the 20 is not read as a year.
    if (next >= tokens_.size() || tokens_[next].text.size() != 4) return std::nullopt;
    const auto year = smallNumber(tokens_[next], 4);
    if (!year) return std::nullopt;
    return Piece<int>{next + 1, *year};
  }

  std::optional<Piece<DayOrInstant>> datedPiece(size_t end, int month, int dayOfMonth) {
    if (auto year = yearAfter(end)) {
      const Day day{.year = year->value, .month = month, .day = dayOfMonth};
      // An impossible day in a written year gives nothing rather than falling back to another
      // year: "Feb 29, 2027" is not a date here.
      return dayPiece(year->end, isValidDay(day) ? std::optional<Day>(day) : std::nullopt);
    }
    return dayPiece(end, upcoming(month, dayOfMonth));
  }

  // "May 15", "May 15th, 2026".
  std::optional<Piece<DayOrInstant>> monthFirstDate(size_t start) {
    const auto month = monthAt(start);
    if (!month) return std::nullopt;
    const auto day = dayOfMonthAt(skipSpace(month->end));
    if (!day) return std::nullopt;
    return datedPiece(day->end, month->value, day->value);
  }

  // "15 May", "15th of May 2026".
  std::optional<Piece<DayOrInstant>> dayFirstDate(size_t start) {
    const auto day = dayOfMonthAt(start);
    if (!day) return std::nullopt;
    size_t index = skipSpace(day->end);
    if (isWord(index, u"of")) index = skipSpace(index + 1);
    const auto month = monthAt(index);
    if (!month) return std::nullopt;
    return datedPiece(month->end, month->value, day->value);
  }

  // "2026-05-15", "2026/05/15", "5/15/2026", "5/15/26", "5/15".
  std::optional<Piece<DayOrInstant>> numericDate(size_t start) {
    if (!isKind(start, TokenKind::number)) return std::nullopt;
    const Token& first = tokens_[start];
    // Four leading digits mean year, month, day; otherwise the month comes first. In the
    // year-first form both separators must be the same, so "2026-05/15" fails.
    if (first.text.size() == 4) {
      for (const char16_t separator : {u'-', u'/'}) {
        // A mark at start + 3 proves that start + 2 exists, but start + 4 still needs its own
        // bounds check.
        if (isPunct(start + 1, separator) && isPunct(start + 3, separator)) {
          const auto month = smallNumber(tokens_[start + 2], 2);
          const auto day =
              start + 4 < tokens_.size() ? smallNumber(tokens_[start + 4], 2) : std::nullopt;
          if (!month || !day) return std::nullopt;
          const Day value{.year = *smallNumber(first, 4), .month = *month, .day = *day};
          return dayPiece(start + 5, isValidDay(value) ? std::optional<Day>(value) : std::nullopt);
        }
      }
      return std::nullopt;
    }
    const auto month = smallNumber(first, 2);
    if (!month || !isPunct(start + 1, u'/') || start + 2 >= tokens_.size()) return std::nullopt;
    const auto day = smallNumber(tokens_[start + 2], 2);
    if (!day || *month < 1 || *month > 12) return std::nullopt;
    // A slash followed by another token commits to the form with a year: if that token is not a
    // number of two or four digits, the whole date fails instead of shrinking to month and day.
    if (isPunct(start + 3, u'/') && start + 4 < tokens_.size()) {
      const Token& yearToken = tokens_[start + 4];
      auto year = smallNumber(yearToken, 4);
      if (!year || (yearToken.text.size() != 2 && yearToken.text.size() != 4)) return std::nullopt;
      // Two digits are always placed in the 2000s: "5/15/26" is 2026 and "5/15/99" is 2099.
      if (yearToken.text.size() == 2) *year += 2000;
      const Day value{.year = *year, .month = *month, .day = *day};
      return dayPiece(start + 5, isValidDay(value) ? std::optional<Day>(value) : std::nullopt);
    }
    return dayPiece(start + 3, upcoming(*month, *day));
  }

  // "3pm", "3:30 p.m.", "15:30", "noon", "midnight", each optionally after "at".
  std::optional<Piece<TimeOfDay>> timePhrase(size_t start) {
    size_t index = start;
    if (isWord(index, u"at")) index = skipSpace(index + 1);
    if (isWord(index, u"noon")) return Piece<TimeOfDay>{index + 1, TimeOfDay{12, 0}};
    if (isWord(index, u"midnight")) return Piece<TimeOfDay>{index + 1, TimeOfDay{0, 0}};
    if (index >= tokens_.size()) return std::nullopt;
    const auto hour = smallNumber(tokens_[index], 2);
    if (!hour) return std::nullopt;
    size_t end = index + 1;
    std::optional<int> minute;
    if (isPunct(end, u':') && end + 1 < tokens_.size() && tokens_[end + 1].text.size() == 2) {
      minute = smallNumber(tokens_[end + 1], 2);
      if (!minute || *minute > 59) return std::nullopt;
      end += 2;
    }
    // `end` itself does not move over the space, so a time without am/pm does not take the space
    // after it into the match.
    if (auto meridiem = meridiemAt(skipSpace(end))) {
      if (*hour < 1 || *hour > 12) return std::nullopt;
      // The remainder turns 12 into 0 before the afternoon shift: "12am" is 0, "12pm" is 12 and
      // "3pm" is 15. Hours outside 1 to 12 were refused above, so "15:30 pm" is no time.
      const int hour24 = *hour % 12 + (meridiem->value ? 12 : 0);
      return Piece<TimeOfDay>{meridiem->end, TimeOfDay{hour24, minute.value_or(0)}};
    }
    if (!minute || *hour > 23) return std::nullopt;
    return Piece<TimeOfDay>{end, TimeOfDay{*hour, *minute}};
  }

  // "am"/"pm" or "a.m."/"p.m." (the last point optional): true for afternoon.
  [[nodiscard]] std::optional<Piece<bool>> meridiemAt(size_t index) const {
    if (isWord(index, u"am")) return Piece<bool>{index + 1, false};
    if (isWord(index, u"pm")) return Piece<bool>{index + 1, true};
    if ((isWord(index, u"a") || isWord(index, u"p")) && isPunct(index + 1, u'.') &&
        isWord(index + 2, u"m")) {
      // A last point is taken into the match even where it also ends the sentence.
      const size_t end = isPunct(index + 3, u'.') ? index + 4 : index + 3;
      return Piece<bool>{end, tokens_[index].text == u"p"};
    }
    return std::nullopt;
  }

  // The constructor fills these in declaration order, and today_ stays empty when the calendar
  // cannot split `now` into parts.
  std::vector<Token> tokens_;
  const Calendar& calendar_;
  Date now_;
  std::optional<Day> today_;
};

}  // namespace

std::vector<DateDetectorMatch> DateDetector::matches(TextView text) const {
  // The clock is read once per call, so every phrase in the text is measured from the same
  // instant.
  return Parser(text, calendar_, clock_.now()).run();
}

}  // namespace kf
