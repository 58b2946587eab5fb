#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/editor/pane/FindBarViewModel.h"
#include "platform/base/Text.h"

namespace kestrow::editor {

// The editor page's find calls, as the pane makes them through the window's editor host.
class FindPage {
 public:
  virtual ~FindPage() = default;
  virtual void setFindQuery(const kf::Text& query, bool caseSensitive) = 0;
  virtual void findNextMatch() = 0;
  virtual void findPreviousMatch() = 0;
  // The page's "findResultsChanged" reports (count, current index); an empty handler removes it.
  virtual void setFindResultsHandler(std::function<void(int64_t, int64_t)> handler) = 0;
};

// Moves the application's windows between the floating and the normal level.
class WindowLevel {
 public:
  virtual ~WindowLevel() = default;
  virtual void setPinnedOnTop(bool pinned) = 0;
};

// One command-palette entry the pane contributes while it is shown.
struct PanePaletteEntry {
  std::string action;  // "findInText", "findNext", "findPrevious"
  std::function<void()> handler;
  std::function<bool()> isEnabled;
};

// One Escape entry for the window's dismiss stack; present only while its overlay is.
struct PaneDismissEntry {
  std::string label;
  std::function<void()> dismiss;
};

// The editor pane's behaviour without its widgets: the find bar wired to the page, the palette
// and Escape entries, the toolbar's find and pin buttons, and the pinning setting applied to the
// windows. The view calls `appeared`/`disappeared`; the pane watches the find bar's query and
// visibility itself. Main thread only.
class EditorPaneModel {
 public:
  struct Collaborators {
    // The window's editor page; none until the host exists (then nothing is sent).
    std::shared_ptr<FindPage> page;
    std::shared_ptr<WindowLevel> windowLevel;
    // The view model's selection count and its "keep only the first range".
    std::function<size_t()> selectionCount;
    std::function<void()> collapseToPrimarySelection;
    // The "windowPinnedOnTop" setting.
    std::function<bool()> readPinnedOnTop;
    std::function<void(bool)> writePinnedOnTop;
  };

  explicit EditorPaneModel(Collaborators collaborators);
  ~EditorPaneModel();
  EditorPaneModel(const EditorPaneModel&) = delete;
  EditorPaneModel& operator=(const EditorPaneModel&) = delete;

  [[nodiscard]] FindBarViewModel& findBar() { return *findBar_; }
  [[nodiscard]] std::shared_ptr<FindBarViewModel> sharedFindBar() const { return findBar_; }

  void appeared();
  void disappeared();
  // The find bar's close button, its Escape entry and the toolbar's Find button when open.
  void closeFindBar();
  // The toolbar's Find button.
  void toggleFindBar();
  // The toolbar's pin button: inverts the setting and applies it.
  void togglePinnedOnTop();
  // The setting changed (by the button or elsewhere).
  void pinnedOnTopChanged(bool pinned);
  [[nodiscard]] bool pinnedOnTop() const;

  [[nodiscard]] std::vector<PanePaletteEntry> paletteEntries();
  [[nodiscard]] std::vector<PaneDismissEntry> dismissEntries();

 private:
  Collaborators collaborators_;
  std::shared_ptr<FindBarViewModel> findBar_;
  std::vector<sigc::connection> connections_;
};

// The toolbar's buttons, left to right, for the pane's current state.
struct PaneToolbarButton {
  std::string title;
  std::string symbol;
  bool active = false;
};
[[nodiscard]] std::vector<PaneToolbarButton> paneToolbarButtons(bool pinnedOnTop,
                                                                bool isShowingCheatSheet,
                                                                bool showRenderedPane);

}  // namespace kestrow::editor
