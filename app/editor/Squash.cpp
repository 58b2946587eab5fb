/*
 * Gathers what squashing a note reads from outside the planner, and builds the callback that
 * resolves the planner's requests. Settings and locale are reached through small adapters. For
 * each request the callback completes a copy of the shared options with footnote ordinals,
 * projection and timer start dates, derives projection settings from them, and hands those to the
 * find-and-replace engine.
 */
#include "app/editor/Squash.h"

#include <utility>
#include <variant>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/InlineSpanScanner.h"
#include "core/markup/MarkupParser.h"
#include "core/search/FindReplaceEngine.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

namespace {

namespace Resolver = assist::AppFindReplaceResolver;
using resolution::SquashPlanner::BakeProjection;
using resolution::SquashPlanner::BakeRequest;

// Holds a reference and reads the settings anew on each call, so a change shows at once;
// RenderSettingsSnapshot::of is what fixes the values for one run.
class RenderSettingsAdapter final : public RenderSettingsSource {
 public:
  explicit RenderSettingsAdapter(const rendered::RenderSettings& settings) : settings_(settings) {}
  [[nodiscard]] bool smartTypography() const override { return settings_.smartTypography.get(); }
  [[nodiscard]] bool inlineFormattingDisabled() const override {
    return settings_.inlineFormattingDisabled.get();
  }
  [[nodiscard]] bool allowRemoteMedia() const override { return settings_.allowRemoteMedia.get(); }
  [[nodiscard]] std::string defaultTableFormatRaw() const override {
    return settings_.defaultTableFormatRaw.get();
  }

 private:
  const rendered::RenderSettings& settings_;
};

class SharedLocaleSettings final : public LocaleSettingsSource {
 public:
  [[nodiscard]] formatting::TypographyLocale typographyLocale() const override {
    return rendered::LocaleSettings::shared().makeTypographyLocale();
  }
};

Resolver::Projection optionsProjection(BakeProjection projection) {
  switch (projection) {
    case BakeProjection::renderedRow:
      return Resolver::Projection::renderedRow;
    case BakeProjection::tableCell:
      return Resolver::Projection::tableCell;
  }
  // Reached only by a value outside the enumerators, which is then treated as a rendered row.
  return Resolver::Projection::renderedRow;
}

}  // namespace

RenderSettingsSnapshot RenderSettingsSnapshot::of(const RenderSettingsSource& settings) {
  const std::string raw = settings.defaultTableFormatRaw();
  return {
      .smartTypography = settings.smartTypography(),
      .inlineFormattingDisabled = settings.inlineFormattingDisabled(),
      .allowRemoteMedia = settings.allowRemoteMedia(),
      .defaultTableFormat =
          markup::tableFormatFromRawValue(kf::toUtf16(raw)).value_or(markup::TableFormat::kestrow)};
}

std::shared_ptr<RenderSettingsSource> makeRenderSettingsSource(
    const rendered::RenderSettings& settings) {
  return std::make_shared<RenderSettingsAdapter>(settings);
}

std::shared_ptr<LocaleSettingsSource> makeSharedLocaleSettingsSource() {
  return std::make_shared<SharedLocaleSettings>();
}

namespace squash {

resolution::SquashPlanner::FootnoteOrdinalsByLine footnoteOrdinalsByLine(
    const document::DocumentNode& document, const std::vector<search::FootnotePair>& pairs) {
  // Keyed by line and character offset together, because one line can hold several sentinels.
  std::map<std::pair<int64_t, int64_t>, int64_t> ordinalBySentinel;
  for (const search::FootnotePair& pair : pairs) {
    // A pair skipped here leaves its sentinel out of the map, so the lookup below yields 0.
    // Recorded ordinals start at 1, which keeps 0 free to mean that there is none.
    if (pair.sentinelLineNumber < 0 || pair.sentinelOrdinal < 1 || !pair.definitionLineNumber) {
      continue;
    }
    ordinalBySentinel.insert_or_assign({pair.sentinelLineNumber, pair.sentinelCharOffset},
                                       pair.sentinelOrdinal);
  }

  resolution::SquashPlanner::FootnoteOrdinalsByLine byLine;
  for (const document::ItemNode* item : document.flattenedItems()) {
    if (item->isRemoved() || item->isIgnored() || item->contentSentinels().empty()) continue;
    const int64_t line = item->lineNumber();
    std::vector<int64_t> ordinals;
    ordinals.reserve(item->contentSentinels().size());
    for (const formatting::SentinelToken& sentinel : item->contentSentinels()) {
      const auto found = ordinalBySentinel.find({line, sentinel.charOffset});
      // A sentinel without an ordinal still takes a slot, because the list is matched to the
      // sentinels by position: ordinals 1, none and 2 give {1, 0, 2}, whereas leaving out the 0
      // would move 2 onto the second sentinel.
      ordinals.push_back(found == ordinalBySentinel.end() ? 0 : found->second);
    }
    // If two items report the same line, the later one's list replaces the earlier one's.
    byLine.insert_or_assign(line, std::move(ordinals));
  }
  return byLine;
}

std::map<Resolver::TimerProjectionKey, kf::Date> timerStartDates(const BakeRequest& request,
                                                                 const ResolveInputs& inputs,
                                                                 kf::Date now) {
  std::map<Resolver::TimerProjectionKey, kf::Date> dates;
  // Locked once for the whole call, so the session state cannot go away between two timer lookups.
  const std::shared_ptr<const NoteSessionState> state = inputs.sessionState.lock();
  if (!state) return dates;

  // Timers are found exactly as the projections find the spans they render.
  const std::shared_ptr<const markup::MarkupParser> parser =
      markup::MarkupParser::create(inputs.prefixMapping);
  const auto classifyEmbed = markup::InlineSpanScanner::embedClassifier(
      parser, inputs.disabledPrefixes, inputs.flags.blocksDisabled);
  const auto classifyMetadata = markup::InlineSpanScanner::metadataClassifier(
      parser, inputs.disabledPrefixes, inputs.flags.blocksDisabled);
  const std::string path = kf::toUtf8(inputs.notePath);
  const int64_t line = request.scope.lineNumber;

  const auto addTimersOf = [&](kf::TextView text) {
    for (const auto& segment :
         markup::InlineSpanScanner::segments(text, classifyEmbed, classifyMetadata)) {
      const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
      if (embed == nullptr || embed->type != formatting::InlineEmbedType::timer) continue;
      const kf::Text& content = embed->content.rawText;
      // The session state is asked with a UTF-8 key that includes the note's path, while the
      // result is keyed by line and unconverted content only, since one call covers a single note.
      const NoteSessionState::TimerKey key{
          .vaultPath = path, .lineNumber = line, .content = kf::toUtf8(content)};
      if (const auto start = state->effectiveTimerStartDate(key, now)) {
        // Timers with the same content on this line share one key, so a timer written in both the
        // content and a replacement ends up as one entry.
        dates.insert_or_assign(Resolver::TimerProjectionKey{.lineNumber = line, .content = content},
                               *start);
      }
    }
  };
  addTimersOf(request.content);
  for (const markup::FindDirective& directive : request.directives) {
    // A directive may carry no replacement, and then it has no text that could hold a timer.
    if (directive.replacement) addTimersOf(*directive.replacement);
  }
  return dates;
}

resolution::SquashPlanner::BakeHandler makeResolveCallback(ResolveInputs inputs) {
  // The closure owns `inputs` for as long as the planner keeps the callback, but its session
  // pointer is weak, so holding the callback does not keep the session state alive.
  return [inputs = std::move(inputs)](const BakeRequest& request) {
    kf::assertMain();
    // Copied for each request, so the ordinals and dates of one line never carry over into the
    // next.
    Resolver::Options options = inputs.options;
    options.footnoteOrdinals = request.footnoteOrdinals;
    options.projection = optionsProjection(request.projection);
    // One instant serves all timers of the request, so paused timers are measured against the same
    // moment. A `timerNow` set in the options fixes it for every request; otherwise each request
    // reads the clock.
    const kf::Date now = options.timerNow.value_or(kf::Date::now());
    options.timerStartDates = timerStartDates(request, inputs, now);

    // The projections render the spans of every text the engine may show: the content and the
    // replacements it may write in.
    std::vector<kf::Text> texts{request.content};
    // Collects the same texts that timerStartDates scans, so the timers found in them already have
    // their dates in `options`.
    for (const markup::FindDirective& directive : request.directives) {
      if (directive.replacement) texts.push_back(*directive.replacement);
    }
    // A request without an item type is projected as plain text.
    const auto settings =
        Resolver::projectedLine(texts, request.scope.itemType.value_or(markup::ItemType::plainText),
                                request.scope.lineNumber, options);
    return search::FindReplaceEngine::resolve(request.content, request.scope, request.directives,
                                              settings);
  };
}

}  // namespace squash
}  // namespace kestrow::editor
