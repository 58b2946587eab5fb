/*
 * Connects a render instance to the pane view that shows it, by passing each request on to the
 * view, its list, layout, motion or coordinator. The pointer to the pane decides every answer:
 * once it is null, queries return null, empty or false and commands do nothing. The layout's
 * provider slots are shared with the pane, so installing providers is remembered and detaching
 * puts the pane's own back.
 */
#include "app/rendered/pane/ui/PaneViewHooks.h"

#include "app/rendered/motion/linux/GtkLiveActivity.h"
#include "app/rendered/motion/linux/GtkScrollPorts.h"
#include "app/rendered/pane/ui/PaneMotion.h"
#include "app/rendered/pane/ui/RenderedPaneView.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

platform::GtkLiveResizeDetector& applicationLiveResizeDetector() {
  kf::assertMain();
  // Built on the first call; later calls return this same detector.
  static platform::GtkLiveResizeDetector detector;
  return detector;
}

PaneViewHooks::PaneViewHooks(RenderedPaneView& pane) : pane_(&pane) {}

PaneViewHooks::~PaneViewHooks() { detach(); }

void PaneViewHooks::detach() {
  if (pane_ == nullptr) return;
  // Skipped if no providers were installed here, which leaves the layout's current ones alone.
  if (installedProviders_) {
    // The pane's own gate serves its layout again.
    RenderedListLayout& layout = pane_->layout();
    // The lambdas refer to the pane's gate and not to this object, so they stay usable after the
    // hooks are destroyed.
    LiveScrollGate& gate = pane_->motion().liveScrollGate();
    layout.liveScrollingProvider = [&gate] { return gate.isLiveScrolling(); };
    layout.wheelScrollingProvider = [&gate] { return gate.isWheelScrolling(); };
    layout.liveResizingProvider = nullptr;
  }
  pane_->onLegacyWheel = nullptr;
  // Makes a second detach return at once, as when the destructor runs after an explicit call.
  pane_ = nullptr;
}

LiveScrollEvents* PaneViewHooks::liveScrollEvents() {
  return pane_ ? &pane_->motion().liveScrollEvents() : nullptr;
}

LiveResizeEvents* PaneViewHooks::liveResizeEvents() {
  return pane_ ? &applicationLiveResizeDetector().events() : nullptr;
}

std::optional<WindowID> PaneViewHooks::windowOfScrollView() const {
  return pane_ ? platform::windowIDOf(*pane_) : std::nullopt;
}

// Empty means detached; an attached list without an adjustment reports 0.
std::optional<double> PaneViewHooks::visibleTop() const {
  if (pane_ == nullptr) return std::nullopt;
  return pane_->listView().scrollValue();
}

// The list runs the callback at its next first drawing of rows after a reload, not at once if rows
// are already up. When detached, the callback is discarded without being called.
void PaneViewHooks::whenRowsDrawn(std::function<void()> callback) {
  if (pane_ != nullptr) pane_->listView().whenRowsDrawn(std::move(callback));
}

bool PaneViewHooks::hasDrawnRows() const {
  return pane_ != nullptr && pane_->listView().hasDrawnRows();
}

void PaneViewHooks::setLayoutProviders(LayoutProviders providers) {
  if (pane_ == nullptr) return;
  RenderedListLayout& layout = pane_->layout();
  layout.liveScrollingProvider = std::move(providers.liveScrolling);
  layout.wheelScrollingProvider = std::move(providers.wheelScrolling);
  layout.liveResizingProvider = std::move(providers.liveResizing);
  installedProviders_ = true;
}

void PaneViewHooks::setOnLegacyWheel(std::function<void()> action) {
  if (pane_ != nullptr) pane_->onLegacyWheel = std::move(action);
}

void PaneViewHooks::applyHeldBackFits() {
  if (pane_ != nullptr) pane_->layout().flushDeferredFits();
}

void PaneViewHooks::resumePrewarm() {
  if (pane_ != nullptr) pane_->resumePrewarm();
}

void PaneViewHooks::freezeLayoutWidth() {
  if (pane_ != nullptr) pane_->layout().beginLiveResizeFreeze();
}

void PaneViewHooks::endLiveResize() {
  if (pane_ != nullptr) pane_->layout().endLiveResizeFreeze();
}

void PaneViewHooks::refreshEnvironment() {
  if (pane_ != nullptr) pane_->coordinator().refreshPaneGeometry();
}

RowsRemeasured PaneViewHooks::remeasureRows(const std::set<int64_t>& lines) {
  if (pane_ == nullptr) return RowsRemeasured::asked;
  RenderedPaneView& pane = *pane_;
  // Both counters are captured by reference and read after the call below, so the callback must
  // run before remeasureUnits returns.
  size_t asked = 0;
  size_t drawnAsBefore = 0;
  pane.coordinator().remeasureUnits(lines, [&](int64_t item) {
    ++asked;
    // A cell still showing its unit redraws only the edited rows; any other is made again.
    switch (pane.takeRowEdits(item)) {
      case RowEdits::drawnAsBefore:
        ++drawnAsBefore;
        return CellRequery::unchanged;
      case RowEdits::redrawn:
        // Rows redrawn at the heights they had leave the list as it is arranged.
        return pane.cellKeepsItsHeight(item) ? CellRequery::unchanged : CellRequery::ready;
      case RowEdits::notTaken:
        break;
    }
    // A unit with no cell is measured again when its cell is made or measured ahead; laying
    // the list out now would draw the same rows.
    if (pane.listView().cellAt(item) == nullptr) return CellRequery::noCell;
    // The list first tries to retarget the existing cell and drops it only if that fails; both
    // ways it queues a new allocation.
    pane.listView().reloadItems({item});
    return CellRequery::ready;
  });
  // Three items all drawn as before give 3 == 3 and drawnAsBefore; two of three give asked. With
  // no items 0 == 0 would also match, hence the check for more than zero.
  return asked > 0 && drawnAsBefore == asked ? RowsRemeasured::drawnAsBefore
                                             : RowsRemeasured::asked;
}

}  // namespace kestrow::rendered
