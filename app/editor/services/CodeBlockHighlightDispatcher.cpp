#include "app/editor/services/CodeBlockHighlightDispatcher.h"

#include <algorithm>
#include <cassert>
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
  if (move != LineMove{}) ranges.emplace_back(move.from, newEnd);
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
  const bool followed = edited != nullptr && unsettled_ && document != nullptr &&
                        unsettled_->document.lock() == document && unsettled_->follow(*edited);
  if (followed) {
    unsettled_->revision = document->revision();
  } else {
    unsettled_.reset();
  }
  pendingDoc_ = std::move(document);
  scheduleDispatch();
}

void CodeBlockHighlightDispatcher::scheduleDispatch() {
  debounceTask_ =
      kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(quietPeriodSeconds), [this] {
        std::shared_ptr<const document::DocumentNode> document = std::move(pendingDoc_);
        pendingDoc_.reset();
        if (!document) document = waitingDoc_;
        if (document) dispatch(std::move(document));
      });
}

void CodeBlockHighlightDispatcher::dispatch(
    std::shared_ptr<const document::DocumentNode> document) {
  // What the deliveries told holds only for the tree as the last of them left it.
  const bool known = unsettled_ && unsettled_->document.lock() == document &&
                     unsettled_->revision == document->revision();
  const bool leftWaiting = dispatchUnits(*document, known ? &*unsettled_ : nullptr);
  unsettled_ = UnsettledLines{.document = document, .revision = document->revision()};
  // Kept only while it has units to send when the viewport moves.
  waitingDoc_ = leftWaiting ? std::move(document) : nullptr;
}

bool CodeBlockHighlightDispatcher::dispatch(const document::DocumentNode& document) {
  unsettled_.reset();
  return dispatchUnits(document, nullptr);
}

bool CodeBlockHighlightDispatcher::dispatchUnits(const document::DocumentNode& document,
                                                 const UnsettledLines* unsettled) {
  kf::assertMain();
  struct Unit {
    const BlockNode* block = nullptr;
    const ItemNode* item = nullptr;
  };
  std::vector<Unit> units;
  for (const document::Node& node : document.children()) {
    if (const BlockNode* block = node.block()) {
      if (block->type() == ItemType::code) units.push_back({.block = block});
    } else if (const ItemNode* item = node.item()) {
      // A code item without its own hint is never highlighted.
      if (item->type() == ItemType::code && item->ownLanguageHint())
        units.push_back({.item = item});
    }
  }
  if (units.empty() && lastSnapshots_.empty()) return false;

  std::map<document::NodeID, BlockSnapshot> snapshots;
  std::vector<CodeBlockDecorationOp> visible;
  std::vector<CodeBlockDecorationOp> offscreen;
  // A dispatch passed over by a direct one leaves nothing to wait for.
  waitingDoc_.reset();
  bool leftWaiting = false;
  for (const Unit& unit : units) {
    const document::NodeID id = unit.block ? unit.block->id() : unit.item->id();
    const int64_t openLine =
        unit.block ? unit.block->openDelimiter().line : unit.item->range().start.line;
    const std::optional<int64_t> closeLine = unit.block ? closeLineOf(*unit.block) : openLine;
    const auto previous = lastSnapshots_.find(id);
    const int64_t first = openLine + 1;
    const int64_t last = closeLine.value_or(openLine) + 1;
    const bool reached = viewportFromLine_ && viewportToLine_
                             ? first <= *viewportToLine_ && *viewportFromLine_ <= last
                             : first <= initialReachLines;
    if (previous == lastSnapshots_.end() && !reached) {
      // Never sent: nothing on the page to keep up to date until it comes within reach, and
      // its text is not read before.
      leftWaiting = true;
      continue;
    }
    BlockSnapshot snapshot;
    if (previous != lastSnapshots_.end() && unsettled != nullptr &&
        !unsettled->reaches(openLine, unit.block ? lastLineOf(*unit.block) : openLine)) {
      snapshot = movedSnapshot(previous->second, openLine, closeLine);
      assert(snapshot == (unit.block ? snapshotOf(*unit.block) : snapshotOf(*unit.item)));
    } else {
      snapshot = unit.block ? snapshotOf(*unit.block) : snapshotOf(*unit.item);
      ++hashedUnitCount_;
    }
    const bool unchanged =
        previous != lastSnapshots_.end() && standsAsSent(previous->second, snapshot);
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
