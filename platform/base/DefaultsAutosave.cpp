#include "platform/base/DefaultsAutosave.h"

#include "platform/base/Log.h"

namespace kf {

DefaultsAutosave::DefaultsAutosave(Defaults& store, double delay) : store_(store), delay_(delay) {
  changed_ = store_.changed.connect([this](const std::string&) { storeChanged(); });
  // Changes made before the store was handed over are saved on the same schedule.
  storeChanged();
}

DefaultsAutosave::~DefaultsAutosave() { changed_.disconnect(); }

void DefaultsAutosave::storeChanged() {
  // A write of a value already there leaves the file right; a wait under way takes this change
  // too.
  if (!store_.isDirty() || timer_.isPending()) return;
  timer_ = MainTimer(mainLoopNow() + mainLoopDuration(delay_), [this] { saveNow(); });
}

void DefaultsAutosave::saveNow() {
  if (auto saved = store_.synchronize(); !saved) {
    Logger("Defaults").error("The settings could not be saved: {}", pub(saved.error().message));
  }
}

Expected<void, DefaultsError> DefaultsAutosave::flush() {
  timer_.cancel();
  return store_.synchronize();
}

}  // namespace kf
