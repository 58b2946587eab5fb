#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "core/document/NodeID.h"
#include "core/highlighting/CodeHighlightSegment.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class BlockNode;
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

namespace kestrow::editor {

// What the page was last sent for one code unit; a unit is re-sent when any field differs.
struct BlockSnapshot {
  std::optional<kf::Text> languageHint;
  uint64_t contentHash = 0;
  int64_t openLine = 0;              // document line, from 0
  std::optional<int64_t> closeLine;  // absent for a block without a closing fence
  bool operator==(const BlockSnapshot&) const = default;
};

// One highlighted line of a block: its document line (from 0) and its segments (UTF-16
// columns of the line's text).
struct LineHighlights {
  int64_t lineIndex0Based = 0;
  std::vector<highlighting::CodeHighlightSegment> segments;
};

namespace CodeBlockHighlightSerializer {

// "node-" and the node identifier in decimal.
[[nodiscard]] std::string blockId(document::NodeID id);
[[nodiscard]] CodeBlockDecorationOp serializeBlock(const document::BlockNode& block,
                                                   const std::vector<LineHighlights>& lines);
// `columnOffset` is where the item's text starts in its line, in UTF-16 units.
[[nodiscard]] CodeBlockDecorationOp serializeSingleLine(
    const document::ItemNode& item, const std::vector<highlighting::CodeHighlightSegment>& segments,
    int64_t columnOffset);

}  // namespace CodeBlockHighlightSerializer

// Sends the page the token spans of every fenced code block and every code item with its own
// language hint ("setCodeBlockDecorations"): after a quiet period of 50 ms following the last
// document handed in, only for units whose content, hint or span of lines changed (a unit only
// moved keeps the marks the page maps with its text), units in the reported viewport (and the
// clears of vanished units) in a first call and the rest in a second. A unit the page was never
// sent waits until it comes within reach: the reported viewport, or before the page reports one
// the first `initialReachLines` lines. So a long note is highlighted as it is shown, and the
// grammars of code never scrolled to are never loaded. Main thread.
class CodeBlockHighlightDispatcher {
 public:
  using Highlighter = std::function<std::vector<highlighting::CodeHighlightSegment>(
      kf::TextView code, std::optional<kf::TextView> hint)>;

  static constexpr double quietPeriodSeconds = 0.05;
  // The lines within reach while the page has reported no viewport: a few screens from the top,
  // where a note opens.
  static constexpr int64_t initialReachLines = 200;

  CodeBlockHighlightDispatcher(std::shared_ptr<EditorBridgeCommands> bridge,
                               Highlighter highlighter);
  CodeBlockHighlightDispatcher(const CodeBlockHighlightDispatcher&) = delete;
  CodeBlockHighlightDispatcher& operator=(const CodeBlockHighlightDispatcher&) = delete;

  // Keeps the newest document and restarts the quiet period; sends nothing itself.
  void update(std::shared_ptr<document::DocumentNode> document);
  // Sends what changed within reach; true when units out of reach were left waiting.
  bool dispatch(const document::DocumentNode& document);
  void dispatch(std::shared_ptr<const document::DocumentNode> document);

  // The page's visible lines (from 1), as its last "viewportChanged" reported them. A change
  // orders the next dispatch, and dispatches the last document again after the quiet period
  // when some of its units are still waiting to come within reach.
  void setViewport(int64_t fromLine, int64_t toLine);
  void setHasStarted(bool started) { hasStarted_ = started; }

  [[nodiscard]] uint64_t updateCount() const { return updateCount_; }
  [[nodiscard]] uint64_t dispatchCount() const { return dispatchCount_; }
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }
  [[nodiscard]] const std::map<document::NodeID, BlockSnapshot>& lastSnapshots() const {
    return lastSnapshots_;
  }

 private:
  std::shared_ptr<EditorBridgeCommands> bridge_;
  Highlighter highlighter_;
  // Ordered by identifier, so clears leave in a stable order.
  std::map<document::NodeID, BlockSnapshot> lastSnapshots_;
  uint64_t updateCount_ = 0;
  uint64_t dispatchCount_ = 0;
  bool hasStarted_ = false;
  void scheduleDispatch();
  std::optional<int64_t> viewportFromLine_;
  std::optional<int64_t> viewportToLine_;
  std::shared_ptr<document::DocumentNode> pendingDoc_;
  // The document last dispatched, while some of its units wait to come within reach.
  std::shared_ptr<const document::DocumentNode> waitingDoc_;
  // Destroyed with the dispatcher, so a waiting dispatch never outlives it.
  kf::MainTimer debounceTask_;
};

}  // namespace kestrow::editor
