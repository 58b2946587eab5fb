/*
 * Wraps ICU's regular expressions for UTF-16 text. Compiling yields a shared immutable pattern; a
 * search then aliases the text without copying, builds its own matcher with the time limit
 * applied, and turns ICU's group offsets into ranges. ICU failures in a search are not reported:
 * they end as no match, fewer matches or unchanged text. The escape functions work on characters
 * alone and need no pattern.
 */
#include "platform/base/Regex.h"

#include <algorithm>
#include <limits>

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace kf {
namespace {

// ICU string lengths are int32_t. The callers of alias compare against this first, because its
// cast would otherwise cut a longer size.
constexpr auto maxIcuLength = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// A read-only alias of `text`: no copy. The view must outlive every matcher reading it.
icu::UnicodeString alias(TextView text) {
  // The false says that the buffer need not end in a NUL, which a view does not promise.
  return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

uint32_t icuFlags(const RegexOptions& options) {
  uint32_t flags = 0;
  if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options.dotAll) flags |= UREGEX_DOTALL;
  if (options.multiline) flags |= UREGEX_MULTILINE;
  return flags;
}

// Call it only after a successful find, while the matcher still holds that match. For "(a)|(b)" on
// "b", group 0 and group 2 are location 0, length 1, and group 1 is Range{}.
RegexMatch currentMatch(const icu::RegexMatcher& matcher) {
  UErrorCode status = U_ZERO_ERROR;
  RegexMatch match;
  const int32_t count = matcher.groupCount();
  match.groups.reserve(static_cast<size_t>(count) + 1);
  for (int32_t group = 0; group <= count; ++group) {
    const int64_t start = matcher.start64(group, status);
    const int64_t end = matcher.end64(group, status);
    if (U_FAILURE(status) || start < 0) {
      match.groups.push_back(Range{});
      // ICU functions do nothing when handed a failed status, so without this reset one failing
      // group would also lose the groups after it.
      status = U_ZERO_ERROR;
    } else {
      match.groups.push_back(Range{.location = start, .length = end - start});
    }
  }
  // Group 0 is pushed on every path through the loop, so front() always exists.
  match.range = match.groups.front();
  return match;
}

}  // namespace

Range RegexMatch::group(size_t index) const {
  return index < groups.size() ? groups[index] : Range{};
}

Regex::Regex(std::shared_ptr<const icu::RegexPattern> pattern, RegexOptions options)
    : pattern_(std::move(pattern)), options_(options) {}

Expected<Regex, RegexError> Regex::compile(TextView pattern, RegexOptions options) {
  if (pattern.size() > maxIcuLength) return unexpected(RegexError{.message = "pattern too long"});
  UParseError parseError{};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(alias(pattern), icuFlags(options), parseError, status));
  if (U_FAILURE(status) || !compiled) {
    return unexpected(RegexError{.message = u_errorName(status), .offset = parseError.offset});
  }
  return Regex(std::shared_ptr<const icu::RegexPattern>(std::move(compiled)), options);
}

namespace {

// A matcher over `input` with the time limit of `options`, or null when ICU refuses.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern,
                                               const icu::UnicodeString& input,
                                               const RegexOptions& options) {
  // The matcher refers to the input and the pattern and does not own them. Callers therefore keep
  // the input in a named local declared before the matcher, which is then destroyed last.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
  if (U_FAILURE(status)) return nullptr;
  // Zero and negative limits both leave the matcher without a limit.
  if (options.timeLimit > 0) matcher->setTimeLimit(options.timeLimit, status);
  return U_SUCCESS(status) ? std::move(matcher) : nullptr;
}

}  // namespace

std::optional<RegexMatch> Regex::firstMatch(TextView text) const {
  return firstMatch(text, Range{.location = 0, .length = static_cast<int64_t>(text.size())});
}

std::optional<RegexMatch> Regex::firstMatch(TextView text, Range within) const {
  const auto size = static_cast<int64_t>(text.size());
  // A location equal to the size is allowed: the region is then empty, and a pattern that can
  // match nothing still matches there.
  if (text.size() > maxIcuLength || !within.isFound() || within.location < 0 ||
      within.location > size || within.length < 0) {
    return std::nullopt;
  }
  // Comparing with the remaining length avoids adding two numbers that might overflow. With size
  // 10, location 4 and length 100, 100 > 6, so the end becomes 10.
  const int64_t end = within.length > size - within.location ? size : within.end();
  const icu::UnicodeString input = alias(text);
  auto matcher = makeMatcher(*pattern_, input, options_);
  if (!matcher) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // Must come before find, which searches only inside the region. The offsets reported afterwards
  // still count from the start of the whole text, so they need no shifting.
  matcher->region(within.location, end, status);
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  return currentMatch(*matcher);
}

std::vector<RegexMatch> Regex::allMatches(TextView text) const {
  std::vector<RegexMatch> matches;
  if (text.size() > maxIcuLength) return matches;
  const icu::UnicodeString input = alias(text);
  auto matcher = makeMatcher(*pattern_, input, options_);
  if (!matcher) return matches;
  // One status serves the whole loop. A failure part way, such as the time limit, stops it and
  // keeps the matches already collected.
  UErrorCode status = U_ZERO_ERROR;
  while (matcher->find(status) && U_SUCCESS(status)) matches.push_back(currentMatch(*matcher));
  return matches;
}

bool Regex::matchesWhole(TextView text) const {
  if (text.size() > maxIcuLength) return false;
  const icu::UnicodeString input = alias(text);
  auto matcher = makeMatcher(*pattern_, input, options_);
  if (!matcher) return false;
  UErrorCode status = U_ZERO_ERROR;
  // Unlike find, this makes the engine try alternatives until one reaches the end: "a|ab" matches
  // the whole of "ab", though a search would stop at "a".
  const bool matched = matcher->matches(status);
  return U_SUCCESS(status) && matched;
}

Text Regex::replaceAll(TextView text, TextView templ) const {
  if (text.size() > maxIcuLength || templ.size() > maxIcuLength) return Text(text);
  const icu::UnicodeString input = alias(text);
  auto matcher = makeMatcher(*pattern_, input, options_);
  if (!matcher) return Text(text);
  UErrorCode status = U_ZERO_ERROR;
  // The aliased template is a temporary that lives until the end of this statement, long enough
  // for the call. The result owns its characters.
  const icu::UnicodeString result = matcher->replaceAll(alias(templ), status);
  if (U_FAILURE(status)) return Text(text);
  return Text(result.getBuffer(), static_cast<size_t>(result.length()));
}

// Asks a fresh matcher and runs no search. Group 0 is not counted, so "(a)(b)" gives 2; a matcher
// that cannot be made also gives 0.
size_t Regex::groupCount() const {
  const icu::UnicodeString empty;
  auto matcher = makeMatcher(*pattern_, empty, options_);
  return matcher ? static_cast<size_t>(matcher->groupCount()) : 0;
}

namespace {

// The ranges leave out ASCII digits and letters on purpose, since a backslash before those can
// form an operator such as "\d".
bool isAsciiPunctuationOrSpace(char16_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E) || c == u' ';
}

}  // namespace

Text Regex::escape(TextView literal) {
  // Quoting each ASCII punctuation character keeps the result valid in every mode, including
  // "(?x)" where a bare space or "#" would change meaning. ICU treats "\" before a
  // non-alphanumeric character as that character.
  Text out;
  out.reserve(literal.size() * 2);
  for (const char16_t c : literal) {
    if (isAsciiPunctuationOrSpace(c)) out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}

// Only "$" and "\" have a meaning in a replacement template, so "$5" becomes "\$5" and other
// punctuation stays as it is. Use escape for patterns instead.
Text Regex::escapeTemplate(TextView literal) {
  Text out;
  out.reserve(literal.size() * 2);
  for (const char16_t c : literal) {
    if (c == u'$' || c == u'\\') out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace kf
