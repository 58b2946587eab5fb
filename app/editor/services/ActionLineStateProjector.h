#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/services/FindLineStateProjector.h"
#include "app/editor/services/LineMove.h"
#include "core/resolution/values/LineChunkedMap.h"
#include "core/resolution/values/ResolverOutput.h"

namespace kestrow::editor {

// What the page marks its directive lines with: the resolver's states, over which a find line's
// own judgement wins (matched stays matched, unmatched is noMatch; a neutral find line keeps the
// resolver's state). Read in ascending line order without a merged copy of a long note's
// states. Borrows its parts for the call it is handed to; lines count from 0.
struct ActionLineMarks {
  const std::map<int64_t, FindLineState>& findStates;
  const resolution::LineChunkedMap<resolution::ActionLineState>& states;
  const std::set<int64_t>& clauseAsPayloadLines;
  // How the page's lines moved since the last marks; none when that is not known.
  std::optional<LineMove> moved = std::nullopt;

  // Calls `visit(line, state)` for each marked line, lines ascending.
  template <class Visit>
  void forEachState(Visit&& visit) const;
  // Every marked line's state, as one map.
  [[nodiscard]] std::map<int64_t, resolution::ActionLineState> merged() const;
};

// Marks each directive line of the page with its resolution ("setActionLineResolutions"),
// sending the list only when it differs from the last one sent (the first update always goes,
// even empty, so the page starts from a known state). Marks that tell how the page's lines moved
// send only the run of lines where the page's records, moved as it moves them, differ from the
// new ones (the lines an edit replaced among them). Main thread.
class ActionLineStateProjector {
 public:
  explicit ActionLineStateProjector(std::shared_ptr<EditorBridgeCommands> bridge);
  ActionLineStateProjector(const ActionLineStateProjector&) = delete;
  ActionLineStateProjector& operator=(const ActionLineStateProjector&) = delete;

  void update(const ActionLineMarks& marks);
  // `states` and `clauseAsPayloadLines` count lines from 0.
  void update(const std::map<int64_t, resolution::ActionLineState>& states,
              const std::set<int64_t>& clauseAsPayloadLines);

  [[nodiscard]] static std::vector<ActionLineResolution> resolutions(const ActionLineMarks& marks);
  [[nodiscard]] static std::vector<ActionLineResolution> resolutions(
      const std::map<int64_t, resolution::ActionLineState>& states,
      const std::set<int64_t>& clauseAsPayloadLines);

  [[nodiscard]] int64_t updateCount() const { return updateCount_; }
  [[nodiscard]] int64_t dispatchCount() const { return dispatchCount_; }
  // Set by the host at the page's "editorReady"; the projector does not read it.
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }
  void setHasStarted(bool started) { hasStarted_ = started; }
  [[nodiscard]] const std::vector<ActionLineResolution>& lastDispatched() const {
    return lastDispatched_;
  }

 private:
  // Fills `list` (emptied first, its room kept) with the records of `marks`.
  static void fill(std::vector<ActionLineResolution>& list, const ActionLineMarks& marks);
  // Sends the page the records of `next_` where they differ from those it holds, the last ones
  // sent moved by `move`; false when the whole list is better sent.
  bool sendChangedRun(const LineMove& move);

  std::shared_ptr<EditorBridgeCommands> bridge_;
  int64_t updateCount_ = 0;
  int64_t dispatchCount_ = 0;
  bool hasStarted_ = false;
  std::vector<ActionLineResolution> lastDispatched_;
  // The list an update builds before it is compared with the last one sent: kept, with its
  // room, from one update to the next.
  std::vector<ActionLineResolution> next_;
};

template <class Visit>
void ActionLineMarks::forEachState(Visit&& visit) const {
  auto find = findStates.begin();
  // A find line's judgement, when it has one that overrides the resolver's.
  const auto judged = [](FindLineState state) {
    return state == FindLineState::matched ? resolution::ActionLineState::matched
                                           : resolution::ActionLineState::noMatch;
  };
  for (const auto& [line, state] : states) {
    for (; find != findStates.end() && find->first < line; ++find) {
      if (find->second != FindLineState::neutral) visit(find->first, judged(find->second));
    }
    if (find != findStates.end() && find->first == line) {
      visit(line, find->second == FindLineState::neutral ? state : judged(find->second));
      ++find;
    } else {
      visit(line, state);
    }
  }
  for (; find != findStates.end(); ++find) {
    if (find->second != FindLineState::neutral) visit(find->first, judged(find->second));
  }
}

}  // namespace kestrow::editor
