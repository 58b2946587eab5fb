/*
 * Ties a scrolled window's wheel input, frame clock and map state to the list layout and the
 * note's scroll motion. The detector and the gate share one event object, and the layout asks the
 * gate whether a scroll is under way. The end of a scroll and the settling of a glide both flush
 * the deferred fits before prewarming resumes. The constructor installs callbacks in the layout,
 * which outlives this object, so the destructor takes them back.
 */
#include "app/rendered/pane/ui/PaneMotion.h"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/motion/linux/GtkLiveActivity.h"
#include "app/rendered/motion/linux/GtkScrollPorts.h"
#include "app/rendered/pane/RenderedListLayout.h"
#include "app/rendered/pane/RenderedPaneCoordinator.h"
#include "app/rendered/scroll/SectionOffsetEstimate.h"
#include "app/window/gestures/linux/GtkWindowGestures.h"

namespace kestrow::rendered {

PaneMotion::PaneMotion(Gtk::ScrolledWindow& scrolled, RenderedListLayout& layout,
                       RenderedPaneCoordinator& coordinator,
                       std::weak_ptr<NoteRenderInstance> instance, Hooks hooks)
    : scrolled_(scrolled), layout_(layout), coordinator_(coordinator), hooks_(std::move(hooks)) {
  gate_ = std::make_unique<LiveScrollGate>(scrollEvents_);
  const std::weak_ptr<bool> weak = alive_;
  const auto scrollEnded = [this, weak] {
    if (!weak.lock()) return;
    layout_.flushDeferredFits();
    if (hooks_.resumePrewarm) hooks_.resumePrewarm();
  };
  // A wheel has its own idle callback beside the live scroll's end; both run the same catch-up.
  gate_->onDidEnd = scrollEnded;
  gate_->onWheelIdle = scrollEnded;
  layout_.liveScrollingProvider = [this] { return gate_->isLiveScrolling(); };
  layout_.wheelScrollingProvider = [this] { return gate_->isWheelScrolling(); };

  // Made after the gate, since its wheel callback dereferences `gate_`.
  detector_ = std::make_unique<platform::GtkLiveScrollDetector>(scrolled_, scrollEvents_, [this] {
    gate_->noteWheelEvent();
    if (hooks_.legacyWheel) hooks_.legacyWheel();
  });

  clock_ = std::make_shared<platform::GtkFrameClock>(scrolled_);
  viewport_ = platform::AdjustmentScrollViewport::ofScrolledWindow(scrolled_);
  motion_ = std::make_unique<NoteScrollMotion>(MotionEnvironment{
      .reduceMotion = platform::gtkReducesMotion, .resignActive = &windowResigned_});
  // A clock that stops because the pane was hidden still lets the glide settle.
  clock_->onInterrupted = [this] { motion_->scrollAnimator().stop(); };
  motion_->setPane({
      .viewport = viewport_,
      .clock = clock_,
      .installGlideProviders =
          [this](MotionPane::GlideProviders providers) {
            layout_.glideAnimatingProvider = std::move(providers.glideAnimating);
            layout_.glideDirectionProvider = std::move(providers.glideDirection);
          },
      .glideSettled = [this] { settled(); },
      .firstSectionTop = [this] { return coordinator_.firstSectionTop(); },
      .offsetForLine = [this](int64_t line) { return coordinator_.yOffset(line); },
      .estimateLine =
          [instance](const MotionPane::LineEstimate& estimate) -> std::optional<double> {
        // The note is held weakly, so this callback does not keep it alive; once it is gone there
        // is no estimate.
        const auto shown = instance.lock();
        if (!shown) return std::nullopt;
        return estimatedScrollOffset(estimate.line, shown->sections.get(),
                                     estimate.sectionHeadingLine, estimate.fontSize,
                                     estimate.firstSectionTop, estimate.mediaMaxHeight);
      },
  });
  // Moved only here, after the estimate callback above has taken its own copy.
  motion_->setInstance(std::move(instance));

  mapped_ = scrolled_.signal_map().connect([this] { followWindow(); });
  unmapped_ = scrolled_.signal_unmap().connect([this] { windowActivity_.reset(); });
  // A window already mapped sends no map signal now, so it is followed at once.
  if (scrolled_.get_mapped()) followWindow();
}

PaneMotion::~PaneMotion() {
  *alive_ = false;
  // The handlers hold a bare `this` and the scrolled window lives on, so a later map or unmap must
  // not reach them.
  mapped_.disconnect();
  unmapped_.disconnect();
  motion_->setPane({});
  motion_.reset();
  windowActivity_.reset();
  detector_.reset();
  gate_.reset();
  // These read `gate_` through `this`, so the layout must not keep them.
  layout_.liveScrollingProvider = nullptr;
  layout_.wheelScrollingProvider = nullptr;
  layout_.glideAnimatingProvider = nullptr;
  layout_.glideDirectionProvider = nullptr;
}

void PaneMotion::settled() {
  layout_.flushDeferredFits();
  layout_.resetGlideBand();
  if (hooks_.resumePrewarm) hooks_.resumePrewarm();
}

// Runs on each map, as the pane may have a new root by then. The old watcher goes first, so a root
// that is not a window leaves none.
void PaneMotion::followWindow() {
  windowActivity_.reset();
  if (auto* window = dynamic_cast<Gtk::Window*>(scrolled_.get_root())) {
    windowActivity_ = std::make_unique<platform::GtkWindowActivity>(*window, windowResigned_);
  }
}

}  // namespace kestrow::rendered
