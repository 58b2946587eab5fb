#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/commands/ui/BottomHoverToolbar.h"
#include "app/editor/pane/EditorPaneModel.h"
#include "app/editor/pane/ui/FindBarView.h"

namespace kestrow::editor::ui {

// The text side of the main window: the editor page (or an empty place while there is no
// host), the file-changed banner across the top, the find bar and the toolbar along the bottom.
// The toolbar fades in while the pointer rests in the bottom zone and is not drawn while the
// find bar is open.
class EditorPaneView {
 public:
  struct Banner {
    std::function<bool()> isShown;
    sigc::signal<void()>* changed = nullptr;
    std::function<void()> reload;
    std::function<void()> dismiss;
    // The message standing under the banner's place (none: hidden) and its "OK" button.
    std::function<std::optional<std::string>()> notice;
    sigc::signal<void()>* noticeChanged = nullptr;
    std::function<void()> closeNotice;
  };
  struct Toolbar {
    std::function<void()> onShowSettings;
    std::function<void()> onBrowseNotes;
    std::function<void()> onCreateNote;
    std::function<void()> onToggleCheatSheet;
    std::function<void()> onToggleRenderedPane;
    std::function<bool()> isShowingCheatSheet;
    std::function<bool()> showRenderedPane;
    bool initiallyVisible = false;
  };
  // `content` (the editor page's widget) may be null.
  EditorPaneView(EditorPaneModel& model, GtkWidget* content, Banner banner, Toolbar toolbar,
                 std::weak_ptr<EditorFocusCoordinator> coordinator);
  ~EditorPaneView();
  EditorPaneView(const EditorPaneView&) = delete;
  EditorPaneView& operator=(const EditorPaneView&) = delete;

  [[nodiscard]] GtkWidget* widget() const { return root_; }
  [[nodiscard]] FindBarView& findBar() { return *findBar_; }
  [[nodiscard]] GtkWidget* banner() const { return banner_; }
  [[nodiscard]] GtkWidget* notice() const { return notice_; }
  [[nodiscard]] GtkWidget* noticeLabel() const { return noticeLabel_; }
  [[nodiscard]] GtkWidget* noticeButton() const { return noticeButton_; }
  [[nodiscard]] GtkWidget* toolbar() const { return toolbar_; }
  [[nodiscard]] const std::vector<GtkWidget*>& toolbarButtons() const { return buttons_; }
  // Redraws the toolbar's titles and active flags from the current state.
  void refreshToolbar();
  // When the toolbar shows (the pointer in the bottom zone, its delays).
  [[nodiscard]] commands::ui::BottomHoverToolbar& hoverToolbar() { return *hoverToolbar_; }

 private:
  [[nodiscard]] bool isBannerShown() const;
  void updateBanner();
  void updateNotice();
  void updateToolbarVisibility();
  // Hides `bar` (the banner or the notice); when the focus was inside it, the coordinator gives
  // the focus back to its destination, for the toolkit would pass it on to the next widget in
  // the window (the rendered pane, a field), where the next typing would go astray.
  void hideBar(GtkWidget* bar);

  EditorPaneModel& model_;
  std::weak_ptr<EditorFocusCoordinator> coordinator_;
  Banner bannerBinding_;
  Toolbar toolbarBinding_;
  GtkWidget* root_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* banner_ = nullptr;
  GtkWidget* notice_ = nullptr;
  GtkWidget* noticeLabel_ = nullptr;
  GtkWidget* noticeButton_ = nullptr;
  GtkWidget* toolbar_ = nullptr;
  std::vector<GtkWidget*> buttons_;
  std::unique_ptr<FindBarView> findBar_;
  std::unique_ptr<commands::ui::BottomHoverToolbar> hoverToolbar_;
  std::vector<sigc::connection> connections_;
  std::vector<std::pair<gpointer, gulong>> handlers_;
};

}  // namespace kestrow::editor::ui
