#include "app/editor/services/ActionLineStateProjector.h"

#include <utility>

#include "platform/base/MainThread.h"

namespace kestrow::editor {
namespace {

ActionLineResolution::State wireState(resolution::ActionLineState state) {
  switch (state) {
    case resolution::ActionLineState::matched:
      return ActionLineResolution::State::matched;
    case resolution::ActionLineState::noMatch:
      return ActionLineResolution::State::noMatch;
    case resolution::ActionLineState::ambiguous:
      return ActionLineResolution::State::ambiguous;
    case resolution::ActionLineState::negated:
      return ActionLineResolution::State::negated;
  }
  return ActionLineResolution::State::noMatch;
}

}  // namespace

ActionLineStateProjector::ActionLineStateProjector(std::shared_ptr<EditorBridgeCommands> bridge)
    : bridge_(std::move(bridge)) {}

std::vector<ActionLineResolution> ActionLineStateProjector::resolutions(
    const std::map<int64_t, resolution::ActionLineState>& states,
    const std::set<int64_t>& clauseAsPayloadLines) {
  std::vector<ActionLineResolution> list;
  list.reserve(states.size());
  // The map is ordered by line, so the records leave in ascending line order.
  for (const auto& [line, state] : states) {
    ActionLineResolution record{.lineNumber = static_cast<double>(line + 1),
                                .state = wireState(state),
                                .clauseAsPayload = std::nullopt};
    if (clauseAsPayloadLines.contains(line)) record.clauseAsPayload = true;
    list.push_back(record);
  }
  return list;
}

void ActionLineStateProjector::update(const std::map<int64_t, resolution::ActionLineState>& states,
                                      const std::set<int64_t>& clauseAsPayloadLines) {
  kf::assertMain();
  ++updateCount_;
  std::vector<ActionLineResolution> list = resolutions(states, clauseAsPayloadLines);
  if (dispatchCount_ != 0 && list == lastDispatched_) return;
  lastDispatched_ = std::move(list);
  bridge_->setActionLineResolutions(lastDispatched_);
  ++dispatchCount_;
}

}  // namespace kestrow::editor
