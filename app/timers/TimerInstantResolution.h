#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "core/markup/TimerInstantSpec.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Calendar.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::rendered {
class LocaleSettings;
}

namespace kestrow::timers {

// How close an alarm is to its instant, in this order.
enum class AlarmPhase { distant, imminent, firedFlash, fired };

// An alarm or since timer against the current moment.
struct TimerInstantResolution {
  // No instant, or one that names no date.
  struct InvalidShape {
    markup::TimerMode mode = markup::TimerMode::alarm;
    bool operator==(const InvalidShape&) const = default;
  };
  struct Alarm {
    kf::Date target;
    double remainingSeconds = 0;  // target − now
    AlarmPhase phase = AlarmPhase::distant;
    bool includesTime = false;
    bool includesDate = false;
    bool operator==(const Alarm&) const = default;
  };
  struct Since {
    kf::Date anchor;
    int64_t dayNumber = 1;  // 1 on the anchor's own day
    double elapsedSeconds = 0;
    bool includesTime = false;
    bool operator==(const Since&) const = default;
  };
  // A since timer whose instant is still ahead.
  struct FutureAnchor {
    bool operator==(const FutureAnchor&) const = default;
  };
  using Value = std::variant<InvalidShape, Alarm, Since, FutureAnchor>;

  Value value;

  bool operator==(const TimerInstantResolution&) const = default;

  struct Label {
    struct Shown {
      kf::Text primary;
      std::optional<kf::Text> secondary;
      bool operator==(const Shown&) const = default;
    };
    struct Error {
      kf::Text message;
      bool operator==(const Error&) const = default;
    };
    std::variant<Shown, Error> value;
    bool operator==(const Label&) const = default;
  };

  // Date to text: date only, time of day, date and time.
  struct Formatters {
    std::function<kf::Text(kf::Date)> dateOnly;
    std::function<kf::Text(kf::Date)> timeOfDay;
    std::function<kf::Text(kf::Date)> dateAndTime;
  };

  // The state of a timer whose mode is `mode` and whose parsed instant is `spec`, at `now` in
  // `calendar` (the user's current calendar). Once and repeating timers name no instant and
  // resolve as an invalid shape.
  [[nodiscard]] static TimerInstantResolution resolve(
      const std::optional<markup::TimerInstantSpec>& spec, markup::TimerMode mode, kf::Date now,
      const kf::Calendar& calendar);

  // The same for a timer item: its mode from its own or its block's hint, its parsed instant.
  [[nodiscard]] static TimerInstantResolution resolve(const document::ItemNode& item, kf::Date now,
                                                      const kf::Calendar& calendar);

  [[nodiscard]] static Label makeLabel(const TimerInstantResolution& resolution,
                                       const Formatters& formatters);

  // Whether a view showing the resolution must refresh every second.
  [[nodiscard]] static bool needsSecondTicks(const TimerInstantResolution& resolution);
};

// The formatters of the user's locale settings: the date in the settings' date style, their
// time of day and their date and time.
[[nodiscard]] TimerInstantResolution::Formatters standardFormatters(
    const rendered::LocaleSettings& settings);

// Whole hours and minutes of a span of seconds: "%d:%02d"; a negative span shows "0:00".
[[nodiscard]] kf::Text formatHoursMinutes(double seconds);

}  // namespace kestrow::timers
