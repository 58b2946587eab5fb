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

std::map<int64_t, resolution::ActionLineState> ActionLineMarks::merged() const {
  std::map<int64_t, resolution::ActionLineState> entries;
  forEachState([&](int64_t line, resolution::ActionLineState state) {
    entries.emplace_hint(entries.end(), line, state);
  });
  return entries;
}

ActionLineStateProjector::ActionLineStateProjector(std::shared_ptr<EditorBridgeCommands> bridge)
    : bridge_(std::move(bridge)) {}

void ActionLineStateProjector::fill(std::vector<ActionLineResolution>& list,
                                    const ActionLineMarks& marks) {
  list.clear();
  list.reserve(marks.states.size() + marks.findStates.size());
  // The lines come in ascending order, so the records leave in it too and the clause lines are
  // passed once.
  auto clause = marks.clauseAsPayloadLines.begin();
  const auto clauseEnd = marks.clauseAsPayloadLines.end();
  marks.forEachState([&](int64_t line, resolution::ActionLineState state) {
    ActionLineResolution record{.lineNumber = static_cast<double>(line + 1),
                                .state = wireState(state),
                                .clauseAsPayload = std::nullopt};
    while (clause != clauseEnd && *clause < line) ++clause;
    if (clause != clauseEnd && *clause == line) record.clauseAsPayload = true;
    list.push_back(record);
  });
}

std::vector<ActionLineResolution> ActionLineStateProjector::resolutions(
    const ActionLineMarks& marks) {
  std::vector<ActionLineResolution> list;
  fill(list, marks);
  return list;
}

std::vector<ActionLineResolution> ActionLineStateProjector::resolutions(
    const std::map<int64_t, resolution::ActionLineState>& states,
    const std::set<int64_t>& clauseAsPayloadLines) {
  const std::map<int64_t, FindLineState> none;
  const resolution::LineChunkedMap<resolution::ActionLineState> chunked(states);
  return resolutions(ActionLineMarks{
      .findStates = none, .states = chunked, .clauseAsPayloadLines = clauseAsPayloadLines});
}

void ActionLineStateProjector::update(const ActionLineMarks& marks) {
  kf::assertMain();
  ++updateCount_;
  fill(next_, marks);
  if (dispatchCount_ != 0 && next_ == lastDispatched_) return;
  std::swap(lastDispatched_, next_);
  bridge_->setActionLineResolutions(lastDispatched_);
  ++dispatchCount_;
}

void ActionLineStateProjector::update(const std::map<int64_t, resolution::ActionLineState>& states,
                                      const std::set<int64_t>& clauseAsPayloadLines) {
  const std::map<int64_t, FindLineState> none;
  const resolution::LineChunkedMap<resolution::ActionLineState> chunked(states);
  update(ActionLineMarks{
      .findStates = none, .states = chunked, .clauseAsPayloadLines = clauseAsPayloadLines});
}

}  // namespace kestrow::editor
