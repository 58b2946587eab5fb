#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <glib.h>

#include "app/shell/AppDelegate.h"
#include "app/timers/notifications/TimerNotificationRequest.h"
#include "platform/base/Text.h"

namespace kestrow::timers {

// How a notification that comes due is shown.
struct TimerPresentationOptions {
  bool banner = false;
  bool list = false;
  bool sound = false;
  bool operator==(const TimerPresentationOptions&) const = default;
};

inline constexpr TimerPresentationOptions bannerListAndSound{
    .banner = true, .list = true, .sound = true};
inline constexpr TimerPresentationOptions soundOnly{.banner = false, .list = false, .sound = true};

// A finished timer of the note open in the active window only chimes; everything else (alarms,
// other notes, no open note) also shows a banner and stays in the list. `openNoteVaultPath` is
// the vault path of the note open in the active window's editor, if any.
[[nodiscard]] TimerPresentationOptions timerPresentationOptions(
    const std::optional<std::string>& kind, const std::optional<std::string>& vaultPath,
    const std::optional<std::string>& openNoteVaultPath);

// The user's answer read from a notification's user info: none when "vaultPath" or "content" is
// not text, "kind" is neither "timer" nor "alarm", or "line" is not a number.
[[nodiscard]] std::optional<shell::TimerNotificationResponseData> timerNotificationResponseDataFrom(
    const NotificationUserInfo& userInfo, std::string_view actionIdentifier);

// The target of the notification's "app.timer-response" activations: a dictionary (a{sv}) of the
// user info's entries and "action", the action identifier. A new floating reference.
[[nodiscard]] GVariant* timerResponseActionTarget(const NotificationUserInfo& userInfo,
                                                  std::string_view actionIdentifier);
// Reads such a target back; anything else (another type, a missing or mistyped entry) is none.
[[nodiscard]] std::optional<shell::TimerNotificationResponseData> timerResponseFromActionTarget(
    GVariant* target);

}  // namespace kestrow::timers
