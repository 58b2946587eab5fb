/*
 * Moves the find bar between its states: page reports fill the counters, `statusText` derives its
 * text from them, and closing goes through `onClose` or `dismiss`.
 */
#include "app/editor/pane/FindBarViewModel.h"

#include "platform/base/MainThread.h"

namespace kestrow::editor {

void FindBarViewModel::dismiss() {
  kf::assertMain();
  // Listeners to visibility run while the old query and counts are still set.
  isVisible.set(false);
  query.set(kf::Text());
  matchCount.set(0);
  currentMatchIndex.set(-1);
}

void FindBarViewModel::updateMatches(int64_t count, int64_t currentIndex) {
  kf::assertMain();
  matchCount.set(count);
  currentMatchIndex.set(currentIndex);
}

std::string FindBarViewModel::statusText() const {
  if (query.get().empty()) return {};
  if (matchCount.get() == 0) return "No matches";
  // A negative index means matches exist but none is current.
  if (currentMatchIndex.get() < 0) return std::to_string(matchCount.get()) + " found";
  // The index is zero-based: 1 with seven matches reads "2 of 7".
  return std::to_string(currentMatchIndex.get() + 1) + " of " + std::to_string(matchCount.get());
}

void FindBarViewModel::submit(bool shiftHeld) {
  const auto& step = shiftHeld ? onFindPrevious : onFindNext;
  if (step) step();
}

void FindBarViewModel::close() {
  if (onClose) {
    onClose();
  } else {
    dismiss();
  }
}

}  // namespace kestrow::editor
