/*
 * Builds the record that the scripted services keep of each question they are asked.
 */
#include "app/timers/PaneTimerServices.h"

#include "app/timers/TimerTickInput.h"
#include "core/document/ItemNode.h"
#include "platform/base/Text.h"

namespace kestrow::timers {

// The reader is asked only when there is a first item that is not null and the reader holds a
// function, as calling an empty std::function throws.
ScriptedPaneTimerServices::Call ScriptedPaneTimerServices::call(const TimerItems& items,
                                                                const std::string& vaultPath,
                                                                const StartDateReader& startDate,
                                                                kf::Date now) {
  Call call{.vaultPath = vaultPath, .itemCount = items.size(), .now = now, .firstStartDate = {}};
  if (!items.empty() && items.front() && startDate) {
    call.firstStartDate = startDate(timerKeyOf(*items.front(), vaultPath));
  }
  return call;
}

}  // namespace kestrow::timers
