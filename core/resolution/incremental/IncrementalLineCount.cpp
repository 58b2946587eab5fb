#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <span>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/document/WindowedEditRecord.h"
#include "core/markup/BlockParser.h"
#include "core/resolution/display/EntryDisplayEnricher.h"
#include "core/resolution/display/FindDirectiveCollection.h"
#include "core/resolution/incremental/IncrementalPreparationInternal.h"
#include "core/resolution/incremental/LineShift.h"
#include "core/resolution/tree/DocumentResolutionRun.h"
#include "core/resolution/tree/ResolvePipeline.h"
#include "core/resolution/tree/SpineExtraction.h"
#include "core/resolution/tree/StructuralFlagsScan.h"

namespace kestrow::resolution::preparation {

namespace {

using markup::ItemType;

// The blocks that open above the lines a line-count change starts at and reach down to them:
// the change leaves their opening lines, which name the blocks and give them their groups, as
// they were.
struct BlocksOpenAbove {
  // The group of such a named block.
  std::optional<kf::Text> namedGroup;
  // The group of such an unnamed composite block (a quote, say): no directive names it and no
  // block candidate stands for it.
  std::optional<kf::Text> unnamedCompositeGroup;
};

// Whether an entry added or taken away by a line-count change can only be reached from the
// rules around it: running text, a task, a bullet, a numbered item, or a line of a composite block
// that is neither a directive, heading or rule line nor the block's first (it stands for the
// block), unless the block opens above the lines changed. Then the block keeps its name and group,
// which come from its opening line: an unnamed block's first line stands for nothing beyond itself,
// and a named block's candidate moves with the lines (see `shiftPoolStructures`) while the closure
// around the edit holds the directives naming the block, as for a named list's first line below.
// Directives, headings, rules and finds reach other lines or change what the note's directives
// read. A line of a named list that is neither its first nor its last (the delimiters make the
// list and name it) leaves the list's name and group as they were: a location clause naming the
// list is found by the closure around the edit, as for a line typed in the list, and the
// directives between the rules that name it are resolved again there. So does the list's first
// line when the list opens above the lines changed (`open.namedGroup`, its group): its name and
// group come from that opening line, which the edit leaves where it was. A comment line outside
// any block is no candidate for any directive and holds none: it reaches nothing but itself. A
// metadata line outside any block holds no directive either; one with words is a candidate, as
// a task is, filed in the pools with the lines, for the directives between the rules around it.
// Bullets and numbered items are candidates filed so too, and hold no directive: in a list of
// their kind, named or not, the rules for a task of a named list hold for them (their lists'
// block candidates move with the lines as a task list's does). Their numbering is no part of
// the resolution.
bool staysLocal(const DocumentEntry& entry, const DocumentEntry* before,
                const BlocksOpenAbove& open) {
  const bool inBlockOfBefore = before != nullptr && before->blockGroupId == entry.blockGroupId;
  const std::optional<kf::Text>& openListGroup = open.namedGroup;
  if (entry.compositeBlockInner) {
    // The kept structures file these kinds by line even inside a block.
    switch (entry.type) {
      case ItemType::completion:
      case ItemType::removal:
      case ItemType::move:
      case ItemType::writeTo:
      case ItemType::find:
      case ItemType::heading:
      case ItemType::horizontalRule:
        return false;
      default:
        break;
    }
    return inBlockOfBefore ||
           (entry.blockGroupId && (entry.blockGroupId == open.unnamedCompositeGroup ||
                                   entry.blockGroupId == open.namedGroup));
  }
  if (entry.type == ItemType::comment || entry.type == ItemType::metadata)
    return !entry.blockGroupId && !entry.blockName();
  if (entry.type != ItemType::plainText && entry.type != ItemType::task &&
      entry.type != ItemType::bullet && entry.type != ItemType::numbered) {
    return false;
  }
  const bool inOpenList = entry.blockGroupId && entry.blockGroupId == openListGroup;
  if (entry.blockName() &&
      !(entry.blockGroupId && (inBlockOfBefore || inOpenList) && !entry.content.empty())) {
    return false;
  }
  return !entry.completionTarget && !entry.destination() && !entry.scopeLocation() &&
         entry.directiveScope == markup::DirectiveScope::item;
}

// The block whose opening line lies above `line` and which reaches down to it in the tree.
BlocksOpenAbove blocksOpenAbove(const document::DocumentNode& document, int64_t line) {
  const std::vector<document::Node>& children = document.children();
  const auto below =
      std::partition_point(children.begin(), children.end(),
                           [&](const document::Node& node) { return node.startLine() < line; });
  if (below == children.begin()) return {};
  const document::BlockNode* block = std::prev(below)->block();
  if (block == nullptr || block->range().end.line < line) return {};
  if (block->name()) return {.namedGroup = block->groupId()};
  if (isCompositeBlockType(block->type())) return {.unnamedCompositeGroup = block->groupId()};
  return {};
}

// Whether `entry` is a task of a named block, which rules the convergence path out (see
// `structuralFlags`).
bool isNamedBlockTask(const DocumentEntry& entry) {
  return entry.type == ItemType::task && entry.blockName() &&
         !(entry.content.empty() && entry.compositeBlockInner);
}

template <typename Key, typename Value>
std::map<Key, Value> movedKeys(std::map<Key, Value>&& map, const LineCountEdit& edit) {
  std::map<Key, Value> moved;
  for (auto& [line, value] : map) {
    if (line >= edit.fromLine && line < edit.fromLine + edit.removedLines) continue;
    moved.emplace_hint(moved.end(), edit.moved(line), std::move(value));
  }
  return moved;
}

template <typename Value>
LineChunkedMap<Value> movedKeys(LineChunkedMap<Value>&& map, const LineCountEdit& edit) {
  map.moveLines(edit.fromLine, edit.fromLine + edit.removedLines, edit.delta());
  return std::move(map);
}

void moveLine(std::optional<int64_t>& line, const LineCountEdit& edit) {
  if (line) line = edit.moved(*line);
}

// The statuses of `seed` stamped on a line the edit moves, moved with it. With `stampLines` (the
// seed's) only the statuses stamped from the edit on are visited; else every status. Answers the
// items whose status moved, in ascending order, each once.
std::vector<document::NodeID> moveStatuses(DocumentResult& seed, const LineCountEdit& edit,
                                           const StampLines* stampLines) {
  const auto moved = [&](NodeStatus status) {
    moveLine(status.removedByLine, edit);
    moveLine(status.completedByLine, edit);
    return status;
  };
  std::vector<document::NodeID> restamped;
  const auto ascendingOnce = [&] {
    std::sort(restamped.begin(), restamped.end());
    restamped.erase(std::unique(restamped.begin(), restamped.end()), restamped.end());
  };
  if (stampLines == nullptr) {
    // A shard is tried on copies of its statuses first: an item may be listed twice.
    seed.statuses.rewriteEach([&](const document::NodeID& id, NodeStatus& status) {
      const NodeStatus after = moved(status);
      if (after != status) restamped.push_back(id);
      status = after;
      return true;
    });
    ascendingOnce();
    return restamped;
  }
  // An item stamped on two lines is listed twice: the items are gathered into a flat list and
  // made unique before any status moves, so that each moves once. One whose status stays
  // (stamped on a line taken out, or no line moved) leaves the list again.
  stampLines->forEachIn(edit.fromLine, std::numeric_limits<int64_t>::max(),
                        [&](int64_t, const document::NodeID& id) { restamped.push_back(id); });
  ascendingOnce();
  std::erase_if(restamped, [&](const document::NodeID& id) {
    return !seed.statuses.rewrite(id, [&](NodeStatus& status) { status = moved(status); });
  });
  return restamped;
}

// The prior result in the note's new lines: every line it names moved with the edit, the
// records of the items taken away dropped. Answers the items whose stamping line moved, in
// ascending order: the tree holds those lines too, so they are written again. `stampLines`, when
// given, are the seed's before the edit.
std::vector<document::NodeID> moveSeed(DocumentResult& seed, const LineCountEdit& edit,
                                       const DocumentIDSet& removed, const StampLines* stampLines) {
  for (const document::NodeID& id : removed) {
    seed.statuses.erase(id);
    seed.primaryRefs.erase(id);
    seed.destRefs.erase(id);
    seed.wordsToCache.erase(id);
    seed.directiveWordsToCache.erase(id);
    seed.sectionOverrides.erase(id);
    seed.writeToResolutions.erase(id);
  }
#ifndef NDEBUG
  DocumentResult walked{.statuses = seed.statuses};
  const std::vector<document::NodeID> everyRestamped = moveStatuses(walked, edit, nullptr);
  const DocumentResult::Statuses everyStatusMoved = std::move(walked.statuses);
#endif
  std::vector<document::NodeID> restamped = moveStatuses(seed, edit, stampLines);
#ifndef NDEBUG
  assert(seed.statuses == everyStatusMoved && restamped == everyRestamped &&
         "the statuses found through the stamp lines are those a walk over every status moves");
#endif
  seed.actionLineStates = movedKeys(std::move(seed.actionLineStates), edit);
  seed.completionResults = movedKeys(std::move(seed.completionResults), edit);
  seed.moveMatches.erase(seed.moveMatches.lower_bound(edit.fromLine),
                         seed.moveMatches.lower_bound(edit.fromLine + edit.removedLines));
  ResolutionCore::moveLineKeys(seed.moveMatches, edit.fromLine + edit.removedLines, edit.delta());
  for (auto& [line, match] : seed.moveMatches) {
    match.matchedLine = edit.moved(match.matchedLine);
    moveLine(match.destinationHeadingLine, edit);
  }
  std::set<int64_t> clauseLines;
  for (const int64_t line : seed.clauseAsPayloadLines) clauseLines.insert(edit.moved(line));
  seed.clauseAsPayloadLines = std::move(clauseLines);
  // Only the shards holding a line that moves are copied from the output sharing them.
  const auto moves = [&](const std::optional<int64_t>& line) {
    return line && edit.moved(*line) != *line;
  };
  seed.sectionOverrides.rewriteWhere(
      [&](const document::NodeID&, const SectionOverride& override) {
        return moves(override.line);
      },
      [&](SectionOverride& override) { moveLine(override.line, edit); });
  seed.writeToResolutions.rewriteWhere(
      [&](const document::NodeID&, const WriteToResolution& writeTo) {
        return moves(writeTo.destinationHeadingLine);
      },
      [&](WriteToResolution& writeTo) { moveLine(writeTo.destinationHeadingLine, edit); });
  for (ResolverEditEvent& event : seed.editEvents) {
    event.triggerLine = edit.moved(event.triggerLine);
    event.primaryLine = edit.moved(event.primaryLine);
  }
  if (seed.convergenceAffectedLines) {
    std::set<int64_t> lines;
    for (const int64_t line : *seed.convergenceAffectedLines) lines.insert(edit.moved(line));
    seed.convergenceAffectedLines = std::move(lines);
  }
  return restamped;
}

// Whether `now`, made afresh from the tree on the line of `before`, is the same entry: the same
// item with the same text, kind, reach and block (the words cached on `before` aside).
bool keepsEntry(const DocumentEntry& before, const DocumentEntry& now) {
  return before.id == now.id && before.line == now.line && before.type == now.type &&
         before.content == now.content && before.completionTarget == now.completionTarget &&
         before.directiveScope == now.directiveScope && before.destination() == now.destination() &&
         before.blockName() == now.blockName() && before.blockGroupId == now.blockGroupId &&
         before.compositeBlockInner == now.compositeBlockInner &&
         before.scopeLocation() == now.scopeLocation();
}

// A line of a closure (a rule, or the note's start or end as the closure marks them) moved with
// the lines.
int64_t movedClosureLine(int64_t line, const ResolutionCore::LineShift& shift) {
  return line == noCeiling ? line : shift.line(line);
}

// The outline of the entries after a line-count change: `prior` with its lines and positions
// moved, the named lines and headings taken out dropped and those put in (`entries` from the
// first replaced position, `insertedCount` of them) added, or outlined afresh from `entries`
// without a prior. The lines taken out and put in hold no rule, location clause or heading
// removal (see `staysLocal`), and a heading only where they change a section's heading (see
// `retitlesSection`), which keeps no closure.
//
// Its closures, with `keepClosures`, are the prior ones with their lines moved. A closure reads
// the outline, and of the other entries only whether a region between rules holds one outside
// a named block. The caller vouches that every region a changed line falls in keeps what the
// closure reads of it: either every changed line is in the named list opening above the edit,
// which holds lines of the region before and after, or the entry just above the edit stands in
// each of them (no rule lies between) and either it is outside any named block while no changed
// line is in one, or every changed line is in its named block (the region keeps its names and
// groups); and that the named blocks below were only renamed with their opening lines. A
// closure kept for a former line's block group names a group by its old opening line: it is
// dropped, unless the group is `openGroup`, that of the block opening above the edit, whose
// opening line stays where it was. Without `keepClosures` the outline starts without closures.
std::shared_ptr<const SegmentOutline> shiftedOutline(std::shared_ptr<const SegmentOutline> prior,
                                                     const ResolutionCore::LineShift& shift,
                                                     int64_t insertedCount, bool keepClosures,
                                                     const std::optional<kf::Text>& openGroup,
                                                     const std::vector<DocumentEntry>& entries) {
  if (prior == nullptr) return std::make_shared<SegmentOutline>(keptOutlineOf(entries));
  // An outline nothing else holds is moved where it lies; one still shared (a state that was
  // not handed over) is copied first. Every outline is made unconst (`std::make_shared` of a
  // `SegmentOutline`), so the one held alone may be written.
  std::shared_ptr<SegmentOutline> outline =
      prior.use_count() == 1 ? std::const_pointer_cast<SegmentOutline>(std::move(prior))
                             : std::make_shared<SegmentOutline>(*prior);
  if (keepClosures && outline->closureMapping) {
    std::erase_if(outline->closures, [&](const SegmentClosure& closure) {
      return closure.blockGroupBefore.has_value() && closure.blockGroupBefore != openGroup;
    });
    for (SegmentClosure& closure : outline->closures) {
      closure.ruleBelow = movedClosureLine(closure.ruleBelow, shift);
      closure.ruleAbove = movedClosureLine(closure.ruleAbove, shift);
      if (closure.segment) {
        closure.segment->lowerBarrier = movedClosureLine(closure.segment->lowerBarrier, shift);
        closure.segment->upperRule = movedClosureLine(closure.segment->upperRule, shift);
      }
    }
  } else {
    outline->closureMapping.reset();
    outline->closures.clear();
  }
  // The outline's lists are in line order (and so in position order): the part above the edit
  // stays as it is, and only the part below is walked.
  const auto moveLines = [&](std::vector<int64_t>& lines) {
    const auto moved = std::partition_point(
        lines.begin(), lines.end(), [&](int64_t line) { return line < shift.firstMovedLine; });
    for (auto line = moved; line != lines.end(); ++line) *line += shift.lineDelta;
  };
  const auto moveOutlineLines = [&](std::vector<OutlineLine>& lines) {
    const auto before = [](std::size_t position) {
      return [position](const OutlineLine& at) { return at.position < position; };
    };
    const auto out = std::partition_point(lines.begin(), lines.end(),
                                          before(static_cast<std::size_t>(shift.firstReplaced)));
    const auto kept =
        std::partition_point(out, lines.end(), before(static_cast<std::size_t>(shift.firstKept)));
    for (auto at = lines.erase(out, kept); at != lines.end(); ++at) {
      at->line += shift.lineDelta;
      at->position =
          static_cast<std::size_t>(static_cast<int64_t>(at->position) + shift.positionDelta);
    }
  };
  moveLines(outline->rules);
  moveLines(outline->headingRemovals);
  moveOutlineLines(outline->scoped);
  moveOutlineLines(outline->headings);
  moveOutlineLines(outline->named);
  // The named lines and headings put in, each in its place among the others.
  const auto putIn = [&](std::vector<OutlineLine>& lines, auto holds) {
    std::vector<OutlineLine> in;
    for (int64_t i = 0; i < insertedCount; ++i) {
      const auto position = static_cast<std::size_t>(shift.firstReplaced + i);
      if (holds(entries[position])) {
        in.push_back({.line = entries[position].line, .position = position});
      }
    }
    if (in.empty()) return;
    const auto at = std::partition_point(lines.begin(), lines.end(), [&](const OutlineLine& o) {
      return o.position < static_cast<std::size_t>(shift.firstReplaced);
    });
    lines.insert(at, in.begin(), in.end());
  };
  putIn(outline->named, [](const DocumentEntry& entry) { return entry.blockName().has_value(); });
  putIn(outline->headings,
        [](const DocumentEntry& entry) { return entry.type == ItemType::heading; });
  return outline;
}

// The find lines of `flags` moved with the edit: payload readings and the replacing program
// name their lines. No find line is taken out or put in (see `staysLocal`).
void shiftFindLines(StructuralFlags& flags, const LineCountEdit& edit) {
  for (markup::FindDirective& reading : flags.payloadReadings) {
    reading.lineNumber = edit.moved(reading.lineNumber);
  }
  if (flags.replacementFindProgram) {
    flags.replacementFindProgram->moveLines(edit.fromLine + edit.removedLines, edit.delta());
  }
}

// The tree below an edit is read node by node, each node its own allocation whose identity and
// line lie on different cache lines: asking for a node's lines this many nodes ahead lets their
// loads overlap instead of each waiting on memory in turn.
constexpr std::ptrdiff_t readAhead = 8;

void prefetchItem(const document::ItemNode& item) {
  __builtin_prefetch(&item);
  item.prefetchLineFields();
}

void prefetchNode(const document::Node& node) {
  if (const document::ItemNode* item = node.item()) {
    prefetchItem(*item);
    return;
  }
  const document::BlockNode* block = node.block();
  __builtin_prefetch(block);
  block->prefetchLineFields();
}

// The first top-level node from which on the tree vouches that its nodes are those the prior
// entries were made of, moved with `edit`: the tree's record of its last windowed edit, made
// from the state the prior was taken at and moving the lines as `edit` does, names it. The
// children's count where it vouches for none.
std::size_t trustedTail(const document::DocumentNode& document,
                        const IncrementalResolveState& state, const LineCountEdit& edit,
                        int64_t firstMoved) {
  const std::vector<document::Node>& children = document.children();
  const document::WindowedEditRecord* record = document.lastWindowedEdit();
  if (record == nullptr || state.treeRevision != record->revisionBefore ||
      record->lineShift != edit.delta() || record->firstChildBelow > children.size()) {
    return children.size();
  }
  // Below the lines the edit put in, as the nodes it moved start.
  if (record->firstChildBelow < children.size() &&
      children[record->firstChildBelow].startLine() < firstMoved) {
    return children.size();
  }
  return record->firstChildBelow;
}

// A stretch of kept entries that share a block (or are all top-level): `count` entries in a
// row, each an item of `block`, or of no block when null. The tree vouches for the entries of a
// `vouched` run; the others were read from it item by item, and their groups are compared with
// their blocks'.
struct KeptRun {
  std::size_t count = 0;
  const document::BlockNode* block = nullptr;
  bool vouched = true;
};

// How many top-level nodes ahead the walk over the tail asks for a block's inner list.
constexpr std::ptrdiff_t blockReadAhead = 64;

// The entries the nodes in [from, to) make, as vouched runs appended to `runs`: a top-level item
// makes one entry, a block one per inner item. Only the blocks are read. The top-level items in
// a row are counted here and make their run once a block or the end closes it: counted in the
// list's last run, each item would wait on the store of the one before it. Flattened, so that a
// block's run is stored into the list where it is made: handed to an append made elsewhere, it
// would be stored field by field and read back whole, and wait on those stores.
[[gnu::flatten]] void appendKeptRuns(std::vector<document::Node>::const_iterator from,
                                     std::vector<document::Node>::const_iterator to,
                                     std::vector<KeptRun>& runs) {
  std::size_t topLevelItems = 0;
  const auto closeTopLevelRun = [&] {
    if (topLevelItems != 0) runs.push_back({.count = topLevelItems});
    topLevelItems = 0;
  };
  for (auto child = from; child != to; ++child) {
    // A block's inner list is read for its length: asked for many nodes ahead (most are items,
    // passed over in a few instructions), so that the loads of the blocks below overlap instead
    // of each waiting on memory in turn. An item ahead asks for the node at hand, already read:
    // one address or the other is chosen without a test of its own, where items and blocks
    // follow no pattern and each test ahead is mispredicted at many blocks.
    if (to - child > blockReadAhead) {
      const document::BlockNode* ahead = child[blockReadAhead].block();
      __builtin_prefetch(ahead != nullptr ? static_cast<const void*>(&ahead->innerItems())
                                          : static_cast<const void*>(&*child));
    }
    const document::BlockNode* block = child->block();
    if (block == nullptr) {
      ++topLevelItems;
      continue;
    }
    // A block without items makes no entry: the items around it make one run.
    if (block->innerItems().empty()) continue;
    closeTopLevelRun();
    runs.push_back({.count = block->innerItems().size(), .block = block});
  }
  closeTopLevelRun();
}

// The block groups of the entries below an edit, set as each entry reaches its new place. A
// group names its block's opening line: the lines of a block whose opening line moved take the
// block's new group. Tells whether every named block below kept its lines and only took the
// group of its moved opening line: then the named lines fall into the same groups as before.
class MovedGroups {
 public:
  MovedGroups(int64_t firstMoved, int64_t lineDelta, bool namedGroupsMoved)
      : firstMoved_(firstMoved), lineDelta_(lineDelta), namedGroupsMoved_(namedGroupsMoved) {}

  // A line read from the tree, in `block` (null at top level). A group is written only where it
  // changed: most blocks below kept their opening line's number when the edit was inside a
  // block, and copying every group would cost as much. The lines of a block hold one group: a
  // line holding the last line's former group takes its new one without comparing texts again,
  // and shares its text, so that a block's group is made once, and after one move its lines
  // share the same text and are told apart from a pointer.
  void checkedLine(DocumentEntry& entry, const document::BlockNode* block) {
    if (!entry.blockGroupId) return;
    if (block != nullptr && block == groupBlock_ &&
        (entry.blockGroupId.sharesWith(groupBefore_) || entry.blockGroupId == groupBefore_)) {
      if (!groupAfter_.sharesWith(groupBefore_)) checkNamedGroup(entry, block);
      entry.blockGroupId = groupAfter_;
      return;
    }
    groupBlock_ = block;
    groupBefore_ = entry.blockGroupId;
    groupAfter_ = entry.blockGroupId;
    if (block == nullptr) {
      namedGroupsMoved_ = namedGroupsMoved_ && !entry.blockName();
      entry.blockGroupId.reset();
    } else if (*entry.blockGroupId != block->groupId()) {
      checkNamedGroup(entry, block);
      entry.blockGroupId = block->groupId();
      groupAfter_ = entry.blockGroupId;
    }
  }

  // A line the tree vouches for: every line moved by the same count, and a block's group is the
  // block's new one wherever the lines moved at all. A block's lines take it together, in
  // `vouchedRun`, once each was checked against the group it held.
  [[gnu::always_inline]] void vouchedLine(DocumentEntry& entry, const document::BlockNode* block) {
    if (!entry.blockGroupId || lineDelta_ == 0) return;
    if (block == nullptr) {
      namedGroupsMoved_ = namedGroupsMoved_ && !entry.blockName();
      entry.blockGroupId.reset();
      return;
    }
    checkNamedGroup(entry, block);
  }

  // The vouched lines of `block` in their new places, each checked with `vouchedLine`. Lines
  // that alone hold the block's former group text take the new one in its room, unallocated.
  void vouchedRun(std::span<DocumentEntry> run, const document::BlockNode* block) const {
    if (block == nullptr || lineDelta_ == 0) return;
    kf::BoxedOptional<kf::Text>::assignToEach(
        run,
        [](DocumentEntry& entry) { return entry.blockGroupId ? &entry.blockGroupId : nullptr; },
        block->groupId());
  }

  [[nodiscard]] bool namedGroupsMoved() const { return namedGroupsMoved_; }

 private:
  // For a named line whose group changes, once per block: its block's opening line must have
  // moved with the edit and the line must have held the group that opening line had before.
  // Asked of every line with a group: the lines after a block's first, and those without rare
  // fields (so without a name), return at once.
  [[gnu::always_inline]] void checkNamedGroup(const DocumentEntry& entry,
                                              const document::BlockNode* block) {
    if (!namedGroupsMoved_ || block == checkedBlock_ || entry.rare.isEmpty()) return;
    checkBlockNamedGroup(entry, block);
  }
  [[gnu::noinline]] void checkBlockNamedGroup(const DocumentEntry& entry,
                                              const document::BlockNode* block) {
    if (!entry.blockName()) return;
    checkedBlock_ = block;
    const int64_t opening = block->range().start.line;
    namedGroupsMoved_ =
        opening >= firstMoved_ && markup::BlockParser::isBlockGroupId(
                                      *entry.blockGroupId, opening - lineDelta_, block->type());
  }

  int64_t firstMoved_ = 0;
  int64_t lineDelta_ = 0;
  bool namedGroupsMoved_ = true;
  // A block's lines follow one another: each block is checked once.
  const document::BlockNode* checkedBlock_ = nullptr;
  // The block of the last line read from the tree, and the group its lines held before and hold
  // now.
  const document::BlockNode* groupBlock_ = nullptr;
  kf::BoxedOptional<kf::Text> groupBefore_;
  kf::BoxedOptional<kf::Text> groupAfter_;
};

// Where a line-count edit puts the prior entries: those before `firstReplaced` stay, those from
// `firstReplaced` to `firstKept` give way to `inserted`, and the ones below (laid out as `runs`)
// move by the change in count, each on its line moved by `lineDelta` and in its new group.
struct EntrySplice {
  std::size_t firstReplaced = 0;
  std::size_t firstKept = 0;
  const std::vector<DocumentEntry>& inserted;
  std::span<const KeptRun> runs;
  int64_t lineDelta = 0;

  [[nodiscard]] std::ptrdiff_t positionDelta() const {
    return static_cast<std::ptrdiff_t>(inserted.size()) -
           static_cast<std::ptrdiff_t>(firstKept - firstReplaced);
  }
};

// An entry in its new place: its line and group moved. Most lines hold no group: they are told
// apart here, where the pass is. Kept in the pass's own loops: a call per entry costs as much as
// the settling.
[[gnu::always_inline]] inline void settleEntry(DocumentEntry& entry, const KeptRun& run,
                                               int64_t lineDelta, MovedGroups& groups) {
  entry.line = entryLine(entry.line + lineDelta);
  if (!entry.blockGroupId) return;
  if (run.vouched) {
    groups.vouchedLine(entry, run.block);
  } else {
    groups.checkedLine(entry, run.block);
  }
}

// What a pass over the runs reads of a block run, asked for ahead of the pass so that the loads
// of the runs ahead overlap instead of each waiting on memory in turn: the block's fields its
// group is spelled from (on several cache lines of the node) and the run's first entry. Only
// addresses at hand are asked for: following the node or the entry to the boxes and texts they
// point to would wait on the very loads asked for, and costs a pass below a paste more than it
// spares. The entries ahead are still in their former places, from `firstKept` on.
class RunLookahead {
 public:
  // `step` is the pass's direction over `runs`: 1 from the first, -1 from the last.
  RunLookahead(std::span<const DocumentEntry> entries, std::size_t firstKept,
               std::span<const KeptRun> runs, std::ptrdiff_t step)
      : entries_(entries),
        runs_(runs),
        step_(step),
        starts_(std::make_unique_for_overwrite<std::size_t[]>(runs.size())) {
    std::size_t start = firstKept;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      starts_[r] = start;
      start += runs[r].count;
    }
  }

  // Asks for what the pass reads of the runs ahead of run `r`.
  void ahead(std::size_t r) const {
    if (const KeptRun* run = at(r, farAhead)) {
      const document::BlockNode& block = *run->block;
      __builtin_prefetch(&block);
      __builtin_prefetch(&block.innerItems());
      block.prefetchLineFields();
      __builtin_prefetch(&firstEntry(r, farAhead));
    }
  }

 private:
  static constexpr std::ptrdiff_t farAhead = 2 * readAhead;

  [[nodiscard]] std::ptrdiff_t index(std::size_t r, std::ptrdiff_t distance) const {
    return static_cast<std::ptrdiff_t>(r) + step_ * distance;
  }
  [[nodiscard]] const DocumentEntry& firstEntry(std::size_t r, std::ptrdiff_t distance) const {
    return entries_[starts_[static_cast<std::size_t>(index(r, distance))]];
  }
  // The block run `distance` runs ahead of `r`; none past the end or at top level.
  [[nodiscard]] const KeptRun* at(std::size_t r, std::ptrdiff_t distance) const {
    const std::ptrdiff_t i = index(r, distance);
    if (i < 0 || i >= static_cast<std::ptrdiff_t>(runs_.size())) return nullptr;
    const KeptRun& run = runs_[static_cast<std::size_t>(i)];
    if (run.block == nullptr || run.count == 0) return nullptr;
    return &run;
  }

  std::span<const DocumentEntry> entries_;
  std::span<const KeptRun> runs_;
  std::ptrdiff_t step_ = 1;
  // Where each run's entries start before the pass moves them (each written before it is read).
  std::unique_ptr<std::size_t[]> starts_;
};

// Entries are moved to open slots by their bytes (`relocatedEntry`); the new entries put in after
// are copied, so that copy may not throw either: no slot is left open by a failure.
static_assert(std::is_nothrow_copy_constructible_v<DocumentEntry>);

// Moves the entry `from` into the open slot `to` by its bytes, and leaves `from` open: nothing
// ends it, and it is written again before the list is read. An entry's fields are values and
// single pointers to shared storage (texts, boxes, word lists), none into the entry itself, so
// its bytes stand for it wherever they lie. A move would also write each shared field of the
// slot it leaves null: for every entry below a paste, a second store of its cache line.
[[gnu::always_inline]] inline DocumentEntry& relocatedEntry(DocumentEntry& from,
                                                            DocumentEntry* to) {
  std::memcpy(static_cast<void*>(to), static_cast<const void*>(&from), sizeof(DocumentEntry));
  return *std::launder(to);
}

// The `count` entries from `first` (within `entries`) moved by `shift` slots, none when 0, and
// each settled in its new place. The slots they move into are open, or become open as the
// entries there move on: moved towards the end they are walked from the last, so that no entry
// is moved over one not yet moved, and the slots they leave are open afterwards. The run and the
// counts are taken by value: the stores to the entries' lines cannot then change them, and the
// loop keeps them in registers.
void moveRun(std::span<DocumentEntry> entries, DocumentEntry* first, std::size_t count,
             std::ptrdiff_t shift, KeptRun run, int64_t lineDelta, MovedGroups& groups) {
  DocumentEntry* const begin = entries.data();
  DocumentEntry* const end = begin + entries.size();
  if (shift > 0) {
    for (DocumentEntry* at = first + count; at-- != first;) {
      if (at - begin >= readAhead) __builtin_prefetch(at - readAhead);
      settleEntry(relocatedEntry(*at, at + shift), run, lineDelta, groups);
    }
    return;
  }
  if (shift == 0) {
    for (DocumentEntry* at = first; at != first + count; ++at) {
      if (end - at > readAhead) __builtin_prefetch(at + readAhead);
      settleEntry(*at, run, lineDelta, groups);
    }
    return;
  }
  for (DocumentEntry* at = first; at != first + count; ++at) {
    if (end - at > readAhead) __builtin_prefetch(at + readAhead);
    settleEntry(relocatedEntry(*at, at + shift), run, lineDelta, groups);
  }
}

// The splice done in the list it was handed: each entry below moves straight to its new place
// and is settled there, in one pass. Where the list grows the pass runs from the end. The list
// must have room for the entries put in. The slots the entries below move into are opened first
// (the slots the list grows by, or the replaced entries no new one takes the place of); the
// slots they leave are filled again afterwards (with the new entries, or with empty entries the
// list then drops).
void spliceInPlace(std::vector<DocumentEntry>& entries, const EntrySplice& splice,
                   MovedGroups& groups) {
  const std::ptrdiff_t shift = splice.positionDelta();
  const std::size_t size = entries.size();
  const int64_t lineDelta = splice.lineDelta;
  const auto at = [&](std::size_t position) {
    return entries.begin() + static_cast<std::ptrdiff_t>(position);
  };
  const auto settle = [&](std::size_t start, const KeptRun& run) {
    moveRun(entries, entries.data() + start, run.count, shift, run, lineDelta, groups);
    groups.vouchedRun(
        std::span(entries).subspan(
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) + shift), run.count),
        run.vouched ? run.block : nullptr);
  };
  const auto inserted = [&](std::size_t from) {
    return splice.inserted.begin() + static_cast<std::ptrdiff_t>(from);
  };
  if (shift > 0) {
    assert(entries.capacity() >= size + static_cast<std::size_t>(shift));
    entries.resize(size + static_cast<std::size_t>(shift));
    std::destroy(at(size), entries.end());
    const RunLookahead lookahead(entries, splice.firstKept, splice.runs, -1);
    std::size_t end = size;
    for (std::size_t r = splice.runs.size(); r-- > 0;) {
      lookahead.ahead(r);
      end -= splice.runs[r].count;
      settle(end, splice.runs[r]);
    }
    // The replaced entries take the first new ones; the slots the entries below left, the rest.
    const std::size_t replaced = splice.firstKept - splice.firstReplaced;
    std::copy(inserted(0), inserted(replaced), at(splice.firstReplaced));
    std::uninitialized_copy(inserted(replaced), splice.inserted.end(), at(splice.firstKept));
    return;
  }
  if (shift < 0) {
    std::destroy(at(splice.firstReplaced + splice.inserted.size()), at(splice.firstKept));
  }
  const RunLookahead lookahead(entries, splice.firstKept, splice.runs, 1);
  std::size_t start = splice.firstKept;
  for (std::size_t r = 0; r < splice.runs.size(); ++r) {
    const KeptRun& run = splice.runs[r];
    // Where neither lines nor positions move, a vouched run keeps its lines and groups.
    if (shift != 0 || lineDelta != 0 || !run.vouched) {
      lookahead.ahead(r);
      settle(start, run);
    }
    start += run.count;
  }
  if (shift < 0) {
    std::uninitialized_value_construct(entries.end() + shift, entries.end());
    entries.erase(entries.end() + shift, entries.end());
  }
  std::copy(splice.inserted.begin(), splice.inserted.end(), at(splice.firstReplaced));
}

// The splice made in a new list of `capacity`, from `source` (moved from when it is handed as
// an rvalue, else copied): the entries above, those put in, then each entry below settled as it
// is added.
template <class Source>
std::vector<DocumentEntry> splicedCopy(Source&& source, std::size_t capacity,
                                       const EntrySplice& splice, MovedGroups& groups) {
  constexpr bool moves = !std::is_const_v<std::remove_reference_t<Source>>;
  const auto from = [&](std::size_t at) {
    if constexpr (moves) {
      return std::make_move_iterator(source.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      return source.begin() + static_cast<std::ptrdiff_t>(at);
    }
  };
  std::vector<DocumentEntry> entries;
  entries.reserve(capacity);
  entries.insert(entries.end(), from(0), from(splice.firstReplaced));
  entries.insert(entries.end(), splice.inserted.begin(), splice.inserted.end());
  const RunLookahead lookahead(source, splice.firstKept, splice.runs, 1);
  std::size_t at = splice.firstKept;
  for (std::size_t r = 0; r < splice.runs.size(); ++r) {
    lookahead.ahead(r);
    const KeptRun& run = splice.runs[r];
    const std::size_t start = entries.size();
    for (const std::size_t end = at + run.count; at < end; ++at) {
      if (at + readAhead < source.size()) __builtin_prefetch(&source[at + readAhead]);
      settleEntry(entries.emplace_back(*from(at)), run, splice.lineDelta, groups);
    }
    groups.vouchedRun(std::span(entries).subspan(start, run.count),
                      run.vouched ? run.block : nullptr);
  }
  return entries;
}

// The entries after the edit. A handed-over list is spliced where it lies when it has room;
// otherwise the entries move once into a list with an eighth more room (at least the entries
// put in): the note keeps this list between edits, and room for as many entries again would
// stay unused through most of its life, where an eighth still spares a move for thousands of
// lines put in. Prior entries that are not handed over are copied, with room for the ones the
// edit puts in.
std::vector<DocumentEntry> splicedEntries(std::vector<DocumentEntry>* handedOver,
                                          const std::vector<DocumentEntry>& priorEntries,
                                          const EntrySplice& splice, MovedGroups& groups) {
  const std::size_t size = priorEntries.size();
  const std::ptrdiff_t shift = splice.positionDelta();
  if (handedOver == nullptr) {
    return splicedCopy(priorEntries, size + splice.inserted.size(), splice, groups);
  }
  if (shift <= 0 || handedOver->capacity() >= size + static_cast<std::size_t>(shift)) {
    std::vector<DocumentEntry> entries = std::move(*handedOver);
    spliceInPlace(entries, splice, groups);
    return entries;
  }
  const std::size_t grown = size + std::max(size / 8, static_cast<std::size_t>(shift));
  return splicedCopy(std::move(*handedOver), grown, splice, groups);
}

#ifndef NDEBUG
// Whether the items of the nodes in [from, to) are the entries from `position` on, each on its
// entry's line moved by `delta`.
bool tailMovedFaithfully(std::vector<document::Node>::const_iterator from,
                         std::vector<document::Node>::const_iterator to,
                         const std::vector<DocumentEntry>& entries, std::size_t position,
                         int64_t delta) {
  const auto matches = [&](const document::ItemNode& item) {
    if (position >= entries.size()) return false;
    const DocumentEntry& entry = entries[position++];
    return entry.id == item.id() && entry.line + delta == item.range().start.line;
  };
  for (auto child = from; child != to; ++child) {
    if (const document::ItemNode* item = child->item()) {
      if (!matches(*item)) return false;
      continue;
    }
    for (const auto& inner : child->block()->innerItems()) {
      if (!matches(*inner)) return false;
    }
  }
  return position == entries.size();
}
#endif

// Whether `entry` starts a section of its own (the entries below it, down to the next such one,
// take its words as their section's heading, or none after a rule).
bool marksSection(const DocumentEntry& entry) {
  return !entry.compositeBlockInner &&
         (entry.type == ItemType::heading || entry.type == ItemType::horizontalRule);
}

// Whether an entry taken out or put in that does not stay local (see `staysLocal`) still leaves
// the note's find lines and directives as they were: a heading outside a composite block. Its
// words name its section, which the clauses that name sections read wherever they stand (the
// closure of `headingWordsSegment` takes them in), and which the display of the section's
// entries reads.
bool retitlesSection(const DocumentEntry& entry) {
  return entry.type == ItemType::heading && !entry.compositeBlockInner;
}

// The entries from `first` on, down to the next section mark, take the display the note's find
// lines give them under the section heading the tree gives them now, where a find line reads
// sections at all: the entries below lines that changed a section's heading. Answers the
// positions whose display changed. The tree must hold each entry's item on its line.
std::vector<std::size_t> redisplaySection(const document::DocumentNode& document,
                                          const ResolveSettings& settings,
                                          const StructuralFlags& flags,
                                          std::vector<DocumentEntry>& entries, std::size_t first) {
  std::vector<std::size_t> changed;
  if (!flags.replacementFindProgram) return changed;
  const ResolutionEntryDisplayEnricher::Program& program = *flags.replacementFindProgram;
  // Only a heading clause reads an entry's section.
  if (!ResolutionEntryDisplayEnricher::anyLocationHeading(program.directives)) return changed;
  for (std::size_t position = first; position < entries.size() && !marksSection(entries[position]);
       ++position) {
    DocumentEntry& entry = entries[position];
    const std::optional<EditedItem> item = editedItem(document, entry.line);
    assert(item && item->entry.id == entry.id && "a kept entry has its item");
    kf::BoxedOptional<kf::Text> before = entry.displayContent();
    entry.setDisplayContent({});
    ResolutionEntryDisplayEnricher::enrichEntryWithMemo(
        entry, program, item ? item->sectionHeading : std::nullopt, settings.prefixMapping,
        settings.inlineFormattingDisabled);
    if (entry.displayContent() != before) changed.push_back(position);
  }
  return changed;
}

// Whether the prior entry at `position`, an inner line of a composite block, was its block's first
// line (no line of its block above it) and still is: its block in the tree opens with it, on an
// opening line at or below `firstMoved`, which the edit only moved.
bool staysFirstOfBlock(const std::vector<DocumentEntry>& priorEntries, std::size_t position,
                       const document::BlockNode* block, int64_t firstMoved) {
  const DocumentEntry& entry = priorEntries[position];
  const bool wasFirst =
      position == 0 || priorEntries[position - 1].blockGroupId != entry.blockGroupId;
  return wasFirst && block != nullptr && block->range().start.line >= firstMoved &&
         !block->innerItems().empty() && block->innerItems().front()->id() == entry.id;
}

#ifndef NDEBUG
// Whether `entries` are those of the spine read from the tree, each on its line, showing the
// words a find line gives it there. The other fields are the prior entries' as every
// incremental route keeps them (the tree may hold words or texts the resolve does not read,
// made since).
bool sameSpineEntries(const std::vector<DocumentEntry>& entries,
                      const std::vector<DocumentEntry>& fresh) {
  const auto shown = [](const DocumentEntry& entry) -> std::optional<kf::TextView> {
    const auto& display = entry.displayContent();
    if (!display || *display == entry.content.text()) return std::nullopt;
    return kf::TextView(*display);
  };
  const auto same = [&](const DocumentEntry& a, const DocumentEntry& b) {
    return a.id == b.id && a.line == b.line && a.type == b.type && shown(a) == shown(b);
  };
  return std::ranges::equal(entries, fresh, same);
}
#endif

}  // namespace

std::optional<OffMainResolveInput> lineCountInput(const document::DocumentNode& document,
                                                  const ResolveSettings& settings,
                                                  const IncrementalPrior& prior,
                                                  const ResolvePhaseTimer& timer) {
  const IncrementalResolveState& state = *prior.state;
  LineCountEdit edit = *prior.lineEdit;
  if (!state.structuralFlags || edit.removedLines < 0 || edit.insertedLines < 0) {
    return std::nullopt;
  }
  const StructuralFlags& priorFlags = *state.structuralFlags;
  if (priorFlags.hasRuleRemoval) return std::nullopt;
  ResolvePhaseClock clock(timer);
  const std::vector<DocumentEntry>& priorEntries = state.entries;
  // Return at the end of a line, or a paste below it, hands the line itself over as replaced
  // while it stays as it was: then the edit starts below it. That keeps a block's first line,
  // which stands for the block, out of the lines taken away and put in.
  // The tree made the line again all the same: its item is written again.
  std::optional<document::NodeID> keptLineID;
  if (edit.removedLines > 0 && edit.insertedLines > 0) {
    const auto position = entryIndex(edit.fromLine, priorEntries);
    if (position) {
      const std::optional<EditedItem> now = editedItem(document, edit.fromLine);
      if (now && keepsEntry(priorEntries[*position], now->entry)) {
        keptLineID = now->entry.id;
        edit = {.fromLine = edit.fromLine + 1,
                .removedLines = edit.removedLines - 1,
                .insertedLines = edit.insertedLines - 1};
      }
    }
  }
  const auto byLine = [](const DocumentEntry& entry, int64_t line) { return entry.line < line; };
  const auto firstReplaced = static_cast<std::size_t>(
      std::lower_bound(priorEntries.begin(), priorEntries.end(), edit.fromLine, byLine) -
      priorEntries.begin());
  const auto firstKept = static_cast<std::size_t>(
      std::lower_bound(priorEntries.begin() + static_cast<std::ptrdiff_t>(firstReplaced),
                       priorEntries.end(), edit.fromLine + edit.removedLines, byLine) -
      priorEntries.begin());
  const DocumentEntry* above = firstReplaced > 0 ? &priorEntries[firstReplaced - 1] : nullptr;
  // The entry just above the edit stands in every region between rules that a changed line
  // falls in (no rule lies between them): when it is outside any named block, no region gains
  // or loses its last such entry.
  const bool aboveStandsForRegion =
      above != nullptr && !above->blockName() && above->type != ItemType::horizontalRule;
  // The named block of the entry above the edit, by its group.
  std::optional<kf::Text> aboveGroup;
  if (above != nullptr && above->blockName()) aboveGroup = above->blockGroupId;
  // Whether a heading among the lines taken out or put in changes a section: the segment is
  // then closed over what reads the headings (see `headingWordsSegment`), and the entries of the
  // sections below take their display anew, unless a find removal reads sections, which would
  // change the note's find lines.
  bool retitled = false;
  const auto mayRetitle = [&](const DocumentEntry& entry) {
    if (!retitlesSection(entry) || priorFlags.hasScopedFindRemoval) return false;
    retitled = true;
    return true;
  };
  const BlocksOpenAbove openAbove = blocksOpenAbove(document, edit.fromLine);
  const std::optional<kf::Text>& openListGroup = openAbove.namedGroup;
  DocumentIDSet removed;
  for (std::size_t i = firstReplaced; i < firstKept; ++i) {
    if (!staysLocal(priorEntries[i], i > 0 ? &priorEntries[i - 1] : nullptr, openAbove) &&
        !mayRetitle(priorEntries[i])) {
      return std::nullopt;
    }
    removed.insert(priorEntries[i].id);
  }

  // The tree below the edit: the new lines' items, and each kept item's line and block group
  // (a block's group follows its opening line), checked against the prior entries in order.
  std::vector<DocumentEntry> inserted;
  std::vector<std::optional<kf::Text>> insertedHeadings;
  // The entries below the edit, as runs of one block each: first those read from the tree item
  // by item (whose blocks are read for their groups only where an entry's group must be checked
  // or written), then those the tree vouches for.
  std::vector<KeptRun> runs;
  std::size_t keptCount = 0;
  // The prior entries above the edit whose block reaches into it, by position.
  std::vector<std::pair<std::size_t, std::optional<kf::Text>>> regrouped;
  const int64_t firstMoved = edit.fromLine + edit.insertedLines;
  bool faithful = true;
  const auto visit = [&](const document::ItemNode& item, const document::BlockNode* block) {
    const int64_t line = item.range().start.line;
    if (line < edit.fromLine) {
      const auto position = entryIndex(line, priorEntries);
      if (!position || priorEntries[*position].id != item.id()) {
        faithful = false;
      } else if (block != nullptr && priorEntries[*position].blockGroupId != block->groupId()) {
        regrouped.emplace_back(*position, block->groupId());
      }
      return;
    }
    if (line < firstMoved) {
      inserted.push_back(makeEntry(item, ResolutionInputNodeContext::of(block)));
      insertedHeadings.push_back(item.cachedSectionHeading());
      return;
    }
    const std::size_t position = firstKept + keptCount;
    if (position >= priorEntries.size() || priorEntries[position].id != item.id() ||
        priorEntries[position].line + edit.delta() != line) {
      faithful = false;
      return;
    }
    if (runs.empty() || runs.back().block != block) {
      runs.push_back({.block = block, .vouched = false});
    }
    ++runs.back().count;
    ++keptCount;
  };
  // Top-level nodes start in line order and blocks do not overlap: of the nodes starting above
  // the edit only the last can reach into it, the ones before are passed over unread.
  const std::vector<document::Node>& children = document.children();
  auto firstVisited = std::partition_point(
      children.begin(), children.end(),
      [&](const document::Node& node) { return node.startLine() < edit.fromLine; });
  if (firstVisited != children.begin()) --firstVisited;
  // A node makes at most one run: room for them all, so that the list of runs is not grown and
  // moved again and again on its way to one run per block below the edit.
  runs.reserve(static_cast<std::size_t>(children.end() - firstVisited));
  // Where the tree vouches that the nodes below the edit are the ones the prior entries were
  // made of, moved with the lines, those nodes are not read one by one.
  const auto trusted =
      std::max(firstVisited, children.begin() + static_cast<std::ptrdiff_t>(trustedTail(
                                                    document, state, edit, firstMoved)));
  for (auto child = firstVisited; child != trusted; ++child) {
    if (trusted - child > readAhead) prefetchNode(child[readAhead]);
    const document::Node& node = *child;
    if (!faithful) return std::nullopt;
    if (const auto* item = node.item()) {
      if (item->range().start.line >= edit.fromLine) visit(*item, nullptr);
      continue;
    }
    const auto* block = node.block();
    if (block->range().end.line < edit.fromLine) continue;
    const auto& inner = block->innerItems();
    for (auto at = inner.begin(); at != inner.end(); ++at) {
      if (inner.end() - at > readAhead) prefetchItem(*at[readAhead]);
      visit(**at, block);
    }
  }
  if (!faithful) return std::nullopt;
  const std::size_t firstVouchedRun = runs.size();
  appendKeptRuns(trusted, children.end(), runs);
  std::size_t tailCount = 0;
  for (std::size_t r = firstVouchedRun; r < runs.size(); ++r) tailCount += runs[r].count;
  if (firstKept + keptCount + tailCount != priorEntries.size()) return std::nullopt;
#ifndef NDEBUG
  assert(tailMovedFaithfully(trusted, children.end(), priorEntries, firstKept + keptCount,
                             edit.delta()) &&
         "the nodes the tree vouches for are the prior entries' nodes, moved with the edit");
#endif
  for (std::size_t i = 0; i < inserted.size(); ++i) {
    if (!staysLocal(inserted[i], i > 0 ? &inserted[i - 1] : above, openAbove) &&
        !mayRetitle(inserted[i])) {
      return std::nullopt;
    }
  }
  // A named list whose first line was taken out keeps lines of its own, in the lines put in or
  // in those below: otherwise the note loses the list, which the directives naming it read.
  if (openListGroup && firstReplaced < firstKept &&
      priorEntries[firstReplaced].blockGroupId == openListGroup &&
      (above == nullptr || above->blockGroupId != openListGroup)) {
    const auto inList = [&](const DocumentEntry& entry) {
      return entry.blockGroupId == openListGroup;
    };
    const document::BlockNode* below = runs.empty() ? nullptr : runs.front().block;
    if (std::none_of(inserted.begin(), inserted.end(), inList) &&
        (below == nullptr || below->groupId() != *openListGroup)) {
      return std::nullopt;
    }
  }
  // A named block's task rules the convergence path out: one put in rules it out, and the note
  // keeps it ruled out after one is taken away only while another stays. Otherwise the flags
  // would have to be made again from every entry, which the full route does.
  const auto removedRange =
      std::span(priorEntries).subspan(firstReplaced, firstKept - firstReplaced);
  const bool namedTaskIn = std::any_of(inserted.begin(), inserted.end(), isNamedBlockTask);
  if (!namedTaskIn && !priorFlags.convergenceEligible &&
      std::any_of(removedRange.begin(), removedRange.end(), isNamedBlockTask)) {
    const auto keptAbove = std::span(priorEntries).first(firstReplaced);
    const auto keptBelow = std::span(priorEntries).subspan(firstKept);
    if (std::none_of(keptAbove.begin(), keptAbove.end(), isNamedBlockTask) &&
        std::none_of(keptBelow.begin(), keptBelow.end(), isNamedBlockTask)) {
      return std::nullopt;
    }
  }
  // A kept composite line that followed the edit must not become its block's first line, unless
  // the block opens above the edit, or the line was its block's first already: a block opening
  // right below the edited lines (a list or math block under the line typed at) keeps its lines.
  if (firstKept < priorEntries.size() && priorEntries[firstKept].compositeBlockInner) {
    const DocumentEntry* before = !inserted.empty() ? &inserted.back() : above;
    const document::BlockNode* keptBlock = runs.front().block;
    const bool sameGroup = before != nullptr &&
                           (before->blockGroupId ? keptBlock != nullptr &&
                                                       *before->blockGroupId == keptBlock->groupId()
                                                 : keptBlock == nullptr);
    const bool opensAbove =
        keptBlock != nullptr && (keptBlock->groupId() == openAbove.unnamedCompositeGroup ||
                                 keptBlock->groupId() == openAbove.namedGroup);
    if (!sameGroup && !opensAbove &&
        !staysFirstOfBlock(priorEntries, firstKept, keptBlock, firstMoved)) {
      return std::nullopt;
    }
  }

  // The segment around the edit holds its old and new lines: with nothing added, the line the
  // edit left at `fromLine` must not be a rule (a rule on the line is no barrier of it).
  const std::optional<int64_t> firstKeptLine =
      firstKept < priorEntries.size()
          ? std::optional<int64_t>(priorEntries[firstKept].line + edit.delta())
          : std::nullopt;
  if (inserted.empty() && firstKeptLine == edit.fromLine &&
      touchesRuleBarrier(&priorEntries[firstKept])) {
    return std::nullopt;
  }

  // A find line with two readings keeps the one it had when none won before and no new line
  // witnesses its payload reading (lines taken away can only take a witness away).
  // Only a line put in can be a witness: with none (a Return) the readings are not even moved.
  if (priorFlags.hasDualReadingFind) {
    if (!state.seed.clauseAsPayloadLines.empty()) return std::nullopt;
    if (!inserted.empty()) {
      StructuralFlags readings{.hasDualReadingFind = true,
                               .payloadReadings = priorFlags.payloadReadings};
      shiftFindLines(readings, edit);
      for (const DocumentEntry& entry : inserted) {
        if (!keepsFindReadings(entry, readings, state, settings)) return std::nullopt;
      }
    }
  }

  // The route is taken: from here on a handed-over state gives up what it reuses.
  IncrementalResolveState* const handedOver = prior.handedOver;
  const auto take = [&](auto IncrementalResolveState::*part) {
    using Part = std::remove_cvref_t<decltype(state.*part)>;
    if (handedOver) return Part(std::move(handedOver->*part));
    return Part(state.*part);
  };
  std::vector<DocumentEntry> removedEntries(
      priorEntries.begin() + static_cast<std::ptrdiff_t>(firstReplaced),
      priorEntries.begin() + static_cast<std::ptrdiff_t>(firstKept));
  const ResolutionCore::LineShift shift{
      .fromLine = edit.fromLine,
      .firstMovedLine = edit.fromLine + edit.removedLines,
      .lineDelta = edit.delta(),
      .firstReplaced = static_cast<int64_t>(firstReplaced),
      .firstKept = static_cast<int64_t>(firstKept),
      .positionDelta =
          static_cast<int64_t>(inserted.size()) - static_cast<int64_t>(firstKept - firstReplaced)};
  std::shared_ptr<const SegmentOutline> priorOutline =
      take(&IncrementalResolveState::segmentOutline);
  // The entries below move to their places and take their blocks' groups in one pass. The
  // named lines keep their groups only where no block above the edit changed its group; the
  // entries of such a block keep their places and take its new group after the splice.
  MovedGroups groups(firstMoved, edit.delta(), regrouped.empty());
  std::vector<DocumentEntry> entries =
      splicedEntries(handedOver ? &handedOver->entries : nullptr, priorEntries,
                     {.firstReplaced = firstReplaced,
                      .firstKept = firstKept,
                      .inserted = inserted,
                      .runs = runs,
                      .lineDelta = edit.delta()},
                     groups);
  for (const auto& [position, groupId] : regrouped) entries[position].blockGroupId = groupId;
  const bool namedGroupsMoved = groups.namedGroupsMoved();

  StructuralFlags flags = handedOver ? std::move(*handedOver->structuralFlags) : priorFlags;
  shiftFindLines(flags, edit);
  if (namedTaskIn) flags.convergenceEligible = false;
#ifndef NDEBUG
  assert(flags ==
             structuralFlags(entries, settings.inlineFormattingDisabled, settings.prefixMapping) &&
         "lines that stay local leave the note's flags as they were, their lines moved");
#endif
  if (flags.replacementFindProgram) {
    for (std::size_t i = 0; i < inserted.size(); ++i) {
      ResolutionEntryDisplayEnricher::enrichEntryWithMemo(
          entries[firstReplaced + i], *flags.replacementFindProgram, insertedHeadings[i],
          settings.prefixMapping, settings.inlineFormattingDisabled);
      inserted[i] = entries[firstReplaced + i];
    }
  }
  // Below headings taken out or put in, the entries down to the next section show their words
  // under another heading: those whose display changed are filed again, as changed entries.
  std::vector<std::size_t> redisplayed;
  if (retitled) {
    redisplayed =
        redisplaySection(document, settings, flags, entries, firstReplaced + inserted.size());
  }
#ifndef NDEBUG
  if (retitled) {
    assert(sameSpineEntries(entries, extractSpine(document, settings.inlineFormattingDisabled,
                                                  settings.prefixMapping)
                                         .entries) &&
           "the spliced entries are the spine read from the tree");
  }
#endif

  // The segment: between the rules around the edit, closed over what reaches past them.
  // What a closure reads of the regions the changed lines fall in stays when the entry above
  // stands for them: outside any named block while no changed line is in one, or in the named
  // block every changed line is in. So it does wherever the entry above stands while every
  // changed line is in the named list that opens above the edit (its first lines changed) and
  // the list holds lines of the region before the edit and after it: those taken out, those put
  // in, or the line below them. The region keeps its lines outside named blocks and the list's
  // name and group.
  const auto named = [](const DocumentEntry& entry) { return entry.blockName().has_value(); };
  const auto inAbovesBlock = [&](const DocumentEntry& entry) {
    return entry.blockName() && entry.blockGroupId && entry.blockGroupId == aboveGroup;
  };
  const auto inOpenList = [&](const DocumentEntry& entry) {
    return entry.blockName() && entry.blockGroupId && entry.blockGroupId == openListGroup;
  };
  const std::size_t firstBelow = firstReplaced + inserted.size();
  const bool listBelow = firstBelow < entries.size() && inOpenList(entries[firstBelow]);
  const bool changedInOpenList =
      openListGroup.has_value() && (listBelow || !removedEntries.empty()) &&
      (listBelow || !inserted.empty()) &&
      std::all_of(removedEntries.begin(), removedEntries.end(), inOpenList) &&
      std::all_of(inserted.begin(), inserted.end(), inOpenList);
  const bool regionsKept =
      changedInOpenList ||
      (aboveStandsForRegion
           ? std::none_of(removedEntries.begin(), removedEntries.end(), named) &&
                 std::none_of(inserted.begin(), inserted.end(), named)
           : aboveGroup.has_value() &&
                 std::all_of(removedEntries.begin(), removedEntries.end(), inAbovesBlock) &&
                 std::all_of(inserted.begin(), inserted.end(), inAbovesBlock));
  const bool keepClosures = namedGroupsMoved && regionsKept && !retitled;
  std::shared_ptr<const SegmentOutline> outline =
      shiftedOutline(std::move(priorOutline), shift, static_cast<int64_t>(inserted.size()),
                     keepClosures, openListGroup, entries);
#ifndef NDEBUG
  {
    const SegmentOutline fresh = keptOutlineOf(entries);
    const auto sameLines = [](const std::vector<OutlineLine>& a,
                              const std::vector<OutlineLine>& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.line == y.line && x.position == y.position;
      });
    };
    assert(outline->rules == fresh.rules && outline->headingRemovals == fresh.headingRemovals &&
           sameLines(outline->scoped, fresh.scoped) &&
           sameLines(outline->headings, fresh.headings) && sameLines(outline->named, fresh.named) &&
           "the moved outline is the outline of the moved entries");
  }
#endif
  std::optional<ResolutionCore::IncrementalSegment> segment;
  std::optional<PendingHeadingClosure> headingClosure;
  if (removedEntries.empty() && inserted.empty() && namedGroupsMoved) {
    // Only lines without an item (blank lines) came or went: every directive reads the same
    // entries in the same order, sections and named blocks, so the moved result is the result.
    // The run resolves nothing again: its segment holds no line.
    segment = ResolutionCore::IncrementalSegment{.lowerBarrier = edit.fromLine,
                                                 .upperRule = edit.fromLine};
  } else if (!(flags.hasWriteTo || flags.hasMove || flags.hasScopedDirective)) {
    // A heading removal re-parents the items of a section it removes under the heading above it
    // that stays, wherever that heading is: one below the lines that changed headings may
    // re-parent under another heading now, and the whole note is resolved.
    if (!retitled || outline->headingRemovals.empty()) {
      const auto [below, above] = rulesAround(outline->rules, edit.fromLine);
      segment = ResolutionCore::IncrementalSegment{.lowerBarrier = below, .upperRule = above};
    }
  } else {
    // The lines taken away count as inside, as an edited line's former self does: only their
    // block group can matter (they hold no clause and remove no heading), and only a named
    // block's, which the closure looks for among the named lines. (A block's lines all carry its
    // name or all carry none, so an unnamed block's group is no named line's.) The group of the
    // named block the entry above the edit is in is inside already, with that entry (no rule
    // lies between them): left out, the closure is the one kept for a paste in the same block.
    DocumentEntry before{.line = entryLine(edit.fromLine), .type = ItemType::plainText};
    for (const DocumentEntry& entry : removedEntries) {
      if (entry.blockGroupId && entry.blockName() && entry.blockGroupId != aboveGroup) {
        before.blockGroupId = entry.blockGroupId;
        break;
      }
    }
    if (retitled) {
      // The closure of changed headings reads every clause of the note: a state handed over
      // leaves it to the run, off the main thread. Without a segment the whole note is resolved
      // from the moved seed and structures.
      std::vector<kf::SharedText> formerHeadings;
      for (const DocumentEntry& entry : removedEntries) {
        if (entry.type == ItemType::heading) formerHeadings.push_back(entry.content);
      }
      if (handedOver) {
        headingClosure = PendingHeadingClosure{.before = std::move(before),
                                               .editLine = edit.fromLine,
                                               .formerHeadings = std::move(formerHeadings)};
      } else {
        segment = headingWordsSegment(before, edit.fromLine, formerHeadings, entries,
                                      settings.prefixMapping, *outline);
      }
    } else {
      segment = keptClosure(before, edit.fromLine, entries, settings.prefixMapping, *outline);
      if (!segment) return std::nullopt;
    }
  }

  // The seed, its stamp lines and the structures are taken as they are: the run moves them with
  // the lines (see `movePendingLines`), each a walk over what lies below the edit.
  DocumentResult seed = take(&IncrementalResolveState::seed);
  std::optional<StampLines> stampLines;
  if (state.stampLines) stampLines = take(&IncrementalResolveState::stampLines);
  const bool stampLinesOfSeed = !stampLines && handedOver != nullptr && (segment || headingClosure);
  std::optional<DocumentTaskIndex> taskIndex = take(&IncrementalResolveState::taskIndex);
  std::optional<DocumentDirectiveStructures> directiveStructures =
      take(&IncrementalResolveState::directiveStructures);
  std::optional<DocumentPoolStructures> pools = take(&IncrementalResolveState::poolStructures);
  // The section headings, moved by the run with those the lines that changed took out or put
  // in.
  std::optional<ResolutionCore::HeadingListBox> headingBox =
      take(&IncrementalResolveState::headingBox);
  DocumentIDSet changed;
  for (const DocumentEntry& entry : inserted) changed.insert(entry.id);
  for (const std::size_t position : redisplayed) {
    changed.insert(entries[position].id);
    inserted.push_back(entries[position]);
  }
  // Without a new entry the upkeep would take the structures as a fresh build's: they would be
  // built again. Naming one kept entry as changed re-files only it; it is handed over as its
  // own new version, so that the upkeep does not look for it among every entry.
  if (changed.empty() && !entries.empty()) {
    const DocumentEntry& refiled = entries[std::min(firstReplaced, entries.size() - 1)];
    changed.insert(refiled.id);
    inserted.push_back(refiled);
  }
  clock.report(ResolvePhase::extract);

  OffMainResolveInput input{
      .entries = std::move(entries),
      .completionDeletesTask = settings.completionDeletesTask,
      .inlineFormattingDisabled = settings.inlineFormattingDisabled,
      .prefixMapping = settings.prefixMapping,
      .incrementalSegment = segment,
      .priorSeed = std::move(seed),
      .priorTaskIndex = std::move(taskIndex),
      .maintainedChangedIDs = std::move(changed),
      .priorDirectiveStructures = std::move(directiveStructures),
      .priorPoolStructures = std::move(pools),
      .changedEntries = std::move(inserted),
      .structuralFlags = std::move(flags),
      .extractRoute = ExtractRoute::incrementalMaterialized,
      .priorStampLines = std::move(stampLines),
      .segmentOutline = std::move(outline),
      .headingBox = std::move(headingBox),
      .pendingLineMove = PendingLineMove{.shift = shift,
                                         .removed = std::move(removed),
                                         .removedEntries = std::move(removedEntries),
                                         .keptLineID = keptLineID,
                                         .stampLinesOfSeed = stampLinesOfSeed},
      .pendingHeadingClosure = std::move(headingClosure)};
  return input;
}

}  // namespace kestrow::resolution::preparation

namespace kestrow::resolution {

void movePendingLines(OffMainResolveInput& input) {
  if (!input.pendingLineMove) return;
  PendingLineMove move = std::move(*input.pendingLineMove);
  input.pendingLineMove.reset();
  const ResolutionCore::LineShift& shift = move.shift;
  const int64_t removedLines = shift.firstMovedLine - shift.fromLine;
  const LineCountEdit edit{.fromLine = shift.fromLine,
                           .removedLines = removedLines,
                           .insertedLines = removedLines + shift.lineDelta};
  std::optional<StampLines>& stampLines = input.priorStampLines;
  if (input.priorSeed) {
    DocumentResult& seed = *input.priorSeed;
    std::vector<document::NodeID> restamped =
        preparation::moveSeed(seed, edit, move.removed, stampLines ? &*stampLines : nullptr);
    if (move.keptLineID) {
      const auto at = std::lower_bound(restamped.begin(), restamped.end(), *move.keptLineID);
      if (at == restamped.end() || *at != *move.keptLineID) restamped.insert(at, *move.keptLineID);
    }
    if (stampLines) {
      stampLines->moveLines(edit.fromLine, edit.removedLines, edit.delta());
    } else if (move.stampLinesOfSeed) {
      stampLines = stampLinesOf(seed.statuses);
    }
    input.movedStampIDs = std::move(restamped);
  }
  // The structures, moved; the new entries are filed by the run as changed ones.
  if (input.priorTaskIndex) {
    ResolutionCore::shiftTaskIndex(*input.priorTaskIndex, move.removed, shift);
  }
  if (input.priorDirectiveStructures) {
    ResolutionCore::shiftDirectiveStructures(*input.priorDirectiveStructures, move.removed, shift);
  }
  if (input.priorPoolStructures &&
      !ResolutionCore::shiftPoolStructures(*input.priorPoolStructures, input.entries,
                                           move.removedEntries, shift)) {
    input.priorPoolStructures.reset();
  }
  if (input.headingBox) ResolutionCore::shiftHeadingBox(*input.headingBox, shift, input.entries);
}

}  // namespace kestrow::resolution
