/*
 * Works out what embeds and metadata read as in a given projection and hands that to the
 * find-and-replace engine. For each line, bakedLines calls projectedLine, which has
 * renderProjectedLine map every opaque span, as written, to its display text. The two renderers it
 * places in the engine settings look spans up in that map and fall back to a simpler form for a
 * span the map lacks. The map is keyed by source text, so spans of one kind that are written alike
 * share an entry. Between calls this code keeps just the last parser used.
 */
#include "app/editor/assist/AppFindReplaceResolver.h"

#include <cmath>
#include <mutex>
#include <string>

#include "app/editor/assist/SharedEditorState.h"
#include "app/editor/assist/SymbolCatalog.h"
#include "app/media/MediaLabels.h"
#include "core/markup/DurationParser.h"
#include "core/markup/InlineSpanScanner.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/TimerMode.h"
#include "core/math/KestrowRenderer.h"
#include "core/math/MathEvaluator.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor::assist::AppFindReplaceResolver {

namespace {

// The Unicode object replacement character holds the place of a picture or chip, so each one takes
// a single UTF-16 unit in the text being matched.
constexpr char16_t objectReplacement = u'\uFFFC';

// The parser of the prefix mapping last asked for. A parser carries a large parse cache, and a
// projection runs for every table cell on every timer tick: one parser serves them all (it may
// be used from several threads at once).
std::shared_ptr<const markup::MarkupParser> projectionParser(const markup::PrefixMapping& mapping) {
  static std::mutex mutex;
  static std::shared_ptr<const markup::MarkupParser> parser;
  const std::lock_guard lock(mutex);
  // One mapping is remembered, so callers that alternate between two mappings create a parser at
  // each change. The lock covers the swap of the pointer, not the use of the parser; a replaced
  // parser lives on until its last holder releases it.
  if (!parser || !(parser->prefixMapping() == mapping)) {
    parser = markup::MarkupParser::create(mapping);
  }
  return parser;
}
constexpr char16_t thinSpace = u'\u2009';

// The part of `line` a span covers; empty when the range does not lie inside the line.
kf::Text cut(kf::TextView line, kf::Range range) {
  // These checks must come before the casts to size_t, where a negative location would turn into a
  // huge offset. A range that ends exactly at the end of the line still passes.
  if (!range.isFound() || range.location < 0 || range.length < 0 ||
      range.end() > static_cast<int64_t>(line.size())) {
    return {};
  }
  return kf::Text(
      line.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length)));
}

// A symbol picture followed by one space, or nothing when the picture does not exist.
kf::Text symbolPrefix(std::string_view symbolName) {
  if (!SymbolCatalog::isAvailable(symbolName)) return {};
  return kf::Text{objectReplacement, u' '};
}

// Gives one placeholder per metadata pair with thin spaces between them and none at the ends:
// three pairs make five units, and no pairs make empty text.
kf::Text chips(const formatting::InlineMetadataSpan& span) {
  kf::Text text;
  for (size_t i = 0; i < span.pairs.size(); ++i) {
    if (i > 0) text += thinSpace;
    text += objectReplacement;
  }
  return text;
}

// The clock text of a countdown, or nothing for an invalid timer.
std::optional<kf::Text> countdownText(kf::TextView content, kf::Date now,
                                      std::optional<kf::Date> start, markup::TimerMode mode) {
  const auto total = markup::DurationParser::totalSeconds(content);
  // Zero is turned away along with negative totals, which also keeps a zero divisor out of the
  // std::fmod below.
  if (!total || *total <= 0) return std::nullopt;
  // A timer without a start date shows its full duration.
  if (!start) return markup::DurationParser::formatClock(*total);
  // A start date later than `now` counts as no time elapsed, so the clock does not show more than
  // the total.
  const double elapsed = std::max(0.0, now.secondsSince(*start));
  if (mode == markup::TimerMode::repeating) {
    // The remainder restarts the countdown each round. With a total of 60 and 150 seconds elapsed,
    // fmod gives 30 and the clock shows 30 seconds; at exactly 120 it gives 0 and the clock shows
    // the full 60, not zero.
    return markup::DurationParser::formatClock(*total - std::fmod(elapsed, *total));
  }
  // Outside the repeating mode the countdown stops at zero: a total of 60 with 150 seconds elapsed
  // shows 0.
  return markup::DurationParser::formatClock(std::max(0.0, *total - elapsed));
}

kf::Text timerForm(const formatting::InlineEmbedSpan& embed, int64_t lineNumber,
                   const Options& options) {
  const kf::Text& content = embed.content.rawText;
  const auto hint =
      embed.languageHint ? std::optional<kf::TextView>(*embed.languageHint) : std::nullopt;
  const markup::TimerMode mode = markup::TimerModeVocabulary::modeForKeyword(hint);
  const kf::Text prefix = symbolPrefix(markup::symbolName(mode));
  if (mode == markup::TimerMode::alarm || mode == markup::TimerMode::since) {
    // An instant, not a duration: the text names it as written.
    return prefix + content;
  }
  // With `timerNow` in use, timers rendered from the same options are measured at the same
  // instant. The fallback reads the time anew for each timer.
  const kf::Date now = options.timerNow && options.projection != Projection::compactPreview
                           ? *options.timerNow
                           : kf::Date::now();
  std::optional<kf::Date> start;
  // The key is the line number and the content text, without the mode, so two timers with the same
  // content on one line share a start date.
  if (const auto found = options.timerStartDates.find({lineNumber, content});
      found != options.timerStartDates.end()) {
    start = found->second;
  }
  // Content that gives no positive duration gets no clock; it is shown as written with a note
  // after it.
  if (const auto clock = countdownText(content, now, start, mode)) return prefix + *clock;
  return prefix + content + u" (Invalid duration)";
}

kf::Text mediaForm(const formatting::InlineEmbedSpan& embed, const kf::Text& rawSource,
                   const Options& options) {
  const std::string content = kf::toUtf8(embed.content.rawText);
  // This comes before the picture lookup, so a table cell shows the reference as written even if
  // its picture is at hand.
  if (options.projection == Projection::tableCell) return rawSource;
  // When the picture is there, the whole embed reads as one placeholder and a directive cannot
  // match its file name. Otherwise the symbol and label below are what it matches.
  if (options.projection == Projection::renderedRow && options.mediaPictures &&
      options.mediaPictures->hasPicture(embed.content.rawText, options.vaultURL,
                                        options.allowRemoteMedia)) {
    return kf::Text(1, objectReplacement);
  }
  std::string label = media::lastPathComponent(content);
  if (label.empty()) label = media::mediaFallbackLabel(content);
  return symbolPrefix(media::mediaPlaceholderSymbolName(content)) + kf::toUtf16(label);
}

// Converts to UTF-8 for the renderer and back to UTF-16 for matching. The evaluator lives for this
// one formula.
kf::Text inlineMath(kf::TextView content, math::MathInputConvention convention,
                    const math::FormulaClock& clock) {
  const math::MathEvaluator evaluator(convention, clock);
  return kf::toUtf16(math::KestrowRenderer::inlineMathText(kf::toUtf8(content), evaluator));
}

// Picks the display text by embed type. `rawSource` matters to media in table cells and to a type
// that none of the cases names; `lineNumber` serves only to find a timer's start date.
kf::Text embedForm(const formatting::InlineEmbedSpan& embed, const kf::Text& rawSource,
                   int64_t lineNumber, const Options& options, math::MathInputConvention convention,
                   const math::FormulaClock& clock) {
  switch (embed.type) {
    case formatting::InlineEmbedType::code:
      return embed.content.rawText;
    case formatting::InlineEmbedType::media:
      return mediaForm(embed, rawSource, options);
    case formatting::InlineEmbedType::math:
      return inlineMath(embed.content.rawText, convention, clock);
    case formatting::InlineEmbedType::timer:
      return timerForm(embed, lineNumber, options);
  }
  return rawSource;
}

}  // namespace

Overrides renderProjectedLine(const std::vector<kf::Text>& lines, markup::ItemType itemType,
                              int64_t lineNumber, const Options& options) {
  const std::shared_ptr<const markup::MarkupParser> parser =
      projectionParser(options.prefixMapping);
  const auto classifyEmbed = markup::InlineSpanScanner::embedClassifier(parser, options.lockedTypes,
                                                                        options.blocksDisabled);
  const auto classifyMetadata = markup::InlineSpanScanner::metadataClassifier(
      parser, options.lockedTypes, options.blocksDisabled);
  // Convention and clock are fetched once per call, so all formulas in `lines` are evaluated with
  // the same pair.
  const math::MathInputConvention convention = sharedMathInputConvention();
  const std::shared_ptr<const math::FormulaClock> clock = sharedFormulaClock();

  Overrides overrides;
  for (const kf::Text& line : lines) {
    for (const auto& segment :
         markup::InlineSpanScanner::segments(line, classifyEmbed, classifyMetadata)) {
      if (const auto* metadata = segment.getIf<formatting::InlineMetadataSpan>()) {
        kf::Text rawSource = cut(line, metadata->sourceRange);
        // Stays empty for a heading outside a table cell, so its metadata adds no text. The empty
        // entry must still be stored: without it renderInlineMetadata would find nothing and fall
        // back to chips.
        kf::Text display;
        if (options.projection == Projection::tableCell) {
          display = rawSource;
        } else if (itemType != markup::ItemType::heading) {
          display = chips(*metadata);
        }
        // The key must equal the source text the engine later passes to the renderer, or the
        // lookup misses. Having no type keeps metadata apart from an embed with the same source.
        overrides.insert_or_assign(OpaqueKey{std::nullopt, std::move(rawSource)},
                                   std::move(display));
      } else if (const auto* embed = segment.getIf<formatting::InlineEmbedSpan>()) {
        kf::Text rawSource = cut(line, embed->sourceRange);
        kf::Text display = embedForm(*embed, rawSource, lineNumber, options, convention, *clock);
        // A span met again with the same type and source overwrites the earlier entry.
        overrides.insert_or_assign(OpaqueKey{markup::itemType(embed->type), std::move(rawSource)},
                                   std::move(display));
      }
    }
  }
  return overrides;
}

kf::Text renderInlineEmbed(const formatting::InlineEmbedSpan& embed, kf::TextView rawSource,
                           const Overrides& overrides, math::MathInputConvention convention,
                           const math::FormulaClock& clock) {
  // An override wins, since it was made with the full options. The code below serves spans that
  // were not in the lines given to renderProjectedLine.
  if (const auto found = overrides.find({markup::itemType(embed.type), kf::Text(rawSource)});
      found != overrides.end()) {
    return found->second;
  }
  switch (embed.type) {
    case formatting::InlineEmbedType::timer: {
      const auto total = markup::DurationParser::totalSeconds(embed.content.rawText);
      // This form knows neither mode, start date nor elapsed time, so it shows the full duration
      // behind a placeholder, or the bare content when that does not parse.
      kf::Text text{objectReplacement, u' '};
      return text + (total ? markup::DurationParser::formatClock(*total) : embed.content.rawText);
    }
    case formatting::InlineEmbedType::math:
      return inlineMath(embed.content.rawText, convention, clock);
    case formatting::InlineEmbedType::code:
      return embed.content.rawText;
    // Media without an override is shown as its source, because the picture lookup and the label
    // need options this function does not get.
    case formatting::InlineEmbedType::media:
      break;
  }
  return kf::Text(rawSource);
}

kf::Text renderInlineMetadata(const formatting::InlineMetadataSpan& span, kf::TextView rawSource,
                              const Overrides& overrides, Projection projection) {
  if (const auto found = overrides.find({std::nullopt, kf::Text(rawSource)});
      found != overrides.end()) {
    return found->second;
  }
  // The item type is not known here, so a heading's metadata that has no override does show chips.
  if (projection == Projection::tableCell) return kf::Text(rawSource);
  return chips(span);
}

search::FindReplaceEngine::EngineSettings projectedLine(const std::vector<kf::Text>& lines,
                                                        markup::ItemType itemType,
                                                        int64_t lineNumber,
                                                        const Options& options) {
  // Both renderers share ownership of this map, and the clock is held by a shared pointer as well.
  // They capture no reference to `lines` or `options`, so they can still be called after this
  // function returns.
  auto overrides =
      std::make_shared<const Overrides>(renderProjectedLine(lines, itemType, lineNumber, options));
  const math::MathInputConvention convention = sharedMathInputConvention();
  std::shared_ptr<const math::FormulaClock> clock = sharedFormulaClock();

  search::FindReplaceEngine::EngineSettings settings;
  settings.smartTypography = options.smartTypography;
  settings.locale = options.locale;
  settings.inlineFormattingDisabled = options.inlineFormattingDisabled;
  settings.prefixMapping = options.prefixMapping;
  settings.lockedTypes = options.lockedTypes;
  settings.blocksDisabled = options.blocksDisabled;
  settings.footnoteOrdinals = options.footnoteOrdinals;
  settings.inlineEmbedRenderer = [overrides, convention, clock](
                                     const formatting::InlineEmbedSpan& embed,
                                     kf::TextView rawSource) {
    return renderInlineEmbed(embed, rawSource, *overrides, convention, *clock);
  };
  settings.inlineMetadataRenderer = [overrides, projection = options.projection](
                                        const formatting::InlineMetadataSpan& span,
                                        kf::TextView rawSource) {
    return renderInlineMetadata(span, rawSource, *overrides, projection);
  };
  return settings;
}

std::vector<kf::Text> bakedLines(const std::vector<kf::Text>& lines,
                                 const search::FindReplaceEngine::ItemScope& scope,
                                 const std::vector<markup::FindDirective>& directives,
                                 const Options& options) {
  kf::assertMain();
  std::vector<kf::Text> baked;
  baked.reserve(lines.size());
  for (const kf::Text& line : lines) {
    // Replacement texts are projected together with the line, because a replacement may bring in
    // embeds or metadata of its own. Left out, those spans would get the fallback forms, for
    // example a timer without its elapsed time. A directive without a replacement adds nothing.
    std::vector<kf::Text> texts{line};
    for (const auto& directive : directives) {
      if (directive.replacement) texts.push_back(*directive.replacement);
    }
    // Settings are built anew for each line, so the map holds just the spans of this line and of
    // the replacements. A scope without an item type counts as plain text, so its metadata is not
    // hidden as in a heading.
    const auto settings = projectedLine(texts, scope.itemType.value_or(markup::ItemType::plainText),
                                        scope.lineNumber, options);
    // Each line is resolved by itself and gives one result, so `baked` matches `lines` in size and
    // order.
    baked.push_back(
        search::FindReplaceEngine::resolve(line, scope, directives, settings).bakedSource);
  }
  return baked;
}

}  // namespace kestrow::editor::assist::AppFindReplaceResolver
