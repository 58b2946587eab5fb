#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/media/MediaKind.h"
#include "app/rendered/rows/RowText.h"
#include "app/timers/TimerInstantResolution.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Calendar.h"
#include "platform/base/Date.h"

// The runs of inline timers and inline media in a rendered row, and what a timer shows at a
// given moment. Main thread.
namespace kestrow::rendered {

class TextMeasurer;

// What one inline timer shows at a given moment.
struct TimerRenderProjection {
  struct Countdown {
    kf::Text text;
    bool alarmOverdue = false;  // an alarm more than a minute past its dated instant
    bool operator==(const Countdown&) const = default;
  };
  struct Invalid {
    kf::Text content;  // the timer's text as written
    kf::Text message;
    bool operator==(const Invalid&) const = default;
  };
  std::variant<Countdown, Invalid> value;
  bool operator==(const TimerRenderProjection&) const = default;
};

// The calendar and formatters alarm and since timers are read and written with.
struct TimerClockContext {
  kf::Calendar calendar;
  timers::TimerInstantResolution::Formatters formatters;

  // The user's calendar and the formatters of the shared locale settings.
  [[nodiscard]] static TimerClockContext current();
  // The same in `zone`, already read.
  [[nodiscard]] static TimerClockContext in(const kf::TimeZone& zone);
};

// A duration timer counts down from its start (the whole duration before it starts, and while
// its start lies ahead); a repeating one begins its next cycle as soon as one ends and never
// stops. Alarm and since timers show the label of their instant.
[[nodiscard]] TimerRenderProjection projectInlineTimer(kf::TextView content, kf::Date now,
                                                       std::optional<kf::Date> startDate,
                                                       markup::TimerMode mode,
                                                       const TimerClockContext& clock);

// `font` with digits of equal width: its own tabular figures when they really are equal
// (within 0.01), else the system font's, bold when `font` is bold.
[[nodiscard]] formatting::Font timerCountdownFont(const formatting::Font& font,
                                                  const TextMeasurer& measurer);

// The contents of the timer embeds among `segments`, in order.
[[nodiscard]] std::vector<kf::Text> inlineTimerEmbedContents(
    const std::optional<std::vector<formatting::InlineSegment>>& segments);
// The same, for once and repeating timers only: the timers that start when shown.
[[nodiscard]] std::vector<kf::Text> inlineDurationTimerEmbedContents(
    const std::optional<std::vector<formatting::InlineSegment>>& segments);

// What a media reference is (app/media decides it).
using media::MediaKind;

// The media service the row build asks: it classifies references and resolves them to files
// (the application's: ApplicationMediaPort; classifying a local picture may decode it).
class InlineMediaPort {
 public:
  virtual ~InlineMediaPort() = default;
  [[nodiscard]] virtual MediaKind classify(
      std::string_view reference, const std::optional<std::filesystem::path>& vault) const = 0;
  // The local file a reference names (the vault's media folders searched for a bare name), or
  // nothing.
  [[nodiscard]] virtual std::optional<std::filesystem::path> resolveMediaPath(
      std::string_view reference, const std::optional<std::filesystem::path>& vault) const = 0;
};

// A symbol picture in `color`, sized to `font` (sitting on its descent), then one plain space;
// nothing when the catalogue has no such symbol.
[[nodiscard]] RowText tintedSymbolRun(std::string_view symbolName, kf::Rgba color,
                                      const formatting::Font& font, const TextMeasurer& measurer);

struct InlineMediaRequest {
  double mediaMaxHeight = 0;
  std::string content;  // the media embed's content as written
  formatting::Font baseFont;
  kf::Rgba color;
  std::optional<std::filesystem::path> vault;
  std::shared_ptr<const MediaPicture> storedImage;
};

// The run of a media embed: an image fitted to the line, or a placeholder symbol and label;
// "kestrowMedia" over all of it.
[[nodiscard]] RowText makeInlineMediaAttachment(const InlineMediaRequest& request,
                                                const InlineMediaPort& port,
                                                const TextMeasurer& measurer);

// The compact form of a media embed: placeholder symbol and label, no payload.
[[nodiscard]] RowText compactMediaRun(std::string_view content, const formatting::Font& baseFont,
                                      kf::Rgba color, const TextMeasurer& measurer);

struct InlineTimerRequest {
  kf::Text content;     // the embed's content
  kf::Text sourceText;  // the embed as written in the row
  std::optional<kf::Text> languageHint;
  kf::Date now;
  std::optional<kf::Date> startDate;
  formatting::Font baseFont;
  kf::Rgba color;
  kf::Rgba errorColor;
  bool isStrikethrough = false;
  // Present when the row knows its note: once and repeating timers then carry "kestrowTimer".
  std::optional<std::string> timerVaultPath;
  int64_t timerLineNumber = 0;
  bool isCompactMediaPreview = false;
};

// The run of a timer embed: its mode's symbol, then the countdown in tabular digits (struck
// through for an overdue alarm), or the content and " (message)" in the error colour.
[[nodiscard]] RowText inlineTimerRun(const InlineTimerRequest& request,
                                     const TimerClockContext& clock, const TextMeasurer& measurer);

}  // namespace kestrow::rendered
