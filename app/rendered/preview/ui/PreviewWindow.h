#pragma once

#include <memory>
#include <optional>

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <sigc++/connection.h>

#include "app/commands/ui/PaneActionToolbar.h"
#include "app/commands/ui/TitleBarOverlay.h"
#include "app/rendered/preview/PreviewContentModel.h"
#include "app/themes/Theme.h"

namespace Gtk {
class MessageDialog;
}  // namespace Gtk

namespace kestrow::rendered {
class NoteRenderHost;
}  // namespace kestrow::rendered

namespace kestrow::rendered::ui {

class MultiplexedRenderedPane;

// The toolbar of the preview: one button, "Import to Vault", at the right.
class PreviewToolbar : public commands::ui::PaneActionToolbar {
 public:
  explicit PreviewToolbar(std::function<void()> onImport);
  [[nodiscard]] Gtk::Button& importButton() { return button(); }
};

// What a preview window shows: the session's rendered note in the rendered pane with the
// import toolbar, or "Preview Unavailable" when its token has no session; the window controls
// fade in after the pointer rests in the top-left corner. Main thread.
class PreviewContentView : public Gtk::Overlay {
 public:
  explicit PreviewContentView(std::shared_ptr<PreviewContentModel> model);
  ~PreviewContentView() override;

  [[nodiscard]] PreviewContentModel& model() { return *model_; }
  // The pane in the live state; null while unavailable.
  [[nodiscard]] MultiplexedRenderedPane* pane() const { return pane_.get(); }
  [[nodiscard]] bool areControlsShown() const { return controls_.isShown(); }
  // The toolbar in the live state; null while unavailable.
  [[nodiscard]] PreviewToolbar* toolbar() const { return toolbar_.get(); }

  // The pointer over the window's content (from its top-left corner), or gone from it.
  void pointerMoved(double x, double y);
  void pointerLeft();

 private:
  void showLiveState();
  void applyTheme();
  void showImportError();

  std::shared_ptr<PreviewContentModel> model_;
  std::unique_ptr<NoteRenderHost> renderHost_;
  std::unique_ptr<MultiplexedRenderedPane> pane_;
  std::unique_ptr<PreviewToolbar> toolbar_;
  Gtk::Box unavailable_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Label unavailableTitle_;
  Gtk::Label unavailableHint_;
  commands::ui::TitleBarOverlay controls_;
  std::unique_ptr<Gtk::MessageDialog> alert_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  std::vector<sigc::connection> connections_;
};

// The window of the "preview" scene for one token: a toolkit application window named
// "preview" with no title bar of its own, its background the theme's rendered background.
// Ctrl+Return imports; closing the window (not minimising or hiding it) releases the session.
class PreviewWindow : public Gtk::ApplicationWindow {
 public:
  static constexpr const char* widgetName = "preview";

  explicit PreviewWindow(std::shared_ptr<PreviewContentModel> model);
  ~PreviewWindow() override;

  [[nodiscard]] PreviewContentView& content() { return content_; }

 private:
  PreviewContentView content_;
  Gtk::Box titlebarStandIn_;
  sigc::connection titleConnection_;
};

}  // namespace kestrow::rendered::ui
