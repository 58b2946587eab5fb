/*
 * Joins the find bar's observable state to the editor page and builds the pane's palette, Escape
 * and toolbar entries. Query and visibility changes reach the page through connections made in the
 * constructor, while match reports and the next/previous callbacks are wired by `appeared`.
 * Closures given to the page, the find bar and the palette hold weak pointers, so they do nothing
 * once their target is gone. The Escape entries capture the model itself and must not be run after
 * its destruction.
 */
#include "app/editor/pane/EditorPaneModel.h"

#include <utility>

#include "platform/base/Exec.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

EditorPaneModel::EditorPaneModel(Collaborators collaborators)
    : collaborators_(std::move(collaborators)), findBar_(std::make_shared<FindBarViewModel>()) {
  // Every query change goes to the page as it happens: the page's search is cheap and the user
  // expects the highlights to follow each keystroke.
  connections_.push_back(findBar_->query.changed().connect([this] {
    if (collaborators_.page) collaborators_.page->setFindQuery(findBar_->query.get(), false);
  }));
  // Hiding the bar clears the page's highlights even when the query is left as it was. `dismiss`
  // hides first and empties the query afterwards, so with "ab" typed the page is sent the empty
  // query twice.
  connections_.push_back(findBar_->isVisible.changed().connect([this] {
    if (!findBar_->isVisible.get() && collaborators_.page) {
      collaborators_.page->setFindQuery(kf::Text(), false);
    }
  }));
}

// The slots capture `this`, and `sharedFindBar` lets the find bar outlive the model, so a later
// query change would otherwise call into a destroyed object.
EditorPaneModel::~EditorPaneModel() {
  for (auto& connection : connections_) connection.disconnect();
}

void EditorPaneModel::appeared() {
  kf::assertMain();
  if (pinnedOnTop() && collaborators_.windowLevel) {
    // A turn later, so windows still being set up are raised too.
    kf::postToMain([level = std::weak_ptr<WindowLevel>(collaborators_.windowLevel)] {
      // The level may be released before the posted turn runs; the request is then dropped.
      if (const auto strong = level.lock()) strong->setPinnedOnTop(true);
    });
  }
  const auto& page = collaborators_.page;
  if (!page) return;
  page->setFindResultsHandler(
      [weak = std::weak_ptr<FindBarViewModel>(findBar_)](int64_t count, int64_t index) {
        if (const auto findBar = weak.lock()) findBar->updateMatches(count, index);
      });
  // Held weakly because the find bar stores these callbacks and may itself be held elsewhere; a
  // strong pointer would keep the page alive with it.
  std::weak_ptr<FindPage> weakPage = page;
  findBar_->onFindNext = [weakPage] {
    if (const auto strong = weakPage.lock()) strong->findNextMatch();
  };
  findBar_->onFindPrevious = [weakPage] {
    if (const auto strong = weakPage.lock()) strong->findPreviousMatch();
  };
}

void EditorPaneModel::disappeared() {
  // Only the match reports stop here. The find bar's callbacks and the constructor's connections
  // stay in place.
  if (collaborators_.page) collaborators_.page->setFindResultsHandler({});
}

void EditorPaneModel::closeFindBar() { findBar_->close(); }

void EditorPaneModel::toggleFindBar() {
  if (!findBar_->isVisible.get()) {
    findBar_->isVisible.set(true);
  } else {
    closeFindBar();
  }
}

// Without a reader the setting counts as off.
bool EditorPaneModel::pinnedOnTop() const {
  return collaborators_.readPinnedOnTop && collaborators_.readPinnedOnTop();
}

void EditorPaneModel::togglePinnedOnTop() {
  // Read once before the write, so the value stored and the value applied to the windows are the
  // same inversion.
  const bool pinned = pinnedOnTop();
  if (collaborators_.writePinnedOnTop) collaborators_.writePinnedOnTop(!pinned);
  pinnedOnTopChanged(!pinned);
}

void EditorPaneModel::pinnedOnTopChanged(bool pinned) {
  if (collaborators_.windowLevel) collaborators_.windowLevel->setPinnedOnTop(pinned);
}

std::vector<PanePaletteEntry> EditorPaneModel::paletteEntries() {
  std::weak_ptr<FindBarViewModel> weak = findBar_;
  // Evaluated on each call, so an entry built before a search becomes enabled once matches are
  // reported.
  const auto canStep = [weak] {
    const auto findBar = weak.lock();
    return findBar && findBar->canStep();
  };
  return {
      {.action = "findInText",
       .handler =
           [weak] {
             if (const auto findBar = weak.lock()) findBar->isVisible.set(true);
           },
       .isEnabled = [] { return true; }},
      {.action = "findNext",
       .handler =
           [weak] {
             // The callback is empty until `appeared` has found a page.
             if (const auto findBar = weak.lock(); findBar && findBar->onFindNext) {
               findBar->onFindNext();
             }
           },
       .isEnabled = canStep},
      {.action = "findPrevious",
       .handler =
           [weak] {
             if (const auto findBar = weak.lock(); findBar && findBar->onFindPrevious) {
               findBar->onFindPrevious();
             }
           },
       .isEnabled = canStep},
  };
}

std::vector<PaneDismissEntry> EditorPaneModel::dismissEntries() {
  std::vector<PaneDismissEntry> entries;
  if (findBar_->isVisible.get()) {
    entries.push_back({.label = "Editor:findBar", .dismiss = [this] { closeFindBar(); }});
  }
  // A single caret counts as one selection and adds no entry; two or more do. This entry follows
  // the find bar's when both are present.
  if (collaborators_.selectionCount && collaborators_.selectionCount() > 1) {
    entries.push_back({.label = "Editor:multiCursor", .dismiss = [this] {
                         if (collaborators_.collapseToPrimarySelection) {
                           collaborators_.collapseToPrimarySelection();
                         }
                       }});
  }
  return entries;
}

std::vector<PaneToolbarButton> paneToolbarButtons(bool pinnedOnTop, bool isShowingCheatSheet,
                                                  bool showRenderedPane) {
  return {
      {.title = "Settings", .symbol = "gearshape"},
      {.title = "Browse Notes", .symbol = "list.bullet"},
      {.title = "Find", .symbol = "magnifyingglass"},
      {.title = "New Note", .symbol = "pencil.line"},
      {.title = pinnedOnTop ? "Unpin Window" : "Pin on Top",
       .symbol = "pin.fill",
       .active = pinnedOnTop},
      {.title = "Cheat Sheet", .symbol = "questionmark.circle", .active = isShowingCheatSheet},
      {.title = showRenderedPane ? "Hide Rendered Pane" : "Show Rendered Pane",
       .symbol = "sidebar.right",
       .active = showRenderedPane},
  };
}

}  // namespace kestrow::editor
