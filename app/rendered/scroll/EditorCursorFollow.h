#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/rendered/scroll/SubtreeScrollHost.h"
#include "app/rendered/scroll/SubtreeScrolling.h"

namespace kestrow::rendered {

// Keeps the editor's caret line in view in one rendered note view as the caret moves without an
// edit (an edit's line is kept in view by the rebuild the edit leads to). Each move is followed
// with `SubtreeScrolling::followEditorLine` on a later main-loop turn; the moves made before that
// turn comes (a burst of the page's reports, key repeats queued behind a long turn) make one
// follow, of the last line. A follow still under way when the next one starts gives way to it
// at its next step, by its follow number. Holds the view weakly; main thread only.
class EditorCursorFollow {
 public:
  explicit EditorCursorFollow(std::weak_ptr<SubtreeScrollHost> host)
      : host_(host), scrolling_(std::move(host)) {}

  // The editor's caret went to `line`. Nothing while the pane does not display the view.
  void cursorMoved(int64_t line);

 private:
  // The line the queued follow takes when it starts; none while no follow is queued.
  struct Queued {
    std::optional<int64_t> line;
  };

  std::weak_ptr<SubtreeScrollHost> host_;
  SubtreeScrolling scrolling_;
  std::shared_ptr<Queued> queued_ = std::make_shared<Queued>();
};

}  // namespace kestrow::rendered
