#include "core/formatting/TextStylizer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "core/formatting/InlineFormatter.h"
#include "core/formatting/InlineHtml.h"
#include "core/formatting/TextConcat.h"
#include "platform/base/Unicode.h"

namespace kestrow::formatting::TextStylizer {

namespace {

enum class FindSwatches { no, yes };

struct PipelineInput {
  ContextCharacter precedingChar;
  ContextCharacter followingChar;
  bool trimTrailing = false;
  FindSwatches findSwatches = FindSwatches::yes;
};

// Whether `text` holds the first unit of any of `pairs`, as a pair replacement needs.
template <size_t N>
bool holdsAnyStart(const kf::Text& text, const std::array<TextReplacementPair, N>& pairs) {
  return std::ranges::any_of(pairs, [&](const TextReplacementPair& pair) {
    return text.find(pair.text.front()) != kf::Text::npos;
  });
}

// The units whose presence lets a transform of the pipeline below change a line: the slash every
// fraction holds and the straight quotes. A hyphen is told apart by its neighbours (see
// `hyphenMayChange`), the first units of arrows and symbols by what follows them.
constexpr std::array<bool, 128> transformLeadUnits = [] {
  std::array<bool, 128> leads{};
  for (const char16_t unit : std::u16string_view(u"/\"'")) leads[unit] = true;
  return leads;
}();

// Whether the hyphen at `at` of `text` may take part in a rule other than an arrow's: two hyphens
// (a dash), a hyphen between spaces (a minus), or between two units that may be parts of numbers
// (a number range; the ASCII digits are the only numeric ASCII units, and any other unit may be
// one, or part of one).
bool hyphenMayChange(kf::TextView text, size_t at) {
  const auto mayBeNumeric = [](char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || unit >= 0x80;
  };
  const bool first = at == 0;
  const bool last = at + 1 == text.size();
  const char16_t before = first ? u'\0' : text[at - 1];
  const char16_t after = last ? u'\0' : text[at + 1];
  if (before == u'-' || after == u'-') return true;
  if (before == u' ' && after == u' ') return true;
  return !first && !last && mayBeNumeric(before) && mayBeNumeric(after);
}

// The first units of the arrows and symbols: where one occurs, whether a pair may be replaced
// is told by the pairs' own search gate.
constexpr std::array<bool, 128> pairLeadUnits = [] {
  std::array<bool, 128> leads{};
  for (const TextReplacementPair& pair : arrowReplacements) leads[pair.text.front()] = true;
  for (const TextReplacementPair& pair : symbolReplacements) leads[pair.text.front()] = true;
  return leads;
}();

template <size_t N>
bool mayReplaceAnyOf(kf::TextView text, const std::array<TextReplacementPair, N>& pairs) {
  return std::ranges::any_of(pairs, [&](const TextReplacementPair& pair) {
    return mayMatchIgnoringCase(text, pair.text);
  });
}

// The fixed order of the transforms: each works on the output of the one before. A transform
// that cannot change the line (it lacks every unit the transform starts from) is not run: each
// run copies the line.
StylizationResult runPipeline(kf::TextView text, const TypographyLocale& locale, RangeMap map,
                              const PipelineInput& input) {
  kf::Text current = collapseWhitespace(text, map);
  if (input.trimTrailing) current = trimTrailingWhitespace(current, map);
  if (holdsAnyStart(current, arrowReplacements)) current = replaceArrows(current, map);
  if (holdsAnyStart(current, symbolReplacements)) current = replaceSymbols(current, map);
  // Every fraction is written with a slash: a line without one skips the fifteen searches and the
  // copy each makes.
  if (current.find(u'/') != kf::Text::npos) {
    for (const TextReplacementPair& fraction : fractionReplacements) {
      current = replaceStandalone(current, fraction.text, fraction.replacement, map);
    }
  }
  if (current.find(u'-') != kf::Text::npos) current = enDashNumberRanges(current, map);
  current = mathOperators(current, map);
  current = smartPunctuation(current, locale, map, input.precedingChar, input.followingChar);
  StylizationResult result{.text = std::move(current), .rangeMap = std::move(map)};
  if (input.findSwatches == FindSwatches::yes) result.annotations = colorSwatches(result.text);
  return result;
}

RangeMap startingMap(int64_t length, SourceTracking tracking) {
  return tracking == SourceTracking::perUnit ? RangeMap::tracking(length) : RangeMap();
}

// The character of `text` that ends at `offset`, or none at the start.
ContextCharacter characterBefore(kf::TextView text, int64_t offset) {
  if (offset <= 0) return std::nullopt;
  const int64_t start = kf::previousGraphemeBoundary(text, offset);
  return kf::Text(text.substr(size_t(start), size_t(offset - start)));
}

// The character of `text` that starts at `offset`, or none at the end.
ContextCharacter characterAt(kf::TextView text, int64_t offset) {
  if (offset >= std::ssize(text)) return std::nullopt;
  const int64_t end = kf::nextGraphemeBoundary(text, offset);
  return kf::Text(text.substr(size_t(offset), size_t(end - offset)));
}

// The output of a stylization by stretches: stylized gaps and unchanged protected ranges joined
// into one text, one shift list and one per-unit list.
class JoinedStylization {
 public:
  explicit JoinedStylization(SourceTracking tracking) : tracking_(tracking) {}

  // A stylized stretch of the source starting at `sourceOffset`.
  void appendStylized(const StylizationResult& part, int64_t sourceOffset) {
    const int64_t reached = shifts_.empty() ? 0 : shifts_.back().cumulativeDelta;
    for (const RangeMap::Shift& shift : part.rangeMap.shifts()) {
      shifts_.push_back({.position = shift.position + sourceOffset,
                         .cumulativeDelta = shift.cumulativeDelta + reached});
    }
    if (const auto& ranges = part.rangeMap.trackedSourceRanges()) {
      for (const kf::Range& range : *ranges) {
        units_.push_back({.location = range.location + sourceOffset, .length = range.length});
      }
    }
    text_ += part.text;
  }

  // Source text kept as it is.
  void appendProtected(kf::TextView source, kf::Range range) {
    protectedOutput_.push_back(
        {.location = static_cast<int64_t>(text_.size()), .length = range.length});
    text_.append(source.substr(size_t(range.location), size_t(range.length)));
    if (tracking_ == SourceTracking::none) return;
    for (int64_t k = 0; k < range.length; ++k) {
      units_.push_back({.location = range.location + k, .length = 1});
    }
  }

  StylizationResult finish(int64_t sourceLength) && {
    StylizationResult result;
    result.annotations = colorSwatches(text_, protectedOutput_);
    result.text = std::move(text_);
    if (tracking_ == SourceTracking::perUnit) {
      result.rangeMap = RangeMap(shifts_, sourceLength, std::move(units_));
    } else {
      result.rangeMap = RangeMap(shifts_);
    }
    return result;
  }

 private:
  SourceTracking tracking_;
  kf::Text text_;
  std::vector<RangeMap::Shift> shifts_;
  std::vector<kf::Range> units_;
  std::vector<kf::Range> protectedOutput_;
};

// The first unit of the private noncharacters that `text` does not hold: a mark that cannot be
// confused with anything the user typed.
std::optional<char16_t> unusedMark(kf::TextView text) {
  for (char16_t mark = 0xFDD0; mark <= 0xFDEF; ++mark) {
    if (text.find(mark) == kf::TextView::npos) return mark;
  }
  return std::nullopt;
}

// `html` with every mark (escaped or raw) outside a tag replaced by the next of `swatches`; empty
// when the marks outside tags are not exactly the swatches, or one lies inside a tag.
std::optional<kf::Text> replaceMarks(kf::TextView html, char16_t mark,
                                     const std::vector<kf::Text>& swatches) {
  const kf::Text escapedMark = htmlEscaped(kf::TextView(&mark, 1));
  kf::Text output;
  output.reserve(html.size() + swatches.size() * 150);
  size_t next = 0;
  bool inTag = false;
  size_t i = 0;
  while (i < html.size()) {
    const kf::TextView rest = html.substr(i);
    const bool isMark = rest.front() == mark;
    if (isMark || rest.starts_with(escapedMark)) {
      if (inTag || next == swatches.size()) return std::nullopt;
      output += swatches[next++];
      i += isMark ? 1 : escapedMark.size();
      continue;
    }
    // The renderers escape every "<" and ">" of text, so these two delimit tags.
    if (rest.front() == u'<') inTag = true;
    if (rest.front() == u'>') inTag = false;
    output.push_back(rest.front());
    ++i;
  }
  if (next != swatches.size()) return std::nullopt;
  return output;
}

}  // namespace

bool leavesTextAsItIs(kf::TextView text, const StylizeOptions& options) {
  bool holdsX = false;
  bool mayHoldDigit = false;
  bool holdsPairLead = false;
  bool previousBlank = false;
  int dots = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const char16_t unit = text[at];
    if (unit < transformLeadUnits.size() && transformLeadUnits[unit]) return false;
    if (unit == u'-' && hyphenMayChange(text, at)) return false;
    holdsPairLead = holdsPairLead || (unit < pairLeadUnits.size() && pairLeadUnits[unit]);
    const bool blank = unit == u' ' || unit == u'\t';
    if (blank && previousBlank) return false;  // a run that collapses
    previousBlank = blank;
    dots = unit == u'.' ? dots + 1 : 0;
    if (dots == 3) return false;  // an ellipsis
    holdsX = holdsX || unit == u'x';
    // As the multiplication's gate reads digits: ASCII ones and every unit from U+0660 up.
    mayHoldDigit = mayHoldDigit || (unit >= u'0' && unit <= u'9') || unit >= 0x0660;
  }
  if (holdsX && mayHoldDigit) return false;
  if (options.trimTrailing && previousBlank) return false;
  return !holdsPairLead ||
         (!mayReplaceAnyOf(text, arrowReplacements) && !mayReplaceAnyOf(text, symbolReplacements));
}

std::vector<kf::Range> normalizeProtectedRanges(std::vector<kf::Range> ranges,
                                                int64_t sourceLength) {
  std::vector<kf::Range> clamped;
  clamped.reserve(ranges.size());
  for (const kf::Range& range : ranges) {
    if (!range.isFound()) continue;
    const int64_t start = std::max<int64_t>(range.location, 0);
    // Computed without overflow for huge lengths.
    const int64_t end = range.length >= sourceLength - range.location
                            ? sourceLength
                            : std::min(range.location + range.length, sourceLength);
    if (end <= start) continue;
    clamped.push_back({.location = start, .length = end - start});
  }
  std::stable_sort(clamped.begin(), clamped.end(),
                   [](const kf::Range& a, const kf::Range& b) { return a.location < b.location; });
  std::vector<kf::Range> merged;
  for (const kf::Range& range : clamped) {
    if (!merged.empty() && range.location <= merged.back().end()) {
      const int64_t end = std::max(merged.back().end(), range.end());
      merged.back().length = end - merged.back().location;
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

StylizationResult stylizeProtectingRanges(kf::TextView text, const TypographyLocale& locale,
                                          const StylizeOptions& options, SourceTracking tracking) {
  const auto length = static_cast<int64_t>(text.size());
  JoinedStylization joined(tracking);
  const auto stylizeGap = [&](int64_t from, int64_t to, ContextCharacter following, bool trim) {
    const PipelineInput input{.precedingChar = characterBefore(text, from),
                              .followingChar = std::move(following),
                              .trimTrailing = trim,
                              .findSwatches = FindSwatches::no};
    const kf::TextView gap = text.substr(size_t(from), size_t(to - from));
    joined.appendStylized(runPipeline(gap, locale, startingMap(to - from, tracking), input), from);
  };
  int64_t cursor = 0;
  for (const kf::Range& range : normalizeProtectedRanges(options.protectedRanges, length)) {
    if (cursor < range.location) {
      stylizeGap(cursor, range.location, characterAt(text, range.location), false);
    }
    joined.appendProtected(text, range);
    cursor = range.end();
  }
  if (cursor < length) stylizeGap(cursor, length, std::nullopt, options.trimTrailing);
  return std::move(joined).finish(length);
}

StylizationResult stylize(kf::TextView text, const TypographyLocale& locale,
                          const StylizeOptions& options) {
  if (!options.protectedRanges.empty()) {
    return stylizeProtectingRanges(text, locale, options, SourceTracking::none);
  }
  return runPipeline(text, locale, RangeMap(),
                     {.precedingChar = options.precedingChar,
                      .followingChar = options.followingChar,
                      .trimTrailing = options.trimTrailing});
}

MappedStylizationResult stylizeWithSourceMap(kf::TextView text, const TypographyLocale& locale,
                                             const StylizeOptions& options) {
  const auto sourceLength = static_cast<int64_t>(text.size());
  MappedStylizationResult mapped;
  if (!options.protectedRanges.empty()) {
    mapped.result = stylizeProtectingRanges(text, locale, options, SourceTracking::perUnit);
  } else {
    mapped.result = runPipeline(text, locale, RangeMap::tracking(sourceLength),
                                {.precedingChar = options.precedingChar,
                                 .followingChar = options.followingChar,
                                 .trimTrailing = options.trimTrailing});
  }
  const StylizationResult& result = mapped.result;
  const auto displayLength = static_cast<int64_t>(result.text.size());
  const auto& units = result.rangeMap.trackedSourceRanges();
  const auto& trackedLength = result.rangeMap.trackedSourceLength();
  if (units && trackedLength && std::ssize(*units) == displayLength) {
    mapped.sourceMap = SourceDisplayRangeMap::fromDisplayUnitSources(*units);
    mapped.sourceMap.sourceLength = *trackedLength;
  } else {
    mapped.sourceMap.sourceLength = sourceLength;
  }
  mapped.sourceMap.displayLength = displayLength;
  return mapped;
}

kf::Text toMarkdown(kf::TextView text, const TypographyLocale& locale,
                    const std::vector<kf::Range>& protectedRanges, bool trimTrailing) {
  return stylize(text, locale, {.protectedRanges = protectedRanges, .trimTrailing = trimTrailing})
      .text;
}

kf::Text toHTML(kf::TextView text, const TypographyLocale& locale,
                InlineFormatting inlineFormatting, const InlineExportContext& context) {
  std::vector<kf::Range> protectedRanges;
  if (inlineFormatting == InlineFormatting::enabled) {
    protectedRanges = InlineFormatter::parse(text)->inputCodeRanges();
  }
  const std::vector<kf::Range> spans = context.inlineSpanRanges(text);
  protectedRanges.insert(protectedRanges.end(), spans.begin(), spans.end());
  const StylizationResult stylized =
      protectedRanges.empty()
          ? runPipeline(text, locale, RangeMap(), {.trimTrailing = true})
          : stylizeProtectingRanges(
                text, locale, {.protectedRanges = std::move(protectedRanges), .trimTrailing = true},
                SourceTracking::none);
  return insertColorSwatchSpans(stylized.text, stylized.annotations, [&](kf::TextView shown) {
    return inlineFormatting == InlineFormatting::disabled
               ? InlineFormatter::spansOnlyHTML(shown, context)
               : InlineFormatter::toHTML(shown, context);
  });
}

kf::Text colorSwatchSpan(const StylizationColor& color) {
  return concat(
      {u"<span style=\"display:inline-block;width:0.7em;height:0.7em;"
       u"border-radius:50%;background:",
       color.hexString(), u";vertical-align:middle;margin-left:0.2em\"></span>"});
}

kf::Text insertColorSwatchSpans(kf::TextView stylizedText,
                                const std::vector<StylizationAnnotation>& annotations,
                                const std::function<kf::Text(kf::TextView)>& render) {
  std::vector<StylizationAnnotation> fitting;
  for (const StylizationAnnotation& annotation : annotations) {
    const kf::Range range = annotation.range;
    if (range.location >= 0 && range.length >= 0 && range.location <= std::ssize(stylizedText) &&
        range.length <= std::ssize(stylizedText) - range.location) {
      fitting.push_back(annotation);
    }
  }
  const std::optional<char16_t> mark = unusedMark(stylizedText);
  if (fitting.empty() || !mark) return render(stylizedText);
  std::stable_sort(fitting.begin(), fitting.end(),
                   [](const auto& a, const auto& b) { return a.range.end() < b.range.end(); });
  // A mark right after each code travels through the renderer with the text around it; markers
  // never break emphasis runs, since the renderer only tells whitespace from the rest.
  kf::Text marked;
  marked.reserve(stylizedText.size() + fitting.size());
  std::vector<kf::Text> swatches;
  size_t cursor = 0;
  for (const StylizationAnnotation& annotation : fitting) {
    const auto end = static_cast<size_t>(annotation.range.end());
    if (end < cursor) continue;  // overlaps the code before it
    marked.append(stylizedText.substr(cursor, end - cursor));
    marked.push_back(*mark);
    cursor = end;
    swatches.push_back(colorSwatchSpan(annotation.color));
  }
  marked.append(stylizedText.substr(cursor));
  if (auto html = replaceMarks(render(marked), *mark, swatches)) return std::move(*html);
  return render(stylizedText);
}

}  // namespace kestrow::formatting::TextStylizer
