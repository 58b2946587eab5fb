#pragma once

#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>
#include <gtkmm/widget.h>

#include "app/rendered/multiplex/RenderedNoteSubtreeModel.h"
#include "app/themes/Theme.h"

namespace kestrow::rendered {
class EditorCursorFollow;
class LiveScrollGate;
class PaneViewHooks;
class RenderedPaneView;
class SubtreeScrollHost;
}  // namespace kestrow::rendered

namespace kestrow::rendered::ui {

struct RenderServices;

// The view of one live note in the rendered pane: the note's rendered sections when it has
// some, else its title (with the metadata chips when expanded) over the loading or empty
// placeholder; the reading surface behind; pinch to zoom the rendered font. The sections'
// view is made the first time the note has sections and kept (with its scroll position and
// measured rows) for as long as this view lives. Main thread.
class RenderedNoteSubtree : public Gtk::Widget {
 public:
  // `render` gives the section views their services; none: their plain forms.
  RenderedNoteSubtree(SubtreeInputs inputs, RenderedNoteSubtreeModel::Services services,
                      themes::Theme theme, std::shared_ptr<const RenderServices> render = nullptr);
  ~RenderedNoteSubtree() override;

  [[nodiscard]] RenderedNoteSubtreeModel& model() { return *model_; }
  // The note's sections view; none before the note first had sections.
  [[nodiscard]] RenderedPaneView* paneView() const { return paneView_.get(); }
  void setTheme(themes::Theme theme);
  // Brings the view up to date with the model now (normally done on an idle after a change).
  void refresh();
  // What the scroll restore and the editor follow of this note read from this view; its scroll
  // view is there once the sections' view is.
  [[nodiscard]] std::shared_ptr<SubtreeScrollHost> scrollHost() const;
  // The editor's caret went to `line` without an edit: the sections' view keeps that line in
  // view while this view is the one the pane displays.
  void followEditorCursor(int64_t line);

  // The pinch gesture's handlers, public so that tests can drive them.
  void pinchScaleChanged(double scale);
  void pinchEnded();

  // The bold system font of the rendered title, measured with HarfBuzz.
  [[nodiscard]] static TitleFontMetrics measureTitleFont(double fontSize);

 protected:
  // Lays its shown content out itself: a widget with a layout manager (a `Gtk::Box`) is never
  // handed its own allocation, and the model follows the pane's size from it.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void scheduleRefresh();
  void refreshPlaceholder();
  void refreshSections();
  void makePaneView();

  class ScrollHost;
  class ListScrollView;

  std::unique_ptr<RenderedNoteSubtreeModel> model_;
  themes::Theme theme_ = themes::Theme::fallback();
  std::shared_ptr<const RenderServices> render_;
  std::unique_ptr<RenderedPaneView> paneView_;
  std::shared_ptr<ScrollHost> scrollHost_;
  std::unique_ptr<EditorCursorFollow> cursorFollow_;
  // The instance's hooks into the sections' view, once there is one.
  std::shared_ptr<PaneViewHooks> hooks_;
  Gtk::Overlay placeholderLayout_;
  Gtk::Box placeholderGroup_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Spinner spinner_;
  Gtk::Label placeholderLines_[2];
  Gtk::Box titleColumn_{Gtk::Orientation::VERTICAL, 28};
  Gtk::Box titleRow_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Label title_;
  Gtk::Button metadataToggle_;
  Gtk::Widget* chips_ = nullptr;
  Glib::RefPtr<Gtk::GestureZoom> zoom_;
  bool refreshQueued_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::rendered::ui
