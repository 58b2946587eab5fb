#include "core/search/DisplayDerivation.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "core/formatting/FootnoteRenderer.h"
#include "core/formatting/InlineExportContext.h"
#include "core/formatting/InlineFormatter.h"
#include "core/formatting/TextStylizer.h"
#include "core/markup/InlineSpanScanner.h"
#include "core/markup/MarkupParser.h"
#include "core/search/DisplayUnitSources.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FootnoteSentinelScanner.h"
#include "platform/base/Unicode.h"

namespace kestrow::search::FindReplaceEngine {

namespace {

using formatting::InlineSegment;
using formatting::SourceDisplayRangeMap;
using markup::ItemType;

kf::TextView slice(kf::TextView text, kf::Range range) {
  return text.substr(size_t(range.location), size_t(range.length));
}

kf::Range shifted(kf::Range range, int64_t by) {
  return {.location = range.location + by, .length = range.length};
}

bool isLiteral(std::optional<ItemType> type, const EngineSettings& settings) {
  return settings.inlineFormattingDisabled || type == ItemType::escape;
}

// The parser for `mapping`. A note's items share one mapping, so the last parser is kept. Its
// line cache stays empty: the scan below reads brace texts by the grammar alone, since a
// resolution derives every item of the note and its braces would only cycle through the
// cache's bound.
std::shared_ptr<markup::MarkupParser> parserFor(const markup::PrefixMapping& mapping) {
  static std::mutex lock;
  static std::shared_ptr<markup::MarkupParser> last;
  {
    const std::lock_guard guard(lock);
    if (last && last->prefixMapping() == mapping) return last;
  }
  auto parser = markup::MarkupParser::create(mapping);
  const std::lock_guard guard(lock);
  last = parser;
  return parser;
}

// The note links, embeds and inline metadata of `source` that lie outside code spans, in text
// order: the segments of the shared span scanner without the formatted text runs.
std::vector<InlineSegment> scanSpans(kf::TextView source, const EngineSettings& settings) {
  const auto parser = parserFor(settings.prefixMapping);
  std::vector<InlineSegment> spans = markup::InlineSpanScanner::segmentsReadingBracesUncached(
      source, *parser, settings.lockedTypes, settings.blocksDisabled);
  std::erase_if(spans, [](const InlineSegment& segment) { return !segment.spanSourceRange(); });
  return spans;
}

// The grapheme just before `offset`, or just from it; nothing at the ends of the text.
std::optional<kf::Text> characterBefore(kf::TextView text, int64_t offset) {
  if (offset <= 0) return std::nullopt;
  const int64_t start = kf::previousGraphemeBoundary(text, offset);
  return kf::Text(text.substr(size_t(start), size_t(offset - start)));
}
std::optional<kf::Text> characterFrom(kf::TextView text, int64_t offset) {
  if (offset >= std::ssize(text)) return std::nullopt;
  const int64_t end = kf::nextGraphemeBoundary(text, offset);
  return kf::Text(text.substr(size_t(offset), size_t(end - offset)));
}

// The text of one stretch after the typography pass, and how it maps onto the inline text.
struct TypographyOutput {
  kf::Text text;
  SourceDisplayRangeMap map;
};

// Builds the display text, the sources of its units and the formatting spans. The units go
// straight into the map's segments, but for footnote superscripts, which are placed through a
// table of one source range per display unit. With `textOnly` it builds the text alone: the
// same text, without what maps it back.
class Builder {
 public:
  Builder(kf::TextView source, const EngineSettings& settings, bool literal, bool textOnly = false)
      : source_(source),
        settings_(settings),
        literal_(literal),
        textOnly_(textOnly),
        tabled_(!textOnly && !settings.footnoteOrdinals.empty()) {
    // A display seldom outgrows its source: one table of that size spares the table's growth.
    if (tabled_) units_.reserve(source.size());
  }

  void appendPlainStretch(kf::Range range, bool trimTrailing);
  void appendOpaque(const OpaqueSpan& span);
  void applyFootnoteSuperscripts();
  DisplayDerivation finish(std::vector<kf::Range> protectedRanges) &&;
  kf::Text text() && { return std::move(text_); }

 private:
  TypographyOutput typography(kf::Range range, kf::TextView inlineText,
                              const std::vector<formatting::InlineFormat>& formats,
                              bool trimTrailing) const;
  void appendComposed(const SourceDisplayRangeMap& outer, const SourceDisplayRangeMap& inner,
                      int64_t shift);
  void appendShownAsInline(const SourceDisplayRangeMap& inner, int64_t length, int64_t shift);
  void appendSpansOf(const formatting::InlineFormatResult& parsed, kf::Range range,
                     const SourceDisplayRangeMap* typographyMap);
  void appendUnits(kf::Range source, int64_t count);
  void appendLinearUnits(int64_t location, int64_t count);
  int64_t unitCount() const { return tabled_ ? std::ssize(units_) : segments_.size(); }

  kf::TextView source_;
  const EngineSettings& settings_;
  bool literal_;
  bool textOnly_;
  bool tabled_;  // the units go to `units_`, else to `segments_`
  kf::Text text_;
  std::vector<kf::Range> units_;
  DisplayUnitSegments segments_;
  std::vector<FormattingSpan> spans_;
};

void Builder::appendComposed(const SourceDisplayRangeMap& outer, const SourceDisplayRangeMap& inner,
                             int64_t shift) {
  if (tabled_) {
    appendComposedUnitSources(outer, inner, shift, units_);
  } else {
    appendComposedUnitSources(outer, inner, shift, segments_);
  }
}

void Builder::appendShownAsInline(const SourceDisplayRangeMap& inner, int64_t length,
                                  int64_t shift) {
  if (!tabled_) {
    appendUnitSources(inner, length, shift, segments_);
    return;
  }
  SourceDisplayRangeMap identity{.sourceLength = length, .displayLength = length};
  if (length > 0) {
    identity.segments.push_back({.sourceRange = {.location = 0, .length = length},
                                 .displayRange = {.location = 0, .length = length}});
  }
  appendComposedUnitSources(identity, inner, shift, units_);
}

void Builder::appendLinearUnits(int64_t location, int64_t count) {
  if (!tabled_) {
    segments_.appendLinear(location, count);
    return;
  }
  for (int64_t k = 0; k < count; ++k) units_.push_back({.location = location + k, .length = 1});
}

void Builder::appendUnits(kf::Range source, int64_t count) {
  if (tabled_) {
    units_.insert(units_.end(), size_t(count), source);
  } else {
    segments_.append(source, count);
  }
}

TypographyOutput Builder::typography(kf::Range range, kf::TextView inlineText,
                                     const std::vector<formatting::InlineFormat>& formats,
                                     bool trimTrailing) const {
  assert(settings_.smartTypography);
  formatting::StylizeOptions options{.precedingChar = characterBefore(source_, range.location),
                                     .followingChar = characterFrom(source_, range.end()),
                                     .trimTrailing = trimTrailing};
  for (const auto& format : formats) {
    if (format.style == formatting::InlineStyle::code)
      options.protectedRanges.push_back(format.range);
  }
  // With protected ranges the pass stylizes the stretches between them, each with its own
  // context. The stylizer maps the stretch only when it tracked exactly one source range per
  // output unit; without that nothing of the stretch can be trusted: its units stay unmapped
  // and its formatting spans are dropped.
  formatting::MappedStylizationResult styled =
      formatting::TextStylizer::stylizeWithSourceMap(inlineText, settings_.locale, options);
  TypographyOutput output{.text = std::move(styled.result.text)};
  output.map.sourceLength = std::ssize(inlineText);
  output.map.displayLength = std::ssize(output.text);
  output.map.segments = std::move(styled.sourceMap.segments);
  return output;
}

void Builder::appendPlainStretch(kf::Range range, bool trimTrailing) {
  if (range.length <= 0) return;
  const kf::TextView stretch = slice(source_, range);
  if (textOnly_ && !settings_.smartTypography) {
    // Without typography the stretch shows as its inline text, and a text-only build keeps no
    // map: neither the identity map nor a copy of the text is worth making.
    if (literal_ || formatting::InlineFormatter::isOwnDisplayText(stretch)) {
      text_ += stretch;
    } else {
      text_ += formatting::InlineFormatter::parseUncached(stretch).text();
    }
    return;
  }
  formatting::ParseCacheBox cached;
  std::optional<formatting::InlineFormatResult> uncached;
  if (!literal_ && textOnly_) {
    // A text-only build serves a scan that derives every item of a note once: the process-wide
    // cache would seldom be asked for the text again (a short text parses faster than a locked
    // lookup), and storing it would only push out the entries other callers reuse.
    uncached.emplace(formatting::InlineFormatter::parseUncached(stretch));
  } else if (!literal_) {
    cached = formatting::InlineFormatter::cachedParse(stretch);
  }
  const formatting::InlineFormatResult* parsed = cached     ? cached.get()
                                                 : uncached ? &*uncached
                                                            : nullptr;
  const kf::TextView inlineText = parsed ? kf::TextView(parsed->text()) : stretch;
  const int64_t inlineLength = std::ssize(inlineText);
  // Most stretches hold nothing typography changes: those show as their inline text too, with no
  // stylization, whose copies of the text and per-unit tracking would only give it back.
  if (!settings_.smartTypography ||
      formatting::TextStylizer::leavesTextAsItIs(inlineText, {.trimTrailing = trimTrailing})) {
    // The stretch shows as its inline text: each unit goes through the inline map alone (a
    // literal stretch's is its identity), with no copy of the text and no map of it.
    text_ += inlineText;
    if (textOnly_) return;
    if (!parsed) {
      appendLinearUnits(range.location, inlineLength);
      return;
    }
    appendShownAsInline(parsed->sourceMap(), inlineLength, range.location);
    appendSpansOf(*parsed, range, nullptr);
    return;
  }
  static const std::vector<formatting::InlineFormat> noFormats;
  const TypographyOutput output =
      typography(range, inlineText, parsed ? parsed->formats() : noFormats, trimTrailing);
  if (textOnly_) {
    text_ += output.text;
    return;
  }
  const SourceDisplayRangeMap literalMap =
      parsed ? SourceDisplayRangeMap() : SourceDisplayRangeMap::identity(stretch);

  // Each output unit goes through the typography map to the inline text, then through the
  // inline map to the stretch.
  appendComposed(output.map, parsed ? parsed->sourceMap() : literalMap, range.location);
  text_ += output.text;
  if (parsed) appendSpansOf(*parsed, range, &output.map);
}

void Builder::appendSpansOf(const formatting::InlineFormatResult& parsed, kf::Range range,
                            const SourceDisplayRangeMap* typographyMap) {
  const int64_t inlineLength = std::ssize(parsed.text());
  for (const auto& span : parsed.sourceSpans()) {
    const kf::Range display = span.displayRange;
    if (display.length <= 0 || display.location < 0 || display.end() > inlineLength) continue;
    // Without typography the inline text is shown as it is, whose identity map shows every
    // range inside it.
    if (typographyMap != nullptr && !typographyMap->displayRange(display)) continue;
    spans_.push_back({.sourceRange = shifted(span.sourceRange, range.location),
                      .sourceContentRange = shifted(span.sourceContentRange, range.location),
                      .openingMarkerRange = shifted(span.openingMarkerRange, range.location),
                      .closingMarkerRange = shifted(span.closingMarkerRange, range.location),
                      .marker = span.marker});
  }
}

void Builder::appendOpaque(const OpaqueSpan& span) {
  text_ += span.display;
  if (textOnly_) return;
  appendUnits(span.sourceRange, std::ssize(span.display));
}

void Builder::applyFootnoteSuperscripts() {
  const auto& ordinals = settings_.footnoteOrdinals;
  if (ordinals.empty()) return;
  // The superscripts are placed through the unit table, which a text-only build lacks.
  assert(tabled_);
  const auto sentinels = FootnoteSentinelScanner::scan(source_);
  if (sentinels.empty()) return;
  SourceDisplayRangeMap map = SourceDisplayRangeMap::fromDisplayUnitSources(units_);
  map.sourceLength = std::ssize(source_);
  map.displayLength = std::ssize(units_);
  struct Superscript {
    kf::Range display;
    int64_t sourceOffset;
    kf::Text text;
  };
  std::vector<Superscript> superscripts;
  for (size_t i = 0; i < sentinels.size(); ++i) {
    const int64_t offset = sentinels[i].charOffset;
    if (offset < 0 || offset >= std::ssize(source_)) continue;
    const auto display = map.displayRange({.location = offset, .length = 1});
    if (!display) continue;
    const int64_t ordinal = i < ordinals.size() ? ordinals[i] : 0;
    superscripts.push_back({*display, offset, formatting::FootnoteRenderer::marker(ordinal)});
  }
  std::stable_sort(superscripts.begin(), superscripts.end(), [](const auto& a, const auto& b) {
    return a.display.location > b.display.location;
  });
  for (const auto& superscript : superscripts) {
    const auto at = size_t(superscript.display.location);
    const auto length = size_t(superscript.display.length);
    text_.replace(at, length, superscript.text);
    units_.erase(units_.begin() + std::ptrdiff_t(at), units_.begin() + std::ptrdiff_t(at + length));
    units_.insert(units_.begin() + std::ptrdiff_t(at), superscript.text.size(),
                  kf::Range{.location = superscript.sourceOffset, .length = 1});
  }
}

DisplayDerivation Builder::finish(std::vector<kf::Range> protectedRanges) && {
  DisplayDerivation derivation{.text = std::move(text_),
                               .protectedSourceRanges = std::move(protectedRanges)};
  const int64_t displayLength = unitCount();
  if (tabled_) {
    derivation.map = SourceDisplayRangeMap::fromDisplayUnitSources(units_);
  } else {
    derivation.map.segments = std::move(segments_).finish();
  }
  derivation.map.sourceLength = std::ssize(source_);
  derivation.map.displayLength = displayLength;
  for (FormattingSpan& span : spans_) {
    const kf::Range content = span.sourceContentRange;
    if (content.length < 1 || content.location < 0 || content.end() > std::ssize(source_)) continue;
    const auto display = derivation.map.displayRange(content);
    if (!display) continue;
    span.displayRange = *display;
    derivation.formattingSpans.push_back(std::move(span));
  }
  return derivation;
}

}  // namespace

std::vector<OpaqueSpan> opaqueSpans(kf::TextView source, std::optional<ItemType> type,
                                    const EngineSettings& settings) {
  if ((type && !markup::holdsInlineSpans(*type)) || !formatting::mayHoldInlineSpans(source))
    return {};
  std::vector<OpaqueSpan> spans;
  for (const InlineSegment& segment : scanSpans(source, settings)) {
    if (const auto* link = segment.getIf<formatting::NoteLinkSpan>()) {
      spans.push_back({.sourceRange = link->sourceRange, .display = link->displayLabel()});
    } else if (const auto* embed = segment.getIf<formatting::InlineEmbedSpan>()) {
      const kf::TextView raw = slice(source, embed->sourceRange);
      spans.push_back({.sourceRange = embed->sourceRange,
                       .display = settings.inlineEmbedRenderer
                                      ? settings.inlineEmbedRenderer(*embed, raw)
                                      : defaultInlineEmbedDisplay(*embed, raw),
                       .protectsSourceFromBake = embed->type == formatting::InlineEmbedType::math});
    } else if (const auto* metadata = segment.getIf<formatting::InlineMetadataSpan>()) {
      const kf::TextView raw = slice(source, metadata->sourceRange);
      spans.push_back({.sourceRange = metadata->sourceRange,
                       .display = settings.inlineMetadataRenderer
                                      ? settings.inlineMetadataRenderer(*metadata, raw)
                                      : kf::Text()});
    }
  }
  std::stable_sort(spans.begin(), spans.end(), [](const OpaqueSpan& a, const OpaqueSpan& b) {
    return a.sourceRange.location < b.sourceRange.location;
  });
  return spans;
}

std::vector<kf::Range> mathEmbedRanges(kf::TextView source, const EngineSettings& settings) {
  if (source.find(u'{') == kf::TextView::npos) return {};
  std::vector<kf::Range> ranges;
  for (const InlineSegment& segment : scanSpans(source, settings)) {
    const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
    if (embed && embed->type == formatting::InlineEmbedType::math) {
      ranges.push_back(embed->sourceRange);
    }
  }
  return ranges;
}

namespace {

// Plain stretches between the opaque spans, then the spans themselves, in source order; a span
// that starts inside an earlier one is skipped. Only the text after the last span is trimmed: a
// source ending with a span keeps its end.
void appendSpansAndStretches(Builder& builder, kf::TextView source,
                             const std::vector<OpaqueSpan>& spans) {
  int64_t cursor = 0;
  for (const OpaqueSpan& span : spans) {
    if (span.sourceRange.location < cursor) continue;
    builder.appendPlainStretch({.location = cursor, .length = span.sourceRange.location - cursor},
                               false);
    builder.appendOpaque(span);
    cursor = span.sourceRange.end();
  }
  builder.appendPlainStretch({.location = cursor, .length = std::ssize(source) - cursor}, true);
}

}  // namespace

DisplayDerivation deriveDisplay(kf::TextView source, std::optional<ItemType> type,
                                const EngineSettings& settings) {
  const std::vector<OpaqueSpan> spans = opaqueSpans(source, type, settings);
  std::vector<kf::Range> protectedRanges;
  if (type == ItemType::table) {
    protectedRanges = mathEmbedRanges(source, settings);
  } else {
    for (const OpaqueSpan& span : spans) {
      if (span.protectsSourceFromBake) protectedRanges.push_back(span.sourceRange);
    }
  }

  Builder builder(source, settings, isLiteral(type, settings));
  appendSpansAndStretches(builder, source, spans);
  builder.applyFootnoteSuperscripts();
  return std::move(builder).finish(std::move(protectedRanges));
}

namespace {

// The units the span scan or the formatter reads anywhere in an item: brackets and braces open
// and close spans (a "[" or "]" next to another makes a link's "[[" or "]]"), stars and
// backticks are markers, and a backslash escapes the unit after it.
bool isReadUnit(char16_t unit) {
  switch (unit) {
    case u'[':
    case u']':
    case u'{':
    case u'}':
    case u'*':
    case u'`':
    case u'\\':
      return true;
    default:
      return false;
  }
}

bool readsNone(kf::TextView units) { return std::none_of(units.begin(), units.end(), isReadUnit); }

// A unit that may stand next to an edit: one the derivation does not read, and no half of a
// surrogate pair (which the edit could join or split).
bool isInertNeighbour(char16_t unit) {
  return !isReadUnit(unit) && !(unit >= 0xD800 && unit <= 0xDFFF);
}

// Whether a "{" before `offset` is still open there: the brace scan could then read the units at
// `offset` as part of a brace text (an embed or metadata whose classification they decide).
bool braceOpenAt(kf::TextView source, int64_t offset) {
  int64_t depth = 0;
  for (const char16_t unit : source.substr(0, size_t(offset))) {
    if (unit == u'{') ++depth;
    if (unit == u'}' && depth > 0) --depth;
  }
  return depth > 0;
}

bool meetsRange(kf::Range a, kf::Range b) {
  return std::max(a.location, b.location) < std::min(a.end(), b.end());
}

// `range` of a source or display edited at `edited` (which it does not meet) and grown by `by`.
kf::Range movedPast(kf::Range range, kf::Range edited, int64_t by) {
  return range.location >= edited.end() ? shifted(range, by) : range;
}

// Whether replacing `edited` of `source` (inside it, and not all of it) by `insertion` leaves how
// the rest of the source is read as it was, where `plainRemoved` is what the edit removes but for
// the markers of a run it takes whole. With no read unit in the edit nor next to it, the span
// scan steps through the edit unit by unit and finds the same spans around it (no "[[", "]]" or
// brace is made or broken, and no brace text holds the edit), and the formatter sees the same
// tokens around it: the edit joins the text tokens next to it, and every marker keeps the
// scalars it is flanked by.
bool leavesTheRestAsRead(kf::TextView source, kf::Range edited, kf::TextView plainRemoved,
                         kf::TextView insertion) {
  if (edited.location > 0 && !isInertNeighbour(source[size_t(edited.location - 1)])) return false;
  if (edited.end() < std::ssize(source) && !isInertNeighbour(source[size_t(edited.end())])) {
    return false;
  }
  return readsNone(plainRemoved) && readsNone(insertion) && !braceOpenAt(source, edited.location);
}

// How a local edit changes the map: the display units the insertion replaces, and the map after.
struct MapSplice {
  kf::Range shown;
  SourceDisplayRangeMap map;
};

bool isLinear(const SourceDisplayRangeMap::Segment& segment) {
  return segment.kind == SourceDisplayRangeMap::Segment::Kind::linear;
}

// An edit of plain text inside one linear segment of `map`, which also holds its neighbours in
// `source` (then they lie in one plain stretch, with no opaque span, removed marker or escape
// between): that segment grows by what the edit adds, and the ones after it move.
std::optional<MapSplice> spliceWithinSegment(const SourceDisplayRangeMap& map, kf::TextView source,
                                             kf::Range edited, int64_t insertionLength) {
  const bool hasBefore = edited.location > 0;
  const bool hasAfter = edited.end() < std::ssize(source);
  const kf::Range reach{.location = edited.location - (hasBefore ? 1 : 0),
                        .length = edited.length + (hasBefore ? 1 : 0) + (hasAfter ? 1 : 0)};
  const auto containing =
      std::find_if(map.segments.begin(), map.segments.end(), [&](const auto& segment) {
        return isLinear(segment) && segment.sourceRange.location <= reach.location &&
               reach.end() <= segment.sourceRange.end();
      });
  if (containing == map.segments.end()) return std::nullopt;
  const int64_t by = insertionLength - edited.length;
  MapSplice splice{
      .shown = {.location = containing->displayRange.location + edited.location -
                            containing->sourceRange.location,
                .length = edited.length},
      .map = {.sourceLength = map.sourceLength + by, .displayLength = map.displayLength + by}};
  // Segments follow the source in display order: the ones after the containing one lie past the
  // edit in both texts.
  splice.map.segments.assign(map.segments.begin(), map.segments.end());
  auto grown = splice.map.segments.begin() + (containing - map.segments.begin());
  grown->sourceRange.length += by;
  grown->displayRange.length += by;
  for (auto moved = std::next(grown); moved != splice.map.segments.end(); ++moved) {
    moved->sourceRange.location += by;
    moved->displayRange.location += by;
  }
  return splice;
}

// An edit that takes the run `run` whole, markers and plain content: the content's linear
// segment and the ones of the run's neighbours in `source` (which end and start right at its
// markers) become one with the insertion, and the ones after them move.
std::optional<MapSplice> spliceRemovingRun(const SourceDisplayRangeMap& map, kf::TextView source,
                                           const FormattingSpan& run, int64_t insertionLength) {
  const auto& segments = map.segments;
  const kf::Range edited = run.sourceRange;
  const auto content = std::find_if(segments.begin(), segments.end(), [&](const auto& segment) {
    return isLinear(segment) && segment.sourceRange == run.sourceContentRange;
  });
  if (content == segments.end()) return std::nullopt;
  const bool hasBefore = edited.location > 0;
  const bool hasAfter = edited.end() < std::ssize(source);
  auto first = content;
  auto last = content;
  if (hasBefore) {
    if (content == segments.begin()) return std::nullopt;
    first = std::prev(content);
    if (!isLinear(*first) || first->sourceRange.end() != edited.location ||
        first->displayRange.end() != content->displayRange.location) {
      return std::nullopt;
    }
  }
  if (hasAfter) {
    last = std::next(content);
    if (last == segments.end() || !isLinear(*last) || last->sourceRange.location != edited.end() ||
        last->displayRange.location != content->displayRange.end()) {
      return std::nullopt;
    }
  }
  const int64_t bySource = insertionLength - edited.length;
  const int64_t byDisplay = insertionLength - content->displayRange.length;
  MapSplice splice{.shown = content->displayRange,
                   .map = {.sourceLength = map.sourceLength + bySource,
                           .displayLength = map.displayLength + byDisplay}};
  splice.map.segments.reserve(segments.size());
  splice.map.segments.assign(segments.begin(), first);
  const int64_t joined = (hasBefore ? first->sourceRange.length : 0) + insertionLength +
                         (hasAfter ? last->sourceRange.length : 0);
  splice.map.segments.push_back(
      {.sourceRange = {.location = hasBefore ? first->sourceRange.location : edited.location,
                       .length = joined},
       .displayRange = {.location = first->displayRange.location, .length = joined},
       .kind = SourceDisplayRangeMap::Segment::Kind::linear});
  for (auto segment = std::next(last); segment != segments.end(); ++segment) {
    SourceDisplayRangeMap::Segment moved = *segment;
    moved.sourceRange.location += bySource;
    moved.displayRange.location += byDisplay;
    splice.map.segments.push_back(moved);
  }
  return splice;
}

// The formatting run the edit takes whole, when it meets one: nothing but that run may meet it,
// and its content must be plain, so that the formatter paired its markers with each other with
// nothing but text between (and with that, pairs every other marker as it would without them).
// `nullptr` in `run` with true: the edit meets no run.
bool meetsOnlyARunItTakesWhole(const std::vector<FormattingSpan>& spans, kf::TextView source,
                               kf::Range edited, const FormattingSpan*& run) {
  run = nullptr;
  for (const FormattingSpan& span : spans) {
    if (!meetsRange(span.sourceRange, edited)) continue;
    if (run != nullptr || span.sourceRange != edited ||
        !readsNone(slice(source, span.sourceContentRange))) {
      return false;
    }
    run = &span;
  }
  return true;
}

}  // namespace

std::optional<DisplayDerivation> splicedDerivation(const DisplayDerivation& derivation,
                                                   kf::TextView source, kf::Range edited,
                                                   kf::TextView insertion,
                                                   const EngineSettings& settings) {
  // Typography reads the text around every unit, and superscripts are placed by the sentinels.
  if (settings.smartTypography || !settings.footnoteOrdinals.empty()) return std::nullopt;
  // A source that is all edit has no rest to keep.
  const int64_t length = std::ssize(source);
  if (derivation.map.sourceLength != length || edited.location < 0 || edited.length < 1 ||
      edited.end() > length || edited.length == length) {
    return std::nullopt;
  }
  const auto& spans = derivation.formattingSpans;
  const auto& protectedRanges = derivation.protectedSourceRanges;
  const FormattingSpan* run = nullptr;
  if (!meetsOnlyARunItTakesWhole(spans, source, edited, run) ||
      !leavesTheRestAsRead(source, edited, slice(source, run ? run->sourceContentRange : edited),
                           insertion) ||
      std::any_of(protectedRanges.begin(), protectedRanges.end(),
                  [&](kf::Range range) { return meetsRange(range, edited); })) {
    return std::nullopt;
  }
  std::optional<MapSplice> splice =
      run ? spliceRemovingRun(derivation.map, source, *run, std::ssize(insertion))
          : spliceWithinSegment(derivation.map, source, edited, std::ssize(insertion));
  if (!splice) return std::nullopt;

  const int64_t bySource = std::ssize(insertion) - edited.length;
  const int64_t byDisplay = std::ssize(insertion) - splice->shown.length;
  const kf::Range shown = splice->shown;
  DisplayDerivation spliced{.map = std::move(splice->map)};
  spliced.text.reserve(size_t(std::ssize(derivation.text) + byDisplay));
  spliced.text.append(derivation.text, 0, size_t(shown.location));
  spliced.text += insertion;
  spliced.text.append(derivation.text, size_t(shown.end()));
  spliced.formattingSpans.reserve(spans.size());
  for (const FormattingSpan& span : spans) {
    if (&span == run) continue;
    spliced.formattingSpans.push_back(
        {.sourceRange = movedPast(span.sourceRange, edited, bySource),
         .sourceContentRange = movedPast(span.sourceContentRange, edited, bySource),
         .openingMarkerRange = movedPast(span.openingMarkerRange, edited, bySource),
         .closingMarkerRange = movedPast(span.closingMarkerRange, edited, bySource),
         .marker = span.marker,
         .displayRange = movedPast(span.displayRange, shown, byDisplay)});
  }
  spliced.protectedSourceRanges.reserve(protectedRanges.size());
  for (const kf::Range range : protectedRanges) {
    spliced.protectedSourceRanges.push_back(movedPast(range, edited, bySource));
  }
  return spliced;
}

bool holdsNoInlineMarks(kf::TextView text, bool spansMatter, bool markersMatter) {
  if (!spansMatter && !markersMatter) return true;
  // Eight units a step, each compared with every mark at once: the scan is made of every item
  // a pass resolves and of every state its rewrites leave, so it is one of the busiest loops of
  // a long note. A lane is all ones where its unit is a mark that matters.
  using Lanes = int16_t __attribute__((vector_size(16)));
  const auto lanesOf = [](int16_t unit) {
    return Lanes{unit, unit, unit, unit, unit, unit, unit, unit};
  };
  const auto is = [&](Lanes units, char16_t mark) { return units == lanesOf(int16_t(mark)); };
  const Lanes spanLanes = lanesOf(spansMatter ? -1 : 0);
  const Lanes markerLanes = lanesOf(markersMatter ? -1 : 0);
  const auto holdsMarkAt = [&](std::size_t at) {
    Lanes units;
    std::memcpy(&units, text.data() + at, sizeof units);
    const Lanes marks = ((is(units, u'[') | is(units, u'{')) & spanLanes) |
                        ((is(units, u'*') | is(units, u'`') | is(units, u'\\')) & markerLanes);
    uint64_t halves[2];
    std::memcpy(halves, &marks, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  };
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    if (holdsMarkAt(at)) return false;
  }
  // The last few units of a text of eight or more are read with the units before them.
  if (at != text.size() && text.size() >= 8) return !holdsMarkAt(text.size() - 8);
  return std::none_of(text.begin() + std::ptrdiff_t(at), text.end(), [&](char16_t c) {
    switch (c) {
      case u'[':
      case u'{':
        return spansMatter;
      case u'*':
      case u'`':
      case u'\\':
        return markersMatter;
      default:
        return false;
    }
  });
}

InlineMarks inlineMarksIn(kf::TextView text) {
  // As `holdsNoInlineMarks`, eight units a step, each lane all ones where its unit is a mark.
  using Lanes = int16_t __attribute__((vector_size(16)));
  const auto is = [](Lanes units, char16_t mark) {
    const auto unit = int16_t(mark);
    return units == Lanes{unit, unit, unit, unit, unit, unit, unit, unit};
  };
  const auto any = [](Lanes marks) {
    uint64_t halves[2];
    std::memcpy(halves, &marks, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  };
  InlineMarks marks;
  const auto read = [&](Lanes units) {
    marks.markers = marks.markers || any(is(units, u'*') | is(units, u'`'));
    marks.backslash = marks.backslash || any(is(units, u'\\'));
    return any(is(units, u'[') | is(units, u'{'));
  };
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    Lanes units;
    std::memcpy(&units, text.data() + at, sizeof units);
    if (read(units)) return {.spans = true};
  }
  // The last few units, with the units before them when there are eight or more.
  if (at != text.size()) {
    Lanes units{};
    if (text.size() >= 8) {
      std::memcpy(&units, text.data() + text.size() - 8, sizeof units);
    } else {
      std::memcpy(&units, text.data(), text.size() * sizeof(char16_t));
    }
    if (read(units)) return {.spans = true};
  }
  return marks;
}

bool displaysAsSource(kf::TextView source, std::optional<ItemType> type,
                      const EngineSettings& settings) {
  if (!settings.footnoteOrdinals.empty() || settings.smartTypography) return false;
  // Stricter than the tests it stands for: any "[" (not only "[[") or "{" might open an opaque
  // span, and any "*", "`" or "\\" is a marker the formatter reads. Without either the whole
  // source is one plain stretch that shows as itself.
  const bool spansMatter = !type || markup::holdsInlineSpans(*type);
  return holdsNoInlineMarks(source, spansMatter, !isLiteral(type, settings));
}

kf::Text deriveDisplayText(kf::TextView source, std::optional<ItemType> type,
                           const EngineSettings& settings) {
  // Footnote superscripts are placed through the unit table: only the full derivation has it.
  if (!settings.footnoteOrdinals.empty()) return deriveDisplay(source, type, settings).text;
  Builder builder(source, settings, isLiteral(type, settings), true);
  appendSpansAndStretches(builder, source, opaqueSpans(source, type, settings));
  return std::move(builder).text();
}

}  // namespace kestrow::search::FindReplaceEngine
