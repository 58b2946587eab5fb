#include "app/editor/services/CodeBlockHighlightDispatcher.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <limits>
#include <utility>
#include <variant>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "platform/base/Fnv1a.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

using document::BlockNode;
using document::ItemNode;
using highlighting::CodeHighlightSegment;
using markup::ItemType;

namespace {

// The text's UTF-16 units as bytes: a digest only ever compared with this one's own.
void hashText(kf::Fnv1a64& hash, kf::TextView text) {
  hash.update(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)));
}

std::string tokenClass(themes::CodeToken token) {
  return codeTokenClass(kf::toUtf8(themes::rawValue(token)));
}

BlockSnapshot snapshotOf(const BlockNode& block) {
  kf::Fnv1a64 hash;
  for (const auto& inner : block.innerItems()) {
    hashText(hash, inner->contentRawText());
    // As if a zero byte separated the lines: "ab" + "c" and "a" + "bc" differ.
    hash.update(std::string_view("\0", 1));
  }
  std::optional<int64_t> closeLine;
  if (auto close = block.closeDelimiter()) closeLine = close->line;
  return BlockSnapshot{.languageHint = block.languageHint(),
                       .contentHash = hash.value(),
                       .openLine = block.openDelimiter().line,
                       .closeLine = closeLine};
}

BlockSnapshot snapshotOf(const ItemNode& item) {
  kf::Fnv1a64 hash;
  hashText(hash, item.contentRawText());
  const int64_t line = item.range().start.line;
  return BlockSnapshot{.languageHint = item.ownLanguageHint(),
                       .contentHash = hash.value(),
                       .openLine = line,
                       .closeLine = line};
}

// The last line a block reaches: its closing fence, else its last inner line.
int64_t lastLineOf(const BlockNode& block) {
  if (auto close = block.closeDelimiter()) return close->line;
  if (!block.innerItems().empty()) return block.innerItems().back()->range().start.line;
  return block.openDelimiter().line;
}

std::optional<int64_t> closeLineOf(const BlockNode& block) {
  if (auto close = block.closeDelimiter()) return close->line;
  return std::nullopt;
}

// `before` for a unit whose lines no edit reached since: the same text and hint on the lines
// the unit stands on now.
BlockSnapshot movedSnapshot(const BlockSnapshot& before, int64_t openLine,
                            std::optional<int64_t> closeLine) {
  return BlockSnapshot{.languageHint = before.languageHint,
                       .contentHash = before.contentHash,
                       .openLine = openLine,
                       .closeLine = closeLine};
}

// The same unit as `before`, whole or on other lines: the marks the page was sent for it moved
// with its text, as the page maps them through every edit.
bool standsAsSent(const BlockSnapshot& before, const BlockSnapshot& now) {
  const int64_t shift = now.openLine - before.openLine;
  const auto moved = [&](const std::optional<int64_t>& line) {
    return line ? std::optional<int64_t>(*line + shift) : std::nullopt;
  };
  return now.languageHint == before.languageHint && now.contentHash == before.contentHash &&
         now.closeLine == moved(before.closeLine);
}

}  // namespace

namespace CodeBlockHighlightSerializer {

std::string blockId(document::NodeID id) { return "node-" + std::to_string(id.raw); }

CodeBlockDecorationOp serializeBlock(const BlockNode& block,
                                     const std::vector<LineHighlights>& lines) {
  const int64_t openLine = block.openDelimiter().line;
  int64_t lastLine = openLine;
  if (auto close = block.closeDelimiter()) {
    lastLine = close->line;
  } else if (!block.innerItems().empty()) {
    lastLine = block.innerItems().back()->range().start.line;
  }
  std::vector<CodeTokenSpan> spans;
  for (const LineHighlights& line : lines) {
    for (const CodeHighlightSegment& segment : line.segments) {
      spans.push_back({.line = static_cast<double>(line.lineIndex0Based + 1),
                       .from = static_cast<double>(segment.range.location),
                       .to = static_cast<double>(segment.range.end()),
                       .cls = tokenClass(segment.token)});
    }
  }
  return CodeBlockDecorationOp::set(blockId(block.id()), static_cast<double>(openLine + 1),
                                    static_cast<double>(lastLine + 1), std::move(spans));
}

CodeBlockDecorationOp serializeSingleLine(const ItemNode& item,
                                          const std::vector<CodeHighlightSegment>& segments,
                                          int64_t columnOffset) {
  const double line = static_cast<double>(item.range().start.line + 1);
  std::vector<CodeTokenSpan> spans;
  for (const CodeHighlightSegment& segment : segments) {
    spans.push_back({.line = line,
                     .from = static_cast<double>(segment.range.location + columnOffset),
                     .to = static_cast<double>(segment.range.end() + columnOffset),
                     .cls = tokenClass(segment.token)});
  }
  return CodeBlockDecorationOp::set(blockId(item.id()), line, line, std::move(spans));
}

}  // namespace CodeBlockHighlightSerializer

CodeBlockHighlightDispatcher::CodeBlockHighlightDispatcher(
    std::shared_ptr<EditorBridgeCommands> bridge, Highlighter highlighter)
    : bridge_(std::move(bridge)), highlighter_(std::move(highlighter)) {}

void CodeBlockHighlightDispatcher::setViewport(int64_t fromLine, int64_t toLine) {
  viewportFromLine_ = fromLine;
  viewportToLine_ = toLine;
  // A document handed in since goes out with the new viewport anyway.
  if (waitingDoc_ && !pendingDoc_) scheduleDispatch();
}

bool CodeBlockHighlightDispatcher::UnsettledLines::follow(const EditedLines& edited) {
  // Few ranges stay apart in practice: a run of keystrokes edits a few places between two
  // dispatches. Past this many every unit is read again.
  constexpr std::size_t mostRanges = 32;
  const LineMove& move = edited.move;
  const int64_t newEnd = move.newEnd();
  // A range reaching the end of the note (the largest integer) still does after any move.
  const auto movedStart = [&](int64_t line) {
    return line < move.from ? line : line >= move.oldEnd ? line + move.delta : move.from;
  };
  const auto movedEnd = [&](int64_t line) {
    if (line == std::numeric_limits<int64_t>::max() || line <= move.from) return line;
    return line > move.oldEnd ? line + move.delta : newEnd;
  };
  for (auto& [first, end] : ranges) {
    first = movedStart(first);
    end = std::max(first, movedEnd(end));
  }
  if (move != LineMove{}) {
    if (moves.size() >= mostRanges) return false;
    moves.push_back(move);
    ranges.emplace_back(move.from, newEnd);
  }
  for (const int64_t line : edited.changedLines) {
    if (ranges.size() > 2 * mostRanges) return false;
    if (!ranges.empty() && ranges.back().second == line) {
      ranges.back().second = line + 1;
    } else {
      ranges.emplace_back(line, line + 1);
    }
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int64_t, int64_t>> merged;
  for (const auto& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, range.second);
    } else {
      merged.push_back(range);
    }
  }
  ranges = std::move(merged);
  return ranges.size() <= mostRanges;
}

bool CodeBlockHighlightDispatcher::UnsettledLines::reaches(int64_t first, int64_t last) const {
  // Lines removed leave an empty range: it reaches the units that spanned them.
  return std::any_of(ranges.begin(), ranges.end(), [&](const auto& range) {
    return range.first <= last && first < range.second;
  });
}

void CodeBlockHighlightDispatcher::update(std::shared_ptr<document::DocumentNode> document,
                                          const EditedLines* edited) {
  kf::assertMain();
  ++updateCount_;
  bool followed = edited != nullptr && unsettled_ && document != nullptr &&
                  unsettled_->document.lock() == document;
  if (followed && unsettled_->readAhead) {
    // What the delivery tells is in the units the dispatch read already, when nothing came
    // after it.
    followed = unsettled_->revision == document->revision();
    unsettled_->readAhead = false;
  } else if (followed) {
    followed = unsettled_->follow(*edited);
  }
  if (followed) {
    unsettled_->revision = document->revision();
  } else {
    unsettled_.reset();
  }
  deliveredDocument_ = document;
  deliveredRevision_ = document != nullptr ? document->revision() : 0;
  pendingDoc_ = std::move(document);
  scheduleDispatch();
}

void CodeBlockHighlightDispatcher::scheduleDispatch(double delay) {
  debounceTask_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(delay), [this, delay] {
    std::shared_ptr<const document::DocumentNode> document = std::move(pendingDoc_);
    pendingDoc_.reset();
    if (!document) {
      document = waitingDoc_;
      // The viewport moved (a Return scrolls the page) before the resync of the edit reached
      // the page: its delivery tells which units the edit reached, where a dispatch now would
      // read every unit of the tree.
      if (document && delay < untoldEditsWaitSeconds && editedUntold(*document)) {
        scheduleDispatch(untoldEditsWaitSeconds);
        return;
      }
    }
    if (document) dispatch(std::move(document));
  });
}

bool CodeBlockHighlightDispatcher::editedUntold(const document::DocumentNode& document) const {
  return unsettled_ && unsettled_->document.lock().get() == &document &&
         unsettled_->revision != document.revision();
}

void CodeBlockHighlightDispatcher::dispatch(
    std::shared_ptr<const document::DocumentNode> document) {
  // What the deliveries told holds only for the tree as the last of them left it, and not past a
  // unit that waited for its grammar.
  const bool known = !readAllNext_ && unsettled_ && unsettled_->document.lock() == document &&
                     unsettled_->revision == document->revision();
  const bool leftWaiting = dispatchUnits(*document, known ? &*unsettled_ : nullptr);
  // A keystroke applied to the tree after the last delivery is told by the next one.
  const bool asDelivered =
      deliveredDocument_.lock() == document && deliveredRevision_ == document->revision();
  unsettled_ = UnsettledLines{
      .document = document, .revision = document->revision(), .readAhead = !asDelivered};
  // Kept only while it has units to send when the viewport moves.
  waitingDoc_ = leftWaiting ? std::move(document) : nullptr;
}

bool CodeBlockHighlightDispatcher::dispatch(const document::DocumentNode& document) {
  unsettled_.reset();
  return dispatchUnits(document, nullptr);
}

struct CodeBlockHighlightDispatcher::Unit {
  CodeUnit lines;
  // The unit's node; null for a unit carried over from the last dispatch that is not read.
  const BlockNode* block = nullptr;
  const ItemNode* item = nullptr;
};

namespace {

// The code unit `node` is, if any: a code item without its own hint is never highlighted.
template <class UnitType>
std::optional<UnitType> unitOf(const document::Node& node) {
  if (const BlockNode* block = node.block()) {
    if (block->type() != ItemType::code) return std::nullopt;
    return UnitType{.lines = {.id = block->id(),
                              .openLine = block->openDelimiter().line,
                              .lastLine = lastLineOf(*block),
                              .closeLine = closeLineOf(*block),
                              .isBlock = true},
                    .block = block};
  }
  const ItemNode* item = node.item();
  if (item == nullptr || item->type() != ItemType::code || !item->ownLanguageHint()) {
    return std::nullopt;
  }
  const int64_t line = item->range().start.line;
  return UnitType{
      .lines = {.id = item->id(), .openLine = line, .lastLine = line, .closeLine = line},
      .item = item};
}

// Whether `node` is a code unit: the test of every node of a long note, kept apart from making
// the unit so that it stays a few loads.
bool isCodeUnit(const document::Node& node) {
  if (const BlockNode* block = node.block()) return block->type() == ItemType::code;
  const ItemNode* item = node.item();
  return item != nullptr && item->type() == ItemType::code && item->ownLanguageHint();
}

template <class UnitType>
std::vector<UnitType> everyUnitOf(const document::DocumentNode& document) {
  std::vector<UnitType> units;
  for (const document::Node& node : document.children()) {
    if (isCodeUnit(node)) units.push_back(*unitOf<UnitType>(node));
  }
  return units;
}

// The index of the last top-level node starting on or before `line`, or of the first node.
std::size_t nodeIndexAt(const std::vector<document::Node>& children, int64_t line) {
  const auto after = std::upper_bound(
      children.begin(), children.end(), line,
      [](int64_t wanted, const document::Node& node) { return wanted < node.startLine(); });
  return after == children.begin() ? 0 : static_cast<std::size_t>(after - children.begin()) - 1;
}

}  // namespace

std::vector<CodeBlockHighlightDispatcher::Unit> CodeBlockHighlightDispatcher::unitsOf(
    const document::DocumentNode& document) {
  nodesReadCount_ += document.children().size();
  return everyUnitOf<Unit>(document);
}

std::optional<std::vector<CodeBlockHighlightDispatcher::Unit>>
CodeBlockHighlightDispatcher::unitsAfter(const document::DocumentNode& document,
                                         const UnsettledLines& unsettled,
                                         const std::function<bool(const Unit&)>& inReach) {
  const std::vector<document::Node>& children = document.children();
  // A kept unit no changed line reaches kept its type, text and block, on lines moved as the
  // lines around it moved.
  std::vector<Unit> carried;
  carried.reserve(units_.size());
  for (const CodeUnit& kept : units_) {
    Unit unit{.lines = kept};
    bool replaced = false;
    for (const LineMove& move : unsettled.moves) {
      const std::optional<int64_t> open = movedLine(move, unit.lines.openLine);
      const std::optional<int64_t> last = movedLine(move, unit.lines.lastLine);
      if (!open || !last) {
        replaced = true;
        break;
      }
      const int64_t shift = *open - unit.lines.openLine;
      unit.lines.openLine = *open;
      unit.lines.lastLine = *last;
      if (unit.lines.closeLine) *unit.lines.closeLine += shift;
    }
    if (replaced || unsettled.reaches(unit.lines.openLine, unit.lines.lastLine)) continue;
    carried.push_back(unit);
  }
  // The units of the nodes on the changed lines, each once: a node may span two ranges.
  std::vector<Unit> read;
  for (const auto& [first, end] : unsettled.ranges) {
    // The node before the range may span into it; an empty range (lines removed) reaches only
    // a node starting before it.
    for (std::size_t at = nodeIndexAt(children, first);
         at < children.size() && children[at].startLine() < end; ++at) {
      ++nodesReadCount_;
      std::optional<Unit> unit = unitOf<Unit>(children[at]);
      if (!unit || !unsettled.reaches(unit->lines.openLine, unit->lines.lastLine)) continue;
      if (!read.empty() && read.back().lines.id == unit->lines.id) continue;
      read.push_back(*unit);
    }
  }
  std::vector<Unit> units;
  units.reserve(carried.size() + read.size());
  std::merge(carried.begin(), carried.end(), read.begin(), read.end(), std::back_inserter(units),
             [](const Unit& a, const Unit& b) { return a.lines.openLine < b.lines.openLine; });
  // A unit never sent that comes within reach is read: its node is the one on its first line.
  for (Unit& unit : units) {
    if (unit.block != nullptr || unit.item != nullptr) continue;
    if (lastSnapshots_.contains(unit.lines.id) || !inReach(unit)) continue;
    const std::size_t at = nodeIndexAt(children, unit.lines.openLine);
    ++nodesReadCount_;
    std::optional<Unit> found =
        at < children.size() ? unitOf<Unit>(children[at]) : std::optional<Unit>();
    if (!found || found->lines != unit.lines) return std::nullopt;
    unit = *found;
  }
  return units;
}

bool CodeBlockHighlightDispatcher::waitsForGrammar(const Unit& unit) {
  if (!grammars_) return false;
  const std::optional<kf::Text>* hint =
      unit.block != nullptr ? &unit.block->languageHint()
                            : (unit.item != nullptr ? &unit.item->ownLanguageHint() : nullptr);
  if (hint == nullptr || !*hint || grammars_->isBuilt(**hint)) return false;
  if (grammarsBuilding_.insert(**hint).second) {
    grammars_->build(**hint, [this, alive = std::weak_ptr<int>(alive_), hint = **hint] {
      if (alive.expired()) return;
      grammarsBuilding_.erase(hint);
      // The units that waited go out with the next dispatch, of the newest document or of the
      // one they waited in.
      if (pendingDoc_ == nullptr) scheduleDispatch(0);
    });
  }
  return true;
}

bool CodeBlockHighlightDispatcher::dispatchUnits(const document::DocumentNode& document,
                                                 const UnsettledLines* unsettled) {
  kf::assertMain();
  readAllNext_ = false;
  const auto inReach = [&](const Unit& unit) {
    const int64_t first = unit.lines.openLine + 1;
    const int64_t last = unit.lines.closeLine.value_or(unit.lines.openLine) + 1;
    return viewportFromLine_ && viewportToLine_
               ? first <= *viewportToLine_ && *viewportFromLine_ <= last
               : first <= initialReachLines;
  };
  // Within the viewport's own height above or below it; nothing before the page reports one.
  const auto isNear = [&](const Unit& unit) {
    if (!grammars_ || !viewportFromLine_ || !viewportToLine_) return false;
    const int64_t screen = *viewportToLine_ - *viewportFromLine_ + 1;
    const int64_t first = unit.lines.openLine + 1;
    const int64_t last = unit.lines.closeLine.value_or(unit.lines.openLine) + 1;
    return first <= *viewportToLine_ + screen && *viewportFromLine_ - screen <= last;
  };
  std::optional<std::vector<Unit>> carried;
  if (unsettled != nullptr) {
    // A unit near the viewport is read for its hint.
    carried = unitsAfter(document, *unsettled,
                         [&](const Unit& unit) { return inReach(unit) || isNear(unit); });
  }
  const std::vector<Unit> units = carried ? std::move(*carried) : unitsOf(document);
#ifndef NDEBUG
  if (carried) {
    const std::vector<Unit> fresh = everyUnitOf<Unit>(document);
    assert(std::equal(units.begin(), units.end(), fresh.begin(), fresh.end(),
                      [](const Unit& a, const Unit& b) { return a.lines == b.lines; }) &&
           "the units carried over and read again are the tree's");
  }
#endif
  units_.clear();
  units_.reserve(units.size());
  for (const Unit& unit : units) units_.push_back(unit.lines);
  if (units.empty() && lastSnapshots_.empty()) return false;

  std::map<document::NodeID, BlockSnapshot> snapshots;
  std::vector<CodeBlockDecorationOp> visible;
  std::vector<CodeBlockDecorationOp> offscreen;
  // A dispatch passed over by a direct one leaves nothing to wait for.
  waitingDoc_.reset();
  bool leftWaiting = false;
  for (const Unit& unit : units) {
    const document::NodeID id = unit.lines.id;
    const int64_t openLine = unit.lines.openLine;
    const std::optional<int64_t> closeLine = unit.lines.closeLine;
    const auto previous = lastSnapshots_.find(id);
    const int64_t first = openLine + 1;
    const int64_t last = closeLine.value_or(openLine) + 1;
    if (previous == lastSnapshots_.end() && !inReach(unit)) {
      // Never sent: nothing on the page to keep up to date until it comes within reach, and
      // its text is not read before. Near the viewport, its grammar is built meanwhile.
      if (isNear(unit)) (void)waitsForGrammar(unit);
      leftWaiting = true;
      continue;
    }
    BlockSnapshot snapshot;
    if (previous != lastSnapshots_.end() && unsettled != nullptr &&
        !unsettled->reaches(openLine, unit.lines.lastLine)) {
      snapshot = movedSnapshot(previous->second, openLine, closeLine);
      assert((unit.block == nullptr && unit.item == nullptr) ||
             snapshot == (unit.block ? snapshotOf(*unit.block) : snapshotOf(*unit.item)));
    } else {
      snapshot = unit.block ? snapshotOf(*unit.block) : snapshotOf(*unit.item);
      ++hashedUnitCount_;
    }
    const bool unchanged =
        previous != lastSnapshots_.end() && standsAsSent(previous->second, snapshot);
    if (!unchanged && waitsForGrammar(unit)) {
      // Kept as the page last had it: its marks stay until the grammar is built.
      if (previous != lastSnapshots_.end()) snapshots.insert(lastSnapshots_.extract(previous));
      readAllNext_ = true;
      leftWaiting = true;
      continue;
    }
    if (previous != lastSnapshots_.end()) {
      // The entry's room is taken over: a long note's dispatch allocates for the new units only.
      auto entry = lastSnapshots_.extract(previous);
      entry.mapped() = std::move(snapshot);
      auto placed = snapshots.insert(std::move(entry));
      if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
    } else {
      snapshots.insert_or_assign(id, std::move(snapshot));
    }
    if (unchanged) continue;
    assert((unit.block != nullptr || unit.item != nullptr) && "a unit sent has its node");

    CodeBlockDecorationOp op;
    if (unit.block) {
      const std::optional<kf::Text>& hint = unit.block->languageHint();
      std::vector<LineHighlights> lines;
      for (const auto& inner : unit.block->innerItems()) {
        const kf::Text& text = inner->contentRawText();
        if (text.empty()) continue;
        auto segments =
            highlighter_(text, hint ? std::optional<kf::TextView>(*hint) : std::nullopt);
        if (!segments.empty()) {
          lines.push_back(
              {.lineIndex0Based = inner->range().start.line, .segments = std::move(segments)});
        }
      }
      op = CodeBlockHighlightSerializer::serializeBlock(*unit.block, lines);
    } else {
      const kf::Text& hint = *unit.item->ownLanguageHint();
      const kf::Text& text = unit.item->contentRawText();
      std::vector<CodeHighlightSegment> segments;
      if (!text.empty()) segments = highlighter_(text, kf::TextView(hint));
      // The item's text starts after the prefix character, the hint and one space; columns
      // are UTF-16 units, so the hint counts in those too.
      const auto offset = static_cast<int64_t>(hint.size()) + 2;
      op = CodeBlockHighlightSerializer::serializeSingleLine(*unit.item, segments, offset);
    }
    const bool outside = viewportFromLine_ && viewportToLine_ &&
                         (*viewportToLine_ < first || last < *viewportFromLine_);
    (outside ? offscreen : visible).push_back(std::move(op));
  }
  for (const auto& [id, snapshot] : lastSnapshots_) {
    if (!snapshots.contains(id)) {
      visible.push_back(CodeBlockDecorationOp::clear(CodeBlockHighlightSerializer::blockId(id)));
    }
  }
  lastSnapshots_ = std::move(snapshots);
  if (!visible.empty()) {
    bridge_->setCodeBlockDecorations(visible);
    ++dispatchCount_;
  }
  if (!offscreen.empty()) {
    bridge_->setCodeBlockDecorations(offscreen);
    ++dispatchCount_;
  }
  return leftWaiting;
}

}  // namespace kestrow::editor
