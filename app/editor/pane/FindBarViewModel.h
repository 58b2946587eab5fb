#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

// The state of the editor's find bar: shown or not, the query, and the page's match count and
// current match. Setters publish only real changes. The three callbacks are chosen by the pane
// (the page's next/previous match, an optional close action). Main thread only.
class FindBarViewModel {
 public:
  kf::Property<bool> isVisible;
  kf::Property<kf::Text> query;
  kf::Property<int64_t> matchCount;
  kf::Property<int64_t> currentMatchIndex{-1};

  std::function<void()> onClose;
  std::function<void()> onFindNext;
  std::function<void()> onFindPrevious;

  // Hidden, empty query, no matches.
  void dismiss();
  // The page's "findResultsChanged" report, stored as it comes.
  void updateMatches(int64_t count, int64_t currentIndex);
  // The match counter: "" without a query, "No matches", "3 found", "2 of 7".
  [[nodiscard]] std::string statusText() const;
  // Return in the query field: Shift goes back, anything else forward; an absent callback does
  // nothing.
  void submit(bool shiftHeld);
  // The bar's own close path: the model's close action when set, else `dismiss`.
  void close();
  // The arrow buttons and the palette's next/previous.
  [[nodiscard]] bool canStep() const { return matchCount.get() > 0; }
};

}  // namespace kestrow::editor
