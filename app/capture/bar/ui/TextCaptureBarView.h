#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include "app/capture/bar/CaptureBarRules.h"
#include "app/themes/Theme.h"

namespace Gtk {
class Box;
class Image;
class Label;
class Overlay;
}  // namespace Gtk

namespace kestrow::editor {
class CaptureBarEditor;
class CaptureBarEditorHost;
}  // namespace kestrow::editor

namespace kestrow::capture::ui {
class CaptureBarBodyLayout;
class ErrorLine;
class SnippetPreviewView;
}  // namespace kestrow::capture::ui

namespace kestrow::capture {
class SnippetPreviewViewModel;
}

namespace kestrow::capture::bar {
class TextCaptureBarModel;
}

namespace kestrow::capture::bar::ui {

// The capture bar: the target note's snippet (when "captureBarSnippetEnabled" is on), the
// capture editor with the type badge over its top-trailing corner, and the preview row (the
// hint line or the staged media, and the error line), inside a rounded border coloured by what
// the input is detected as. 680 wide. Shows the model's state and forwards the editor's text,
// Return, Escape and height to it. Main thread.
class TextCaptureBarView : public Gtk::Widget {
 public:
  // `editor` is the capture field's widget (owned by the view from now on); `host`, when given,
  // is the editor host behind it, connected to the model's text and actions.
  TextCaptureBarView(TextCaptureBarModel& model, Gtk::Widget& editor,
                     std::shared_ptr<editor::CaptureBarEditorHost> host,
                     themes::Theme theme = themes::Theme::fallback());
  ~TextCaptureBarView() override;

  void setTheme(themes::Theme theme);

  // What is shown now (for tests).
  [[nodiscard]] const CaptureBarBorder& shownBorder() const { return border_; }
  [[nodiscard]] const std::optional<std::string>& shownBadge() const { return badge_; }
  [[nodiscard]] const std::optional<HintRow>& shownHint() const { return hint_; }
  [[nodiscard]] Gtk::Label* hintTextLabel() const { return hintText_; }
  [[nodiscard]] int64_t shownMediaRows() const { return mediaRows_; }
  [[nodiscard]] bool showsSnippet() const { return snippetView_ != nullptr; }
  [[nodiscard]] capture::ui::CaptureBarBodyLayout& layout() const { return *layout_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void updateLayout();
  void updateLook();
  void updateSnippet();
  void updatePreviewRow();
  // Unparents the layout once: at dispose, or in the destructor when never disposed.
  void releaseLayout();

  TextCaptureBarModel& model_;
  themes::Theme theme_;
  std::shared_ptr<editor::CaptureBarEditorHost> host_;
  std::unique_ptr<editor::CaptureBarEditor> editor_;
  Gtk::Box* snippetSlot_ = nullptr;
  capture::ui::SnippetPreviewView* snippetView_ = nullptr;
  Gtk::Overlay* input_ = nullptr;
  Gtk::Image* badgeImage_ = nullptr;
  Gtk::Box* previewRow_ = nullptr;
  Gtk::Box* previewContent_ = nullptr;
  Gtk::Label* hintText_ = nullptr;
  capture::ui::ErrorLine* errorLine_ = nullptr;
  capture::ui::CaptureBarBodyLayout* layout_ = nullptr;
  CaptureBarBorder border_;
  std::optional<std::string> badge_;
  std::optional<HintRow> hint_;
  int64_t mediaRows_ = 0;
  std::vector<sigc::connection> connections_;
};

// The bar as the capture panel holds it: the view over a model of the application's settings,
// capture service, match preview and snippet, in the theme of the application's theme manager.
class ThemedTextCaptureBar : public Gtk::Widget {
 public:
  ThemedTextCaptureBar(Gtk::Widget& editor, std::shared_ptr<editor::CaptureBarEditorHost> host,
                       std::shared_ptr<capture::SnippetPreviewViewModel> snippetViewModel);
  ~ThemedTextCaptureBar() override;

  [[nodiscard]] TextCaptureBarModel& model() const { return *model_; }
  [[nodiscard]] TextCaptureBarView& view() const { return *view_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                     int& minimumBaseline, int& naturalBaseline) const override;
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  // Unparents the view once: at dispose, or in the destructor when never disposed.
  void releaseView();

  std::unique_ptr<TextCaptureBarModel> model_;
  TextCaptureBarView* view_ = nullptr;
  sigc::connection themeConnection_;
};

}  // namespace kestrow::capture::bar::ui
