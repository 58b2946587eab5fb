// What saving the rendered pane's scroll position costs while the user scrolls: each move of
// the active pane's visible top restarts the instance's capture debounce (BM_PaneScrollMove, a
// main-loop turn included, as between two scroll events), and each settled scroll makes one
// capture over the line anchors the pane has published (BM_PaneSettledCapture, anchors).
#include <cstdint>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/RenderedPaneCoordinator.h"
#include "platform/base/Clock.h"
#include "platform/base/MainLoop.h"
#include "tests/app/rendered/instance/LoadingTestSupport.h"

namespace {

using namespace kestrow;
using namespace kestrow::rendered;

struct ScrolledPane {
  kf::FakeClock now;
  std::shared_ptr<editor::NoteSessionState> session =
      editor::NoteSessionState::create(std::nullopt, now);
  std::shared_ptr<test::FakePane> pane = std::make_shared<test::FakePane>();
  std::shared_ptr<NoteRenderInstance> instance = std::make_shared<NoteRenderInstance>();

  explicit ScrolledPane(int64_t anchors) {
    instance->vaultPath.set(u"Long");
    instance->sessionState = session;
    instance->pane = pane;
    // One anchor per 24 points, the top half-way down them.
    for (int64_t line = 0; line < anchors; ++line) {
      instance->anchorFrames[line] = static_cast<double>(line) * 24;
    }
    pane->top = static_cast<double>(anchors) * 12 + 5;
  }
};

void BM_PaneScrollMove(benchmark::State& state) {
  kf::FakeMainLoopClock clock;
  ScrolledPane scrolled(200);
  RenderedPaneCoordinator coordinator(scrolled.instance);
  coordinator.isActiveState = true;
  for (auto _ : state) {
    scrolled.pane->top += 1;
    coordinator.scrollBoundsDidChange();
    kf::FakeMainLoopClock::turn();
  }
  // The moves settle: one capture.
  clock.advance(1);
  if (scrolled.session->renderedScrollPositions.get().empty()) {
    state.SkipWithError("the settled scroll saved no position");
  }
}
BENCHMARK(BM_PaneScrollMove)->Unit(benchmark::kMicrosecond);

void BM_PaneSettledCapture(benchmark::State& state) {
  kf::FakeMainLoopClock clock;
  ScrolledPane scrolled(state.range(0));
  for (auto _ : state) {
    scrolled.pane->top += 1;
    scrolled.instance->captureScrollAnchor();
  }
  if (scrolled.session->renderedScrollPositions.get().empty()) {
    state.SkipWithError("no position saved");
  }
}
BENCHMARK(BM_PaneSettledCapture)
    ->Arg(200)
    ->Arg(20000)
    ->ArgName("anchors")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
