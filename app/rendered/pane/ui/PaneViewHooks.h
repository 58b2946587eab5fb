#pragma once

#include <functional>
#include <optional>
#include <set>

#include "app/rendered/instance/RenderInstancePorts.h"

namespace kestrow::platform {
class GtkLiveResizeDetector;
}

namespace kestrow::rendered {

class RenderedPaneView;

// The application's live-resize detector: every main window attaches itself, and the rendered
// panes' resize gates hear of each window's live resizes through it. Main thread.
[[nodiscard]] platform::GtkLiveResizeDetector& applicationLiveResizeDetector();

// The render instance's hooks into the pane view that shows it: the view's scroll events, the
// application's live resizes, its list layout and its prewarm. Made by the view's owner, which
// detaches it before the view goes; a detached hook answers as a pane without a scroll view.
// Main thread.
class PaneViewHooks final : public RenderedPaneHooks {
 public:
  explicit PaneViewHooks(RenderedPaneView& pane);
  ~PaneViewHooks() override;
  PaneViewHooks(const PaneViewHooks&) = delete;
  PaneViewHooks& operator=(const PaneViewHooks&) = delete;

  // Gives the layout's providers back to the pane and forgets it.
  void detach();

  [[nodiscard]] bool hasScrollView() const override { return pane_ != nullptr; }
  [[nodiscard]] bool hasListLayout() const override { return pane_ != nullptr; }
  [[nodiscard]] LiveScrollEvents* liveScrollEvents() override;
  [[nodiscard]] LiveResizeEvents* liveResizeEvents() override;
  [[nodiscard]] std::optional<WindowID> windowOfScrollView() const override;
  [[nodiscard]] std::optional<double> visibleTop() const override;
  void whenRowsDrawn(std::function<void()> callback) override;
  [[nodiscard]] bool hasDrawnRows() const override;
  void setLayoutProviders(LayoutProviders providers) override;
  void setOnLegacyWheel(std::function<void()> action) override;
  void applyHeldBackFits() override;
  void resumePrewarm() override;
  void freezeLayoutWidth() override;
  void endLiveResize() override;
  void refreshEnvironment() override;
  RowsRemeasured remeasureRows(const std::set<int64_t>& lines) override;

 private:
  RenderedPaneView* pane_;
  bool installedProviders_ = false;
};

}  // namespace kestrow::rendered
