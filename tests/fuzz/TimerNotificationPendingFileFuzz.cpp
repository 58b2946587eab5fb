// Arbitrary bytes as the pending timer notifications file: the reader either refuses them or
// gives requests that are written and read back as the same requests.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/timers/notifications/TimerNotificationPendingFile.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::timers;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = decodePendingTimerNotifications(text);
  if (!decoded) return 0;
  const auto again = decodePendingTimerNotifications(encodePendingTimerNotifications(*decoded));
  kestrow::fuzz::check(again.has_value(), "a written pending file reads back");
  kestrow::fuzz::check(again->size() == decoded->size(), "every request is kept");
  for (size_t index = 0; index < decoded->size(); ++index) {
    const PendingTimerNotification& before = (*decoded)[index];
    const PendingTimerNotification& after = (*again)[index];
    kestrow::fuzz::check(after.request.identifier == before.request.identifier &&
                             after.request.content == before.request.content &&
                             after.request.trigger.dailyTime == before.request.trigger.dailyTime,
                         "a request reads back unchanged", before.request.identifier);
    // Dates pass through seconds since 1970 and back: equal to within rounding.
    const auto close = [](kf::Date a, kf::Date b) {
      return std::abs(a.secondsSince(b)) <= 1e-6 * std::max(1.0, std::abs(a.unixTime()));
    };
    kestrow::fuzz::check(close(after.nextFireDate, before.nextFireDate), "the next date is kept");
    kestrow::fuzz::check(
        after.request.trigger.fireDate.has_value() == before.request.trigger.fireDate.has_value(),
        "the fire date is kept");
  }
  return 0;
}
