#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/services/EditedLines.h"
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
// grammars of code never scrolled to are never loaded. A unit off the lines the deliveries since
// the last dispatch edited keeps the digest of its text it was last sent with: a keystroke in a
// long note reads the text of the units it reached only. A unit whose language's grammar is not
// built yet waits while the grammar is built off the main thread (building one takes a tenth of a
// second or more), and goes out with the dispatch after. A unit within a screen of the reported
// viewport (the viewport's own height above or below it) is not sent, but its grammar is built
// ahead, so that once scrolled into view it goes out with the first dispatch after. Main thread.
class CodeBlockHighlightDispatcher {
 public:
  using Highlighter = std::function<std::vector<highlighting::CodeHighlightSegment>(
      kf::TextView code, std::optional<kf::TextView> hint)>;
  // Whether highlighting code of a language hint is ready without building its grammar, and a
  // way to build it off the main thread, calling `built` on the main thread once done.
  struct GrammarBuilder {
    std::function<bool(kf::TextView hint)> isBuilt;
    std::function<void(kf::Text hint, std::function<void()> built)> build;
  };

  static constexpr double quietPeriodSeconds = 0.05;
  // The lines within reach while the page has reported no viewport: a few screens from the top,
  // where a note opens.
  static constexpr int64_t initialReachLines = 200;
  // The lines whose code's grammars a note's open builds ahead, while the page that reports the
  // first viewport is still loading: a first screen and the one below it at a tall window. The
  // viewport's first report builds the grammars of the code within a screen of it; a grammar
  // holds a megabyte or more of tables once built, so code further down has its grammar built as
  // it comes near.
  static constexpr int64_t openingReachLines = 100;
  // How long a dispatch the viewport asked for waits, while the tree holds edits no delivery has
  // told of yet, for the delivery of those edits (whose dispatch tells which units they reached)
  // before it reads every unit anyway.
  static constexpr double untoldEditsWaitSeconds = 0.5;

  CodeBlockHighlightDispatcher(std::shared_ptr<EditorBridgeCommands> bridge,
                               Highlighter highlighter);
  CodeBlockHighlightDispatcher(const CodeBlockHighlightDispatcher&) = delete;
  CodeBlockHighlightDispatcher& operator=(const CodeBlockHighlightDispatcher&) = delete;

  // Keeps the newest document and restarts the quiet period; sends nothing itself. With
  // `edited`, the caller vouches for what changed in the tree since it was last handed in.
  void update(std::shared_ptr<document::DocumentNode> document,
              const EditedLines* edited = nullptr);
  // Sends what changed within reach, reading every unit's text; true when units out of reach
  // were left waiting.
  bool dispatch(const document::DocumentNode& document);
  void dispatch(std::shared_ptr<const document::DocumentNode> document);

  // The page's visible lines (from 1), as its last "viewportChanged" reported them. A change
  // orders the next dispatch, and dispatches the last document again after the quiet period
  // when some of its units are still waiting to come within reach; when the tree was edited
  // since and no delivery told of it yet, that waits for the delivery, at most
  // `untoldEditsWaitSeconds`.
  void setViewport(int64_t fromLine, int64_t toLine);
  void setHasStarted(bool started) { hasStarted_ = started; }
  // Without one, every unit is highlighted as it comes, whatever its grammar costs to build.
  void setGrammarBuilder(GrammarBuilder builder) { grammars_ = std::move(builder); }

  [[nodiscard]] uint64_t updateCount() const { return updateCount_; }
  [[nodiscard]] uint64_t dispatchCount() const { return dispatchCount_; }
  // How many units the dispatches so far hashed the text of.
  [[nodiscard]] uint64_t hashedUnitCount() const { return hashedUnitCount_; }
  // How many of the tree's top-level nodes the dispatches so far read to find the units.
  [[nodiscard]] uint64_t nodesReadCount() const { return nodesReadCount_; }
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }
  [[nodiscard]] const std::map<document::NodeID, BlockSnapshot>& lastSnapshots() const {
    return lastSnapshots_;
  }

 private:
  // The lines of a tree where it may read differently from its last dispatch, as ranges
  // [first, end) numbered as the tree stands at `revision`, sorted and apart, and the moves of
  // its lines since, in order.
  struct UnsettledLines {
    std::weak_ptr<const document::DocumentNode> document;
    uint64_t revision = 0;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    std::vector<LineMove> moves;
    // The last dispatch read the tree with edits in it that no delivery had told of yet: the
    // next delivery tells them again, from the delivery before. Its lines are not followed; the
    // ranges stay true only where it leaves the tree as the dispatch read it.
    bool readAhead = false;

    // Moves the ranges with the lines as `edited` moved them and adds its lines; false once
    // the ranges are too many to be worth keeping.
    bool follow(const EditedLines& edited);
    // Whether lines `first` to `last` (inclusive) hold or span an unsettled line.
    [[nodiscard]] bool reaches(int64_t first, int64_t last) const;
  };

  // A code unit of the tree last dispatched: a fenced block or a code item with its own hint,
  // on its lines (from 0) there.
  struct CodeUnit {
    document::NodeID id;
    int64_t openLine = 0;
    // The closing fence, else the last inner line.
    int64_t lastLine = 0;
    std::optional<int64_t> closeLine;
    bool isBlock = false;
    bool operator==(const CodeUnit&) const = default;
  };
  struct Unit;

  // `unsettled`, when known, tells which units may read differently from their last snapshot.
  bool dispatchUnits(const document::DocumentNode& document, const UnsettledLines* unsettled);
  // Every code unit of `document`, read off all its top-level nodes.
  std::vector<Unit> unitsOf(const document::DocumentNode& document);
  // The code units of `document` where `unsettled` tells what changed since the last dispatch
  // read `units_` from it: those no changed line reaches, moved with their lines, and the units
  // of the nodes on the changed lines. Units not sent yet that `inReach` takes are looked up in
  // the tree; none when one is not found there.
  std::optional<std::vector<Unit>> unitsAfter(const document::DocumentNode& document,
                                              const UnsettledLines& unsettled,
                                              const std::function<bool(const Unit&)>& inReach);

  std::shared_ptr<EditorBridgeCommands> bridge_;
  Highlighter highlighter_;
  // Ordered by identifier, so clears leave in a stable order.
  std::map<document::NodeID, BlockSnapshot> lastSnapshots_;
  uint64_t updateCount_ = 0;
  uint64_t dispatchCount_ = 0;
  uint64_t hashedUnitCount_ = 0;
  uint64_t nodesReadCount_ = 0;
  bool hasStarted_ = false;
  // Dispatches after `delay`: the newest document handed in, else the waiting one.
  void scheduleDispatch(double delay = quietPeriodSeconds);
  // Whether `document` is the tree last dispatched and was edited since with no delivery telling
  // of it.
  [[nodiscard]] bool editedUntold(const document::DocumentNode& document) const;
  // The tree of the last delivery, and its revision then.
  std::weak_ptr<const document::DocumentNode> deliveredDocument_;
  uint64_t deliveredRevision_ = 0;
  std::optional<int64_t> viewportFromLine_;
  std::optional<int64_t> viewportToLine_;
  std::shared_ptr<document::DocumentNode> pendingDoc_;
  // The document last dispatched, while some of its units wait to come within reach.
  std::shared_ptr<const document::DocumentNode> waitingDoc_;
  // Since the last dispatch, while the deliveries told what they changed.
  std::optional<UnsettledLines> unsettled_;
  // The units of the tree last dispatched, in line order, sent or waiting.
  std::vector<CodeUnit> units_;
  // Whether a unit's grammar is not built yet; starts its build off the main thread if none is
  // under way. A unit waiting for it has the tree's units read afresh at the next dispatch,
  // since it keeps the snapshot it was last sent with.
  bool waitsForGrammar(const Unit& unit);
  std::optional<GrammarBuilder> grammars_;
  // The hints whose grammars are being built, and whether a unit waited for one at the last
  // dispatch.
  std::set<kf::Text> grammarsBuilding_;
  bool readAllNext_ = false;
  // Held by the dispatcher alone: a grammar built after it went finds it gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Destroyed with the dispatcher, so a waiting dispatch never outlives it.
  kf::MainTimer debounceTask_;
};

}  // namespace kestrow::editor
