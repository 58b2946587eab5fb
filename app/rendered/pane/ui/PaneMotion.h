#pragma once

#include <functional>
#include <memory>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/rendered/gates/LiveGates.h"
#include "app/rendered/motion/NoteScrollMotion.h"

namespace Gtk {
class ScrolledWindow;
}

namespace kestrow::platform {
class AdjustmentScrollViewport;
class GtkFrameClock;
class GtkLiveScrollDetector;
class GtkWindowActivity;
}  // namespace kestrow::platform

namespace kestrow::rendered {

class NoteRenderInstance;
class RenderedListLayout;
class RenderedPaneCoordinator;

// The scrolling of one rendered pane: the live-scroll detector and its gate (which hold the
// layout's costly fits back while the user scrolls), the frame clock and scroll viewport of the
// keyboard glide, and the note's `NoteScrollMotion`. When a glide settles or a live scroll ends
// the layout applies the fits it held back and the pane resumes measuring ahead. While the
// pane is in a window, that window losing the keyboard releases a held scroll key. Borrows the
// scrolled window, layout and coordinator, which must outlive it. Main thread.
class PaneMotion {
 public:
  struct Hooks {
    // A glide or a live scroll ended: measuring ahead may go on.
    std::function<void()> resumePrewarm;
    // A step of a notched mouse wheel (touchpads report their own phases instead).
    std::function<void()> legacyWheel;
  };

  PaneMotion(Gtk::ScrolledWindow& scrolled, RenderedListLayout& layout,
             RenderedPaneCoordinator& coordinator, std::weak_ptr<NoteRenderInstance> instance,
             Hooks hooks);
  ~PaneMotion();
  PaneMotion(const PaneMotion&) = delete;
  PaneMotion& operator=(const PaneMotion&) = delete;

  [[nodiscard]] NoteScrollMotion& motion() { return *motion_; }
  [[nodiscard]] LiveScrollEvents& liveScrollEvents() { return scrollEvents_; }
  [[nodiscard]] LiveScrollGate& liveScrollGate() { return *gate_; }
  // Emitted when the pane's window stops being the active one.
  [[nodiscard]] sigc::signal<void()>& windowResigned() { return windowResigned_; }

 private:
  void settled();
  void followWindow();

  Gtk::ScrolledWindow& scrolled_;
  RenderedListLayout& layout_;
  RenderedPaneCoordinator& coordinator_;
  Hooks hooks_;
  LiveScrollEvents scrollEvents_;
  sigc::signal<void()> windowResigned_;
  std::unique_ptr<LiveScrollGate> gate_;
  std::unique_ptr<platform::GtkLiveScrollDetector> detector_;
  std::shared_ptr<platform::GtkFrameClock> clock_;
  std::shared_ptr<platform::AdjustmentScrollViewport> viewport_;
  std::unique_ptr<platform::GtkWindowActivity> windowActivity_;
  std::unique_ptr<NoteScrollMotion> motion_;
  sigc::connection mapped_;
  sigc::connection unmapped_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrow::rendered
