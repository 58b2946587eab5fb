/*
 * Builds the attributed runs that stand in a row for timer and media embeds. For a timer, the mode
 * found from the language hint selects a projection from duration or from instant, and the
 * projected text or error is appended after the mode's symbol. For media, the port classifies the
 * reference, and the result selects a picture or a placeholder. Both paths finish by laying a
 * payload span over the completed run, for timers only under some conditions. The time, the clock
 * context and the port come from the caller, so projecting the same duration timer again with a
 * later `now` is what makes it advance.
 */
#include "app/rendered/rows/InlineEmbeds.h"

#include <algorithm>
#include <cmath>

#include <glib.h>

#include "app/editor/assist/SymbolCatalog.h"
#include "app/media/MediaLabels.h"
#include "app/rendered/rows/TextMeasurer.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "core/markup/DurationParser.h"
#include "core/markup/TimerInstantParser.h"
#include "platform/base/Calendar.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/L10n.h"
#include "platform/base/TimeZone.h"

namespace kestrow::rendered {

namespace {

using formatting::Font;
using formatting::TextAttributes;
using markup::TimerMode;
using timers::TimerInstantResolution;

kf::Text invalidDurationMessage() {
  return kf::tr("Invalid duration", "Error shown beside a timer payload that cannot be parsed");
}

TimerRenderProjection countdown(kf::Text text, bool overdue = false) {
  return {TimerRenderProjection::Countdown{std::move(text), overdue}};
}

TimerRenderProjection invalid(kf::TextView content, kf::Text message) {
  return {TimerRenderProjection::Invalid{kf::Text(content), std::move(message)}};
}

// Sums the phases into one total, so a timer of several phases shows a single countdown across all
// of them, without a break where one phase ends.
TimerRenderProjection projectDurationTimer(kf::TextView content, kf::Date now,
                                           std::optional<kf::Date> startDate, TimerMode mode) {
  // The named-minutes form ("5 tea") is a timer item's, not an embed's.
  const auto phases = markup::DurationParser::parse(content, markup::NamedMinutes::rejected);
  double total = 0;
  if (phases) {
    for (const markup::Phase& phase : *phases) total += phase.duration;
  }
  // Rejects a total of zero as well as a failed parse. This also protects the repeating branch
  // below, where `std::fmod` by zero would give NaN.
  if (!phases || !(total > 0)) return invalid(content, invalidDurationMessage());
  if (!startDate) return countdown(markup::DurationParser::formatClock(total));
  // A start that lies ahead counts as zero elapsed. With a total of 300 seconds and 720 elapsed, a
  // once timer shows 0 and a repeating one 300 - 120 = 180. At exactly 600 the remainder is 0, so
  // the repeating timer shows the full 300 again.
  const double elapsed = std::max(now.secondsSince(*startDate), 0.0);
  // An inline repeating timer starts its next cycle the moment one ends, with no pause and no
  // cycle count: the repeat hint's count belongs to timer items.
  const double remaining = mode == TimerMode::repeating ? total - std::fmod(elapsed, total)
                                                        : std::max(total - elapsed, 0.0);
  return countdown(markup::DurationParser::formatClock(remaining));
}

// Parsing, resolving and labelling run in sequence without an early exit: a failure surfaces only
// as the label's error, whose message is shown beside the content as written.
TimerRenderProjection projectInstantTimer(kf::TextView content, kf::Date now, TimerMode mode,
                                          const TimerClockContext& clock) {
  const auto resolution = TimerInstantResolution::resolve(
      markup::TimerInstantParser::parse(content), mode, now, clock.calendar);
  const auto label = TimerInstantResolution::makeLabel(resolution, clock.formatters);
  if (const auto* error = std::get_if<TimerInstantResolution::Label::Error>(&label.value)) {
    return invalid(content, error->message);
  }
  const auto& shown = std::get<TimerInstantResolution::Label::Shown>(label.value);
  // Only an alarm resolution can be overdue; for the others `get_if` gives nullptr and the flag
  // stays false.
  const auto* alarm = std::get_if<TimerInstantResolution::Alarm>(&resolution.value);
  const bool overdue = alarm != nullptr && alarm->phase == timers::AlarmPhase::fired;
  kf::Text text = shown.primary;
  if (shown.secondary) text += u" " + *shown.secondary;
  return countdown(std::move(text), overdue);
}

// GLib converts absolute paths only and returns null on failure, which becomes an empty optional
// here. The returned string belongs to the caller, hence the copy followed by `g_free`.
std::optional<std::string> fileURL(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::string result(uri);
  g_free(uri);
  return result;
}

// Falls back to the general media label when the reference has no last path component, so that the
// label is not simply left empty.
std::string mediaLabel(std::string_view reference) {
  std::string label = media::lastPathComponent(reference);
  return label.empty() ? media::mediaFallbackLabel(reference) : label;
}

// The placeholder symbol and the fallback label of a reference.
RowText placeholderRun(std::string_view reference, const Font& font, kf::Rgba color,
                       const TextMeasurer& measurer, const std::string& label) {
  RowText run =
      tintedSymbolRun(media::mediaPlaceholderSymbolName(reference), color, font, measurer);
  run.append(kf::toUtf16(label), TextAttributes{.font = font, .foregroundColor = color});
  return run;
}

RowText imageRun(std::shared_ptr<const MediaPicture> picture, const InlineMediaRequest& request,
                 const std::string& label) {
  RowText run;
  run.appendAttachment(ImageAttachment{.picture = std::move(picture),
                                       .baseFont = request.baseFont,
                                       .mediaMaxHeight = request.mediaMaxHeight,
                                       .accessibilityDescription = label});
  return run;
}

bool startsWithWebScheme(std::string_view reference) {
  return reference.starts_with("http://") || reference.starts_with("https://");
}

}  // namespace

TimerClockContext TimerClockContext::current() { return in(kf::TimeZone::current()); }

// The zone reaches only the calendar; the formatters depend on the shared locale settings alone.
TimerClockContext TimerClockContext::in(const kf::TimeZone& zone) {
  return {.calendar = kf::Calendar(kf::CalendarKind::current, zone, kf::currentLocaleId()),
          .formatters = timers::standardFormatters(LocaleSettings::shared())};
}

TimerRenderProjection projectInlineTimer(kf::TextView content, kf::Date now,
                                         std::optional<kf::Date> startDate, TimerMode mode,
                                         const TimerClockContext& clock) {
  if (mode == TimerMode::once || mode == TimerMode::repeating) {
    return projectDurationTimer(content, now, startDate, mode);
  }
  return projectInstantTimer(content, now, mode, clock);
}

// Measures the ten digits with tabular figures requested, because a font may lack that feature and
// ignore the request. Digits of unequal width would make the countdown shift sideways as it ticks.
Font timerCountdownFont(const Font& font, const TextMeasurer& measurer) {
  Font tabular = font;
  tabular.features = "tnum";
  double narrowest = INFINITY;
  double widest = -INFINITY;
  for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
    const double width = measurer.width(kf::TextView(&digit, 1), tabular);
    narrowest = std::min(narrowest, width);
    widest = std::max(widest, width);
  }
  if (widest - narrowest < 0.01) return tabular;
  // Only the size and a two-step weight carry over to the system font: any weight below bold
  // becomes regular.
  return Font{.kind = formatting::FontKind::system,
              .size = font.size,
              .weight = font.weight >= formatting::fontWeightBold ? formatting::fontWeightBold
                                                                  : formatting::fontWeightRegular,
              .features = "tnum"};
}

std::vector<kf::Text> inlineTimerEmbedContents(
    const std::optional<std::vector<formatting::InlineSegment>>& segments) {
  std::vector<kf::Text> contents;
  if (!segments) return contents;
  for (const auto& segment : *segments) {
    const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
    if (embed != nullptr && embed->type == formatting::InlineEmbedType::timer) {
      contents.push_back(embed->content.rawText);
    }
  }
  return contents;
}

std::vector<kf::Text> inlineDurationTimerEmbedContents(
    const std::optional<std::vector<formatting::InlineSegment>>& segments) {
  std::vector<kf::Text> contents;
  if (!segments) return contents;
  for (const auto& segment : *segments) {
    const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
    if (embed == nullptr || embed->type != formatting::InlineEmbedType::timer) continue;
    // The mode comes from the hint exactly as in `inlineTimerRun`, so the timers listed here are
    // the same ones that function treats as live.
    const TimerMode mode = markup::TimerModeVocabulary::modeForKeyword(
        embed->languageHint ? std::optional<kf::TextView>(*embed->languageHint) : std::nullopt);
    if (mode == TimerMode::once || mode == TimerMode::repeating) {
      contents.push_back(embed->content.rawText);
    }
  }
  return contents;
}

RowText tintedSymbolRun(std::string_view symbolName, kf::Rgba color, const Font& font,
                        const TextMeasurer& measurer) {
  RowText run;
  // Without a picture the run starts with the text: no symbol and no space.
  if (!editor::assist::SymbolCatalog::isAvailable(symbolName)) return run;
  const FontMetrics metrics = measurer.metrics(font);
  // The box is a square of the font's size whose lower edge lies on the descent: size 14 with
  // descent 3 gives {0, -3, 14, 14}, reaching from 3 below the baseline to 11 above it.
  run.appendAttachment(SymbolAttachment{
      .symbolName = std::string(symbolName),
      .color = color,
      .bounds = {0, -metrics.descent, font.size, font.size},
  });
  // The space carries empty attributes, so it takes neither the font nor the colour of the text
  // that follows.
  run.append(u" ", TextAttributes{});
  return run;
}

RowText makeInlineMediaAttachment(const InlineMediaRequest& request, const InlineMediaPort& port,
                                  const TextMeasurer& measurer) {
  // Quotes come off first, because classification, path lookup and labels all work on the bare
  // reference.
  const std::string reference = media::stripEnclosingQuotes(request.content);
  const std::string label = mediaLabel(reference);
  const MediaKind kind = port.classify(reference, request.vault);
  // Kept as a lambda so that the lookup runs only in the branches that need a file; a web address
  // does not start a search of the local folders.
  const auto resolvedFile = [&]() -> std::optional<std::string> {
    const auto path = port.resolveMediaPath(reference, request.vault);
    return path ? fileURL(*path) : std::nullopt;
  };
  auto info = std::make_shared<InlineMediaInfo>();
  info->content = reference;
  info->label = label;
  info->vault = request.vault;
  RowText run;
  // A local image without a picture fails this test and continues to the last branch, where it
  // still gets its file address but shows the stored image or a placeholder.
  if (const auto* local = std::get_if<MediaKind::LocalImage>(&kind.value);
      local != nullptr && local->picture) {
    info->resolvedURL = resolvedFile();
    info->kind = InlineMediaInfo::Kind::image;
    info->storedImage = local->picture;
    run = imageRun(local->picture, request, label);
  } else if (std::holds_alternative<MediaKind::LocalVideo>(kind.value)) {
    info->resolvedURL = resolvedFile();
    info->kind = InlineMediaInfo::Kind::video;
    info->storedImage = request.storedImage;
    // A video's picture can come only from the request. Until the caller supplies one, the
    // placeholder stands in, while the kind stays `video` either way.
    run = request.storedImage ? imageRun(request.storedImage, request, label)
                              : placeholderRun(reference, request.baseFont, request.color, measurer,
                                               media::mediaFallbackLabel(reference));
  } else {
    if (startsWithWebScheme(reference)) {
      // An address that does not parse resolves to nothing.
      if (g_uri_is_valid(reference.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        info->resolvedURL = reference;
      }
    } else {
      info->resolvedURL = resolvedFile();
    }
    // The stored image decides the kind here: with one the embed is reported as an image, without
    // one as `other`, whatever the classification said.
    if (request.storedImage) {
      info->kind = InlineMediaInfo::Kind::image;
      info->storedImage = request.storedImage;
      run = imageRun(request.storedImage, request, label);
    } else {
      info->kind = InlineMediaInfo::Kind::other;
      run = placeholderRun(reference, request.baseFont, request.color, measurer,
                           media::mediaFallbackLabel(reference));
    }
  }
  // Added last, since the span takes its length from the finished run and has to cover the symbol,
  // the space and the label together.
  run.addSpan({0, run.length()}, RowSpan::Media{std::move(info)});
  return run;
}

// Unlike the full placeholder, this one shows the name from the reference itself and attaches no
// media span.
RowText compactMediaRun(std::string_view content, const Font& baseFont, kf::Rgba color,
                        const TextMeasurer& measurer) {
  return placeholderRun(content, baseFont, color, measurer, mediaLabel(content));
}

RowText inlineTimerRun(const InlineTimerRequest& request, const TimerClockContext& clock,
                       const TextMeasurer& measurer) {
  const std::optional<kf::TextView> hint =
      request.languageHint ? std::optional<kf::TextView>(*request.languageHint) : std::nullopt;
  const TimerMode mode = markup::TimerModeVocabulary::modeForKeyword(hint);
  // Projected before anything is appended, yet the symbol follows the mode alone, so an invalid
  // timer keeps its symbol in front of the error.
  const TimerRenderProjection projection =
      projectInlineTimer(request.content, request.now, request.startDate, mode, clock);
  RowText run =
      tintedSymbolRun(markup::symbolName(mode), request.color, request.baseFont, measurer);
  if (const auto* failed = std::get_if<TimerRenderProjection::Invalid>(&projection.value)) {
    run.append(failed->content, {.font = request.baseFont, .foregroundColor = request.color});
    run.append(u" (" + failed->message + u")", {.font = request.baseFont,
                                                .foregroundColor = request.errorColor,
                                                .isStrikethrough = request.isStrikethrough});
  } else {
    const auto& shown = std::get<TimerRenderProjection::Countdown>(projection.value);
    run.append(shown.text, {.font = timerCountdownFont(request.baseFont, measurer),
                            .foregroundColor = request.color});
    // Starts at 0, so the line also runs through the symbol and its space, not just the text.
    if (shown.alarmOverdue) run.attributed.setStrikethrough({0, run.length()}, true);
  }
  // Only duration timers have a start to keep track of, so alarm and since timers get no key. The
  // test looks at the mode and not at the projection, so a once timer whose duration cannot be
  // parsed carries the span too.
  const bool live = mode == TimerMode::once || mode == TimerMode::repeating;
  if (live && request.timerVaultPath && !request.isCompactMediaPreview) {
    auto info = std::make_shared<const InlineTimerInfo>(InlineTimerInfo{
        .timerKey = {.vaultPath = *request.timerVaultPath,
                     .lineNumber = request.timerLineNumber,
                     .content = kf::toUtf8(request.content)},
        .sourceText = kf::toUtf8(request.sourceText),
    });
    run.addSpan({0, run.length()}, RowSpan::Timer{std::move(info)});
  }
  return run;
}

}  // namespace kestrow::rendered
