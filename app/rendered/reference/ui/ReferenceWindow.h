#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/windowhandle.h>
#include <sigc++/connection.h>

#include "app/commands/ui/PaneActionToolbar.h"
#include "app/commands/ui/TitleBarOverlay.h"
#include "app/rendered/reference/ReferenceWindowKey.h"
#include "app/rendered/reference/ReferenceWindowViewModel.h"
#include "app/themes/Theme.h"

namespace kestrow::rendered {
class HostSettingsFollower;
}  // namespace kestrow::rendered

namespace kestrow::rendered::ui {

class MultiplexedRenderedPane;

// The toolbar of a reference window: one button, "Edit in Main Window", at the right.
class ReferenceWindowToolbar : public commands::ui::PaneActionToolbar {
 public:
  explicit ReferenceWindowToolbar(std::function<void()> onEdit);
  [[nodiscard]] Gtk::Button& editButton() { return button(); }
};

// What a reference window shows: its note read-only in the rendered pane with the edit
// toolbar and the "Reference" badge, or "Note Not Available" once the note is gone; the window
// controls fade in after the pointer rests in the top-left corner. Main thread.
class ReferenceWindowView : public Gtk::Overlay {
 public:
  // `dismiss` closes the window.
  ReferenceWindowView(ReferenceWindowKey key, std::shared_ptr<ReferenceWindowViewModel> model,
                      std::function<void()> dismiss);
  ~ReferenceWindowView() override;

  [[nodiscard]] ReferenceWindowViewModel& model() { return *model_; }
  [[nodiscard]] const ReferenceWindowKey& key() const { return key_; }
  [[nodiscard]] MultiplexedRenderedPane* pane() const { return pane_.get(); }
  [[nodiscard]] bool isBadgeShown() const { return badge_.get_visible(); }
  [[nodiscard]] bool areControlsShown() const { return controls_.isShown(); }
  [[nodiscard]] Gtk::Button& closeButton() { return closeButton_; }
  [[nodiscard]] ReferenceWindowToolbar& toolbar() { return toolbar_; }
  // The row along the top edge that holds the menus and drags the window, as a title bar would.
  [[nodiscard]] Gtk::WindowHandle& dragStrip() { return dragStrip_; }

  // The window showed (its model starts) or went away (its model stops).
  void appeared();
  void disappeared();
  // The pointer over the window's content (from its top-left corner), or gone from it.
  void pointerMoved(double x, double y);
  void pointerLeft();

 private:
  void applyState();
  void applyInputs();
  void applyTheme();

  ReferenceWindowKey key_;
  std::shared_ptr<ReferenceWindowViewModel> model_;
  std::function<void()> dismiss_;
  std::shared_ptr<HostSettingsFollower> settingsFollower_;
  std::unique_ptr<MultiplexedRenderedPane> pane_;
  ReferenceWindowToolbar toolbar_;
  Gtk::Box missing_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Label missingTitle_;
  Gtk::Label missingMessage_;
  Gtk::Button closeButton_;
  Gtk::Label closeLabel_;
  Gtk::Box badge_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::Label badgeLabel_;
  Gtk::Box column_{Gtk::Orientation::VERTICAL};
  Gtk::WindowHandle dragStrip_;
  Gtk::Box menuRow_{Gtk::Orientation::HORIZONTAL};
  Gtk::Box cornerSpace_;
  commands::ui::TitleBarOverlay controls_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  std::vector<sigc::connection> connections_;
  bool shown_ = false;
};

// The window of the "reference" scene for one key: a toolkit application window named
// "reference" with no title bar of its own, titled as its note; the application's menus show in
// a row of its content that drags the window. Ctrl+Return edits the note in
// the main window. When the model follows a rename, `renamed` is told the old and new key;
// `closed` is told when the user closes the window (not when the program quits).
class ReferenceWindow : public Gtk::ApplicationWindow {
 public:
  static constexpr const char* widgetName = "reference";

  struct Hooks {
    std::function<void(const ReferenceWindowKey& oldKey, const ReferenceWindowKey& newKey)>
        renamed;
    std::function<void(const ReferenceWindowKey& key)> closed;
  };

  ReferenceWindow(ReferenceWindowKey key, std::shared_ptr<ReferenceWindowViewModel> model,
                  Hooks hooks);
  ~ReferenceWindow() override;

  [[nodiscard]] ReferenceWindowView& content() { return content_; }
  // The key the window now stands for (rewritten by a followed rename).
  [[nodiscard]] const ReferenceWindowKey& key() const { return key_; }

 private:
  ReferenceWindowKey key_;
  Hooks hooks_;
  ReferenceWindowView content_;
  Gtk::Box titlebarStandIn_;
  std::vector<sigc::connection> connections_;
};

}  // namespace kestrow::rendered::ui
