#include "app/commands/CopyFlashModifier.h"

#include <utility>

namespace kestrow::commands {

kf::Task<> CopyFlashModifier::clearFlashAfterDelay(std::function<void(bool)> setFlag,
                                                   double seconds) {
  // The sleep ends early when the task is cancelled; the flash goes off in both cases.
  co_await kf::sleepFor(seconds);
  if (setFlag) setFlag(false);
}

}  // namespace kestrow::commands
