/*
 * Reads the callout store from the defaults and times the copy flash, whose start, cancel and
 * timer callback are tied together by generation_.
 */
#include "app/rendered/section/SectionServices.h"

#include <optional>
#include <string>

#include "app/rendered/section/SectionHeadingModel.h"
#include "platform/base/Defaults.h"

namespace kestrow::rendered {

markup::CalloutStore storedCalloutStore(const kf::Defaults& defaults) {
  const auto raw = defaults.stringForKey(markup::calloutDefinitionsKey);
  if (!raw) return markup::CalloutStore::defaultStore();
  auto store = markup::CalloutStore::fromRawValue(kf::toUtf16(*raw));
  return store ? std::move(*store) : markup::CalloutStore::defaultStore();
}

void CopyFlashState::start() {
  const uint64_t generation = ++generation_;
  set(true);
  reset_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(copyFlashDuration),
                         [this, generation] {
                           if (generation == generation_) set(false);
                         });
}

void CopyFlashState::cancel() {
  // A reset that still runs after this finds another generation and leaves the flash alone.
  ++generation_;
  reset_.cancel();
  set(false);
}

void CopyFlashState::set(bool value) {
  if (isFlashing_ == value) return;
  // Written before changed_ runs, so the callback reads the new state.
  isFlashing_ = value;
  if (changed_) changed_();
}

}  // namespace kestrow::rendered
