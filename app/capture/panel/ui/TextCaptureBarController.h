#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <gdk/gdk.h>

#include "app/capture/panel/CapturePanelGeometry.h"
#include "app/capture/panel/CaptureTargetStep.h"
#include "platform/base/NotificationCenter.h"

namespace Gtk {
class Widget;
}

namespace kestrow::editor {
class CaptureBarEditorView;
}

namespace kestrow::capture {
class SnippetPreviewViewModel;
}

namespace kestrow::editor::assist {
class Clipboard;
}

namespace kestrow::media::capture {
struct CapturePayload;
}

namespace kestrow::media::capture::ui {
class ImageDropContainerView;
}

namespace kestrow::capture::bar {
class TextCaptureBarModel;
}

namespace kestrow::capture::bar::ui {
class ThemedTextCaptureBar;
}

namespace kestrow::capture::panel::ui {

class TextCaptureBarPanel;

// The one capture panel of the process: builds it once (with the capture editor, whose page
// starts loading at once), shows it in front on the monitor under the pointer, hides it, sizes
// it to the bar's preferred height and, while it is shown, takes the keys that switch the
// capture target. Callers toggle it by its visibility. Main thread.
class TextCaptureBarController {
 public:
  // `notifications` is borrowed (the application's centre by default) and must outlive it.
  explicit TextCaptureBarController(
      kf::NotificationCenter& notifications = kf::NotificationCenter::shared());
  // Fills `panel`, made beforehand by the caller (taken; none: it makes its own). The toolkit
  // answers an accessibility question about a window beyond its shown ones with the window made
  // last, and one that is hidden has nothing to answer with: the panel, hidden for most of the
  // run, is made before the main windows so that it is never the last.
  TextCaptureBarController(
      std::unique_ptr<TextCaptureBarPanel> panel,
      kf::NotificationCenter& notifications = kf::NotificationCenter::shared());
  ~TextCaptureBarController();
  TextCaptureBarController(const TextCaptureBarController&) = delete;
  TextCaptureBarController& operator=(const TextCaptureBarController&) = delete;

  void showBar();
  void hideBar();
  // Shown, also while a hide fades it out.
  [[nodiscard]] bool isVisible() const;
  // Hides a visible bar without reading the clipboard; otherwise shows it and loads the
  // clipboard's text (untrimmed, caret at the start), else stages its media. A read that
  // answers after the bar was hidden or shown again is dropped.
  void captureClipboard();
  // Stages what a clipboard without text holds (files, else PNG, else TIFF) as the bar's
  // pending media. By default the media capture's own, over the capture service's target;
  // tests put their own.
  using ClipboardMediaStager = std::function<void(const media::capture::CapturePayload& payload)>;
  void setClipboardMediaStager(ClipboardMediaStager stager) {
    clipboardMediaStager_ = std::move(stager);
  }

  // A key pressed in the panel (hardware keycode and modifier state): whether it was one of the
  // target-switching shortcuts (then it is swallowed, whether or not the target changed).
  bool handleKeyDown(guint keycode, GdkModifierType state);
  void stepTarget(const CaptureTargetStep& step);
  void handlePreferredHeight(const kf::Notification& notification);

  [[nodiscard]] TextCaptureBarPanel* panel() const { return panel_.get(); }
  // The bar's model: its input text and pending media.
  [[nodiscard]] bar::TextCaptureBarModel* barModel() const;
  // The drop target around the bar, inside the card.
  [[nodiscard]] media::capture::ui::ImageDropContainerView* dropContainer() const {
    return dropContainer_;
  }
  // The panel's frame as last placed, in the desktop's coordinates.
  [[nodiscard]] const PanelRect& frame() const { return frame_; }
  [[nodiscard]] const CapturePanelHeight& height() const { return height_; }

 private:
  void makePanel();
  void installKeyMonitor();
  void applyBarHeight(const BarHeightReport& report);
  void resizePanel(const PanelRect& frame);
  // Animates the panel's opacity to `alpha` over `seconds`, then runs `done` unless another
  // show or hide came first.
  void fadeTo(double alpha, double seconds, std::function<void()> done);
  void stopFade();
  void orderOut();
  [[nodiscard]] bool reducesMotion() const;
  [[nodiscard]] Gtk::Widget* editorWidget() const;

  kf::NotificationCenter& notifications_;
  std::shared_ptr<SnippetPreviewViewModel> snippetPreviewViewModel_;
  std::unique_ptr<editor::CaptureBarEditorView> captureEditor_;
  std::unique_ptr<TextCaptureBarPanel> panel_;
  std::unique_ptr<editor::assist::Clipboard> clipboard_;
  ClipboardMediaStager clipboardMediaStager_;
  bar::ui::ThemedTextCaptureBar* bar_ = nullptr;
  media::capture::ui::ImageDropContainerView* dropContainer_ = nullptr;
  CapturePanelHeight height_;
  PanelRect frame_{.width = panelWidth, .height = initialPanelHeight};
  kf::ObserverToken dismissObserver_;
  kf::ObserverToken heightObserver_;
  // The program's window that was active when the bar showed (held weakly), and whether the
  // bar still held the keyboard when it was asked to hide: then that window is presented again
  // once the bar is gone, so the keys go back where they came from. When the bar came over
  // another program's window, there is none: that focus is not ours to give.
  GWeakRef returnWindow_;
  bool returnsFocus_ = false;
  // Counts shows and hides: a fade's end only acts when no other came after it.
  uint64_t fadeGeneration_ = 0;
  guint fadeTick_ = 0;
  // Lets queued turns know the controller is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::capture::panel::ui
