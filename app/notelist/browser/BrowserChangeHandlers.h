#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <sigc++/connection.h>

#include "platform/base/MainLoop.h"
#include "platform/base/Text.h"

namespace kestrow::notelist::browser {

class NoteBrowserModel;

// Keeps the browser's passing state in step when something changes: the highlight (an emptied
// highlight returns to the last note while it is listed; moving it disarms a delete), the
// search (focus, leaving a smart folder whose query was edited, the highlight kept on a
// displayed row), the inline rename (focus, cleared text, a commit when the field loses the
// focus) and the one-shot requests other parts of the window leave: rename, delete, new note.
// None of its reactions writes a note except the requests it hands to the model. Focus moves
// that must follow a redraw wait for the next turn of the main loop. Borrows the model, which
// owns it. Main thread only.
class BrowserChangeHandlers {
 public:
  explicit BrowserChangeHandlers(NoteBrowserModel& model);
  ~BrowserChangeHandlers();
  BrowserChangeHandlers(const BrowserChangeHandlers&) = delete;
  BrowserChangeHandlers& operator=(const BrowserChangeHandlers&) = delete;

  void onHighlightChange();
  void onSearchingChange();
  void onSearchQueryChange();
  // The rows of a changed query arrived: a highlight they do not show moves to the first.
  void onSearchResultsChange();
  void onRenamingChange();
  void onPendingRenameChange();
  void onPendingDeleteChange();
  void onPendingNewNoteChange();
  void onRenameFieldFocusChange();

  // Runs `job` on the next turn of the main loop, unless these handlers are gone by then.
  void nextTurn(std::function<void()> job);

 private:
  NoteBrowserModel* model_;
  std::vector<kf::MainTimer> pending_;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::notelist::browser
