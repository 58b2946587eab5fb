#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unicode/uversion.h>

#include "platform/base/Expected.h"
#include "platform/base/Text.h"

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace kf {

struct RegexOptions {
  bool caseInsensitive = false;
  // "." also matches line terminators.
  bool dotAll = false;
  // "^" and "$" match at every line, not only at the ends of the text (like "(?m)").
  bool multiline = false;
  // Budget for one match operation in ICU match-time units (steps of the match engine, on the
  // order of a millisecond each); 0 means no limit. Set it for patterns run over text the user
  // pasted, so that catastrophic backtracking cannot hang the caller. A search that runs out of
  // budget reports "no match" (see Regex).
  int32_t timeLimit = 0;

  bool operator==(const RegexOptions&) const = default;
};

struct RegexError {
  std::string message;
  // UTF-16 offset into the pattern where the error was found, or -1 when ICU gives none.
  int64_t offset = -1;

  bool operator==(const RegexError&) const = default;
};

struct RegexMatch {
  Range range;
  // groups[0] is the whole match; a group that did not take part is Range{} (notFound).
  std::vector<Range> groups;

  // Capture group `index`, or Range{} when the pattern has no such group or it did not match.
  [[nodiscard]] Range group(size_t index) const;
  bool operator==(const RegexMatch&) const = default;
};

// A regular expression in ICU syntax: "\d" is any Nd digit, "\s" is White_Space, "\w" and "\b"
// are Unicode, lookbehind works, "$" also matches before a final line terminator, "." skips line
// terminators unless dotAll, "^"/"$" anchor the whole text unless multiline or "(?m)".
//
// The compiled pattern is immutable and shared by copies; every operation makes its own
// matcher, so one Regex may be used from several threads at once. Compile a fixed pattern once:
//   static const auto pattern = kf::Regex::compile(u"...");
//
// All ranges count UTF-16 code units of the text searched. A search that exceeds the time
// limit of its options behaves as if nothing (further) matched: firstMatch gives nullopt,
// allMatches the matches found before the limit, matchesWhole false, replaceAll the text
// unchanged.
class Regex {
 public:
  [[nodiscard]] static Expected<Regex, RegexError> compile(TextView pattern,
                                                           RegexOptions options = {});

  // The first match in the whole text, or in `within` only (clamped to the text). As with
  // anchoring bounds, "^" and "$" match at the edges of `within`; lookaround does not see past
  // them.
  [[nodiscard]] std::optional<RegexMatch> firstMatch(TextView text) const;
  [[nodiscard]] std::optional<RegexMatch> firstMatch(TextView text, Range within) const;
  // Every non-overlapping match, in text order.
  [[nodiscard]] std::vector<RegexMatch> allMatches(TextView text) const;
  // True when the pattern matches the entire text.
  [[nodiscard]] bool matchesWhole(TextView text) const;
  // Replaces every match with `templ`, in which "$n" inserts group n and "\" quotes the next
  // character. A template naming a group the pattern lacks leaves the text unchanged.
  [[nodiscard]] Text replaceAll(TextView text, TextView templ) const;

  // A pattern that matches `literal` exactly.
  [[nodiscard]] static Text escape(TextView literal);
  // A replacement template that inserts `literal` exactly.
  [[nodiscard]] static Text escapeTemplate(TextView literal);

  [[nodiscard]] size_t groupCount() const;
  [[nodiscard]] const RegexOptions& options() const { return options_; }

 private:
  Regex(std::shared_ptr<const icu::RegexPattern> pattern, RegexOptions options);

  std::shared_ptr<const icu::RegexPattern> pattern_;
  RegexOptions options_;
};

}  // namespace kf
