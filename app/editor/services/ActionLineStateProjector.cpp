#include "app/editor/services/ActionLineStateProjector.h"

#include <algorithm>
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
  if (dispatchCount_ != 0 && marks.moved) {
    if (sendChangedRun(*marks.moved)) {
      std::swap(lastDispatched_, next_);
      return;
    }
  } else if (dispatchCount_ != 0 && next_ == lastDispatched_) {
    return;
  }
  std::swap(lastDispatched_, next_);
  bridge_->setActionLineResolutions(lastDispatched_);
  ++dispatchCount_;
}

bool ActionLineStateProjector::sendChangedRun(const LineMove& move) {
  // The run to send, in the page's numbering (from 1); empty while low > high.
  double low = 0;
  double high = -1;
  const auto widen = [&](double line) {
    if (low > high) {
      low = high = line;
    } else {
      low = std::min(low, line);
      high = std::max(high, line);
    }
  };
  // The records the page holds: the last ones sent, those below the edit moved with it and
  // those on the lines it replaced gone. Read where they lie, moved as they are read.
  bool heldOnReplaced = false;
  auto h = lastDispatched_.begin();
  // The next record the page holds, or null past the last.
  const auto nextHeld = [&]() -> std::optional<ActionLineResolution> {
    for (; h != lastDispatched_.end(); ++h) {
      const auto line = static_cast<int64_t>(h->lineNumber) - 1;
      if (line >= move.from && line < move.oldEnd) {
        heldOnReplaced = true;
        continue;
      }
      ActionLineResolution record = *h++;
      if (line >= move.oldEnd) record.lineNumber += static_cast<double>(move.delta);
      return record;
    }
    return std::nullopt;
  };
  // Both lists ascend by line: the lines where they differ.
  std::optional<ActionLineResolution> held = nextHeld();
  auto n = next_.begin();
  while (held || n != next_.end()) {
    if (n == next_.end() || (held && held->lineNumber < n->lineNumber)) {
      widen(held->lineNumber);
      held = nextHeld();
    } else if (!held || n->lineNumber < held->lineNumber) {
      widen((n++)->lineNumber);
    } else {
      if (*held != *n) widen(n->lineNumber);
      held = nextHeld();
      ++n;
    }
  }
  // The page moved the records of replaced lines somewhere among the new lines or onto the one
  // after them: those lines are sent whatever they hold.
  if (heldOnReplaced) {
    widen(static_cast<double>(move.from + 1));
    widen(static_cast<double>(move.newEnd()) + 1);
  }
  if (low > high) return true;
  std::vector<ActionLineResolution> run;
  for (const ActionLineResolution& record : next_) {
    if (record.lineNumber >= low && record.lineNumber <= high) run.push_back(record);
  }
  // A run holding most of the note's records goes as the whole list.
  if (2 * run.size() > next_.size() + 1) return false;
  bridge_->replaceActionLineResolutions(low, high, run);
  ++dispatchCount_;
  return true;
}

void ActionLineStateProjector::update(const std::map<int64_t, resolution::ActionLineState>& states,
                                      const std::set<int64_t>& clauseAsPayloadLines) {
  const std::map<int64_t, FindLineState> none;
  const resolution::LineChunkedMap<resolution::ActionLineState> chunked(states);
  update(ActionLineMarks{
      .findStates = none, .states = chunked, .clauseAsPayloadLines = clauseAsPayloadLines});
}

}  // namespace kestrow::editor
