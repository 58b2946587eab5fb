/*
 * Lets the coordinator's tests drive a real RenderedPaneCoordinator against a list view that only
 * writes down what it is asked. A test fills the note instance, has the coordinator rebuild and
 * apply its plan, then reads the recorded calls with take. The view's answers come from fields the
 * test sets by hand, so a batch update never moves the tops it reports. The helpers at the end
 * build stubs and sections and turn a slice plan into readable ids.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/pane/RenderedPaneCoordinator.h"
#include "platform/base/Text.h"
#include "tests/app/rendered/pane/PaneTestSections.h"

// The recording list view and the coordinator fixture that the coordinator's tests share.
namespace kestrow::rendered::test {

// Records what the coordinator asks of the list view, one line per call. Batch completions are
// kept until the test runs them, as the view runs them after its animation.
class RecordingCollection : public CollectionPort {
 public:
  std::vector<std::string> calls;
  std::vector<int64_t> visible;
  std::vector<std::function<void()>> completions;
  std::optional<double> top;
  std::vector<double> tops;
  std::vector<double> heights;

  [[nodiscard]] std::vector<int64_t> visibleItems() const override { return visible; }
  void reloadItems(const std::vector<int64_t>& items) override {
    std::string call = "reload";
    for (int64_t i : items) call += " " + std::to_string(i);
    calls.push_back(call);
  }
  void performBatchUpdate(ItemRange deletes, ItemRange inserts, BatchAnimation animation,
                          std::function<void()> completion) override {
    // An end is one past the last unit: replacing unit 1 by three units reads "batch -1..2 +1..4".
    calls.push_back("batch -" + std::to_string(deletes.start) + ".." + std::to_string(deletes.end) +
                    " +" + std::to_string(inserts.start) + ".." + std::to_string(inserts.end) +
                    (animation == BatchAnimation::collapse ? " animated" : ""));
    // An empty completion is not kept, so the size of completions counts callbacks a test can run.
    if (completion) completions.push_back(std::move(completion));
  }
  void animateNextHeightChange() override { calls.push_back("slide"); }
  void reloadData() override { calls.push_back("reloadData"); }
  void layoutIfNeeded() override { calls.push_back("layout"); }
  void forgetSelfSizedHeight(int64_t item) override {
    calls.push_back("forget " + std::to_string(item));
  }
  void resetSelfSizedHeights() override { calls.push_back("resetHeights"); }
  [[nodiscard]] std::optional<double> visibleTop() override { return top; }
  [[nodiscard]] std::vector<double> itemTops() const override { return tops; }
  [[nodiscard]] std::vector<double> itemHeights() const override { return heights; }
  [[nodiscard]] std::optional<double> itemFrameTop(int64_t item) const override {
    // tops may be shorter than the coordinator's list, so an item beyond it has no frame instead
    // of being read out of bounds.
    if (item < 0 || item >= static_cast<int64_t>(tops.size())) return std::nullopt;
    return tops[static_cast<size_t>(item)];
  }
  // The fraction is cut off, so 480.9 would read "scrollTo 480".
  void scrollTo(double y) override { calls.push_back("scrollTo " + std::to_string(int(y))); }

  // Empties the log as it returns it, so the next check sees only later calls.
  std::vector<std::string> take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

inline std::vector<NoteRenderInstance::StubDescriptorPtr> sharedStubs(
    std::vector<NoteRenderInstance::StubDescriptor> stubs) {
  std::vector<NoteRenderInstance::StubDescriptorPtr> shared;
  for (auto& stub : stubs) {
    shared.push_back(std::make_shared<const NoteRenderInstance::StubDescriptor>(std::move(stub)));
  }
  return shared;
}

inline std::vector<std::string> ids(const RenderedPaneCoordinator& coordinator) {
  std::vector<std::string> out;
  for (const auto& unit : coordinator.slicePlan()) out.push_back(kf::toUtf8(stableID(unit)));
  return out;
}

// The order of the members matters: the coordinator is constructed from instance, which therefore
// has to be declared before it.
struct Fixture {
  std::shared_ptr<NoteRenderInstance> instance = std::make_shared<NoteRenderInstance>();
  RenderedPaneCoordinator coordinator{instance};
  RecordingCollection view;

  // Rebuilds the plan from the instance as the pane's update does and applies it.
  PlanApplyOutcome apply(PlanChanges changes) {
    coordinator.refreshCollapseMapping();
    coordinator.rebuildSlicePlan();
    return coordinator.applySlicePlan(view, changes);
  }
};

inline RenderedSectionPtr small(kf::Text id, int64_t line) {
  return makeSection(id, id, line, {makeGroup(u"g" + id, looseRun(3, line + 1))});
}

}  // namespace kestrow::rendered::test
