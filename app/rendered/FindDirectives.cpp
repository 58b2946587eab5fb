#include "app/rendered/FindDirectives.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "core/search/FindTermIndex.h"
#include "platform/base/CaseFold.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

using markup::ItemType;

constexpr std::u16string_view kAt = u" @ ";

int64_t lineOf(const document::ItemNode& item) { return item.range().start.line; }

// An item's line as the readings read it, without a copy of its text.
struct LineView {
  int64_t line = 0;
  ItemType type = ItemType::plainText;
  kf::TextView rawText;
  const document::ItemNode* node = nullptr;
};

// The readings of `lines`, whose `rawText` may be a text or a view of one.
template <typename Line>
WholeTextReadings readingsOf(const std::vector<Line>& lines, const markup::PrefixMapping& mapping,
                             bool inlineFormattingDisabled) {
  // The whole-text readings to decide, each with its line and target type.
  WholeTextReadings result;
  std::vector<kf::Text> terms;
  for (const auto& find : lines) {
    if (find.type != ItemType::find || find.rawText.empty()) continue;
    const auto ordinary = markup::FindDirective::fromLine(find.rawText, mapping, find.line,
                                                          inlineFormattingDisabled, false);
    if (!ordinary.hasLocationClause) continue;
    auto whole = markup::FindDirective::fromLine(find.rawText, mapping, find.line,
                                                 inlineFormattingDisabled, true);
    if (whole.searchTerm.empty() || whole.searchTerm == ordinary.searchTerm) continue;
    terms.push_back(whole.searchTerm);
    result.readings.push_back({.findLine = find.line,
                               .term = std::move(whole.searchTerm),
                               .targetType = whole.targetType});
    if constexpr (std::is_same_v<Line, LineView>) {
      result.readings.back().findContent = find.node->sharedContent();
    }
  }
  if (terms.empty()) return result;
  // One pass over the lines answers every reading: the index names the terms that can occur in
  // a line (it never leaves out one that findCi finds), and only those are searched there.
  result.index = std::make_shared<const search::FindTermIndex>(terms);
  std::size_t undecided = terms.size();
  // A line at or below every find line answers no reading.
  int64_t lastFindLine = std::numeric_limits<int64_t>::min();
  for (const WholeTextReadings::Reading& reading : result.readings) {
    lastFindLine = std::max(lastFindLine, reading.findLine);
  }
  for (const auto& other : lines) {
    if (undecided == 0) break;
    if (other.type == ItemType::find || other.line >= lastFindLine) continue;
    for (const uint32_t k : result.index->candidates(other.rawText)) {
      WholeTextReadings::Reading& reading = result.readings[k];
      if (reading.shownOn || other.line >= reading.findLine) continue;
      if (reading.targetType && other.type != *reading.targetType) continue;
      if (!kf::findCi(other.rawText, reading.term).isFound()) continue;
      reading.shownOn = other.line;
      if constexpr (std::is_same_v<Line, LineView>) {
        reading.shownContent = other.node->sharedContent();
      }
      --undecided;
    }
  }
  return result;
}

// Whether an edit's item can change which items the display leaves out, or which readings
// there are: a heading (and the items of its section), a rule or a find line.
bool changesReadings(const ItemNodePtr& item) {
  const ItemType type = item->type();
  return type == ItemType::heading || type == ItemType::horizontalRule || type == ItemType::find;
}

// `before`'s readings answered for the display `nodes` after `edit`, when that provably gives
// what reading them anew does: the edit took out and put in no find line, heading or rule, and
// none of the items it put in holds a reading's term. The find lines are then the same in the
// same order, so the readings are; a reading no line above showed stays unshown, as every line
// above it is one of those above it before or one put in; one shown stays shown where a line of
// the words that showed it is still above it, and is read anew otherwise.
std::optional<WholeTextReadings> readingsAfterEdit(const WholeTextReadings& before,
                                                   const std::vector<ItemNodePtr>& nodes,
                                                   const ItemEdit& edit) {
  if (before.readings.empty() || !before.index) return std::nullopt;
  if (std::any_of(edit.removed.begin(), edit.removed.end(), changesReadings) ||
      std::any_of(edit.added.begin(), edit.added.end(), changesReadings)) {
    return std::nullopt;
  }
  for (const ItemNodePtr& item : edit.added) {
    const kf::Text& text = item->contentRawText();
    for (const uint32_t k : before.index->candidates(text)) {
      if (kf::findCi(text, before.readings[k].term).isFound()) return std::nullopt;
    }
  }
  WholeTextReadings result = before;
  // The lines of the items holding a shown reading's words, by kind.
  std::unordered_map<const formatting::InlineContent*, std::vector<std::pair<int64_t, ItemType>>>
      shownBy;
  for (const auto& reading : before.readings) {
    if (reading.shownContent) shownBy.try_emplace(reading.shownContent.get());
  }
  size_t next = 0;
  for (const ItemNodePtr& node : nodes) {
    const formatting::InlineContent* content = &node->content();
    if (node->type() == ItemType::find) {
      if (next < result.readings.size() && result.readings[next].findContent.get() == content) {
        result.readings[next++].findLine = lineOf(*node);
      }
      continue;
    }
    if (const auto found = shownBy.find(content); found != shownBy.end()) {
      found->second.emplace_back(lineOf(*node), node->type());
    }
  }
  if (next != result.readings.size()) return std::nullopt;
  for (WholeTextReadings::Reading& reading : result.readings) {
    if (!reading.shownContent) continue;
    reading.shownOn.reset();
    for (const auto& [line, type] : shownBy.at(reading.shownContent.get())) {
      if (line >= reading.findLine || (reading.targetType && type != *reading.targetType)) continue;
      reading.shownOn = line;
      break;
    }
    if (!reading.shownOn) return std::nullopt;
  }
  return result;
}

}  // namespace

std::vector<ItemNodePtr> dropRemovedHeadingSections(std::vector<ItemNodePtr> nodes) {
  std::unordered_set<kf::Text> removed;
  for (const auto& node : nodes) {
    if (node->type() == ItemType::heading && node->isRemoved()) {
      removed.insert(node->contentRawText());
    }
  }
  if (removed.empty()) return nodes;
  std::vector<ItemNodePtr> kept;
  for (auto& node : nodes) {
    const auto& heading = node->cachedSectionHeading();
    // A removed heading carries its own text as its section heading, so it goes too.
    const bool inRemoved = heading && removed.contains(*heading);
    const bool isRemovedHeading = node->type() == ItemType::heading && node->isRemoved();
    if (!inRemoved && !isRemovedHeading) kept.push_back(std::move(node));
  }
  return kept;
}

std::vector<ItemNodePtr> relocateMovedHeadingSections(std::vector<ItemNodePtr> nodes) {
  // The headings resolved under another heading, by their own line and that one's.
  std::vector<std::pair<int64_t, int64_t>> moves;
  for (const auto& node : nodes) {
    if (node->type() != ItemType::heading) continue;
    const auto& target = node->cachedSectionHeadingLine();
    const int64_t own = lineOf(*node);
    if (target && *target != own) moves.emplace_back(own, *target);
  }
  if (moves.empty()) return nodes;
  struct Group {
    int64_t headingLine = 0;
    bool isTop = false;
    std::vector<ItemNodePtr> nodes;
  };
  std::vector<Group> groups;
  for (auto& node : nodes) {
    if (node->type() == ItemType::heading) {
      const int64_t line = lineOf(*node);
      groups.push_back({line, false, {std::move(node)}});
    } else if (groups.empty()) {
      groups.push_back({0, true, {std::move(node)}});
    } else {
      groups.back().nodes.push_back(std::move(node));
    }
  }
  for (const auto& [own, target] : moves) {
    auto matches = [](int64_t line) {
      return [line](const Group& group) { return !group.isTop && group.headingLine == line; };
    };
    const auto from = std::find_if(groups.begin(), groups.end(), matches(own));
    if (from == groups.end()) continue;
    const auto originalIndex = from - groups.begin();
    Group moving = std::move(*from);
    groups.erase(from);
    const auto to = std::find_if(groups.begin(), groups.end(), matches(target));
    if (to == groups.end()) {
      groups.insert(groups.begin() + originalIndex, std::move(moving));
    } else {
      groups.insert(to + 1, std::move(moving));
    }
  }
  std::vector<ItemNodePtr> result;
  result.reserve(nodes.size());
  for (auto& group : groups) {
    for (auto& node : group.nodes) result.push_back(std::move(node));
  }
  return result;
}

// Whether regrouping `nodes` by section heading gives them back in the order they are in: each
// section's bucket opens where it is first met (with its heading, or at a heading or rule seen
// already, or before any), its items follow one another and their lines rise. Mostly true of a
// note without moved sections, and reading it costs no buckets.
bool regroupKeepsOrder(const std::vector<ItemNodePtr>& nodes) {
  using Key = std::optional<int64_t>;
  std::unordered_set<int64_t> opened;  // the heading lines and item keys met, but the empty key
  bool openedEmpty = false;
  std::unordered_set<int64_t> anchors;  // the heading and rule lines met
  std::optional<Key> bucket;            // the key of the bucket the last item went to
  Key current;
  int64_t lastLine = std::numeric_limits<int64_t>::min();
  const auto open = [&](const Key& key) {
    if (!key) return !std::exchange(openedEmpty, true);
    return opened.insert(*key).second;
  };
  for (const ItemNodePtr& node : nodes) {
    const int64_t line = lineOf(*node);
    if (node->type() == ItemType::heading) {
      // A heading whose line already has a bucket joins it instead of opening its own.
      if (!open(line)) return false;
      anchors.insert(line);
      bucket = Key(line);
      lastLine = std::numeric_limits<int64_t>::min();
      current.reset();
      continue;
    }
    if (node->type() == ItemType::horizontalRule) {
      current = line;
      anchors.insert(line);
    }
    const Key key = node->cachedSectionHeadingLine() ? node->cachedSectionHeadingLine() : current;
    if (!bucket || *bucket != key) {
      // A bucket met again, or one of a heading line not met yet (shown later), moves items.
      if (!open(key) || (key && !anchors.contains(*key))) return false;
      bucket = key;
      lastLine = std::numeric_limits<int64_t>::min();
    }
    if (line < lastLine) return false;
    lastLine = line;
  }
  return true;
}

std::vector<ItemNodePtr> regroupBySectionHeading(std::vector<ItemNodePtr> nodes) {
  using Key = std::optional<int64_t>;
  if (regroupKeepsOrder(nodes)) return nodes;
  // A section's items by their place in `nodes`, its headings apart; whether the others came in
  // line order is noted as they come, so that a bucket already in order is not read again.
  struct Bucket {
    std::vector<size_t> headings;
    std::vector<size_t> others;
    int64_t lastLine = std::numeric_limits<int64_t>::min();
    bool sorted = true;
  };
  // No line is the smallest integer: it stands for the key of no line.
  static constexpr int64_t noLine = std::numeric_limits<int64_t>::min();
  const auto slotOf = [](const Key& key) { return key.value_or(noLine); };
  std::vector<Bucket> buckets;
  std::unordered_map<int64_t, size_t> bucketOf;
  std::vector<size_t> order;
  std::unordered_set<int64_t> seenAnchors;  // heading and rule lines
  std::unordered_set<int64_t> pending;
  std::vector<int64_t> pendingOrder;
  Key current;
  Key lastKey;
  std::optional<size_t> lastBucket;
  for (size_t i = 0, count = nodes.size(); i < count; ++i) {
    const document::ItemNode& node = *nodes[i];
    if (node.type() == ItemType::heading) {
      const int64_t line = lineOf(node);
      seenAnchors.insert(line);
      const auto [found, added] = bucketOf.try_emplace(line, buckets.size());
      if (added) {
        buckets.emplace_back();
        order.push_back(found->second);
      } else if (pending.erase(line) > 0) {
        order.push_back(found->second);
      }
      buckets[found->second].headings.push_back(i);
      current.reset();
      continue;
    }
    if (node.type() == ItemType::horizontalRule) {
      current = lineOf(node);
      seenAnchors.insert(*current);
    }
    const Key key = node.cachedSectionHeadingLine() ? node.cachedSectionHeadingLine() : current;
    // Items of one section mostly follow each other: their bucket is kept at hand.
    if (!lastBucket || key != lastKey) {
      const auto [found, added] = bucketOf.try_emplace(slotOf(key), buckets.size());
      if (added) {
        buckets.emplace_back();
        if (!key || seenAnchors.contains(*key)) {
          order.push_back(found->second);
        } else {
          pending.insert(*key);
          pendingOrder.push_back(*key);
        }
      }
      lastKey = key;
      lastBucket = found->second;
    }
    Bucket& bucket = buckets[*lastBucket];
    const int64_t line = lineOf(node);
    if (line < bucket.lastLine) bucket.sorted = false;
    bucket.lastLine = line;
    bucket.others.push_back(i);
  }
  // Items resolved under a heading line that never came keep a place at the end rather than
  // vanishing from the display.
  for (const int64_t key : pendingOrder) {
    if (pending.contains(key)) order.push_back(bucketOf.at(key));
  }
  std::vector<ItemNodePtr> result;
  result.reserve(nodes.size());
  for (const size_t index : order) {
    Bucket& bucket = buckets[index];
    for (const size_t i : bucket.headings) result.push_back(std::move(nodes[i]));
    if (!bucket.sorted) {
      std::stable_sort(bucket.others.begin(), bucket.others.end(),
                       [&](size_t a, size_t b) { return lineOf(*nodes[a]) < lineOf(*nodes[b]); });
    }
    for (const size_t i : bucket.others) result.push_back(std::move(nodes[i]));
  }
  return result;
}

std::vector<markup::FindDirective> collectFindDirectives(const std::vector<ItemNodePtr>& nodes,
                                                         const markup::PrefixMapping& mapping,
                                                         bool inlineFormattingDisabled,
                                                         const std::set<int64_t>& literalLines) {
  std::vector<markup::FindDirective> directives;
  for (const auto& node : nodes) {
    if (node->type() != ItemType::find || node->isRemoved() || node->contentRawText().empty()) {
      continue;
    }
    const int64_t line = lineOf(*node);
    directives.push_back(markup::FindDirective::fromLine(node->contentRawText(), mapping, line,
                                                         inlineFormattingDisabled,
                                                         literalLines.contains(line)));
  }
  return directives;
}

WholeTextReadings wholeTextReadings(const std::vector<FindLineInput>& lines,
                                    const markup::PrefixMapping& mapping,
                                    bool inlineFormattingDisabled) {
  return readingsOf(lines, mapping, inlineFormattingDisabled);
}

std::set<int64_t> literalLocationLines(const std::vector<FindLineInput>& lines,
                                       const markup::PrefixMapping& mapping,
                                       bool inlineFormattingDisabled) {
  return wholeTextReadings(lines, mapping, inlineFormattingDisabled).literalLines();
}

std::set<int64_t> WholeTextReadings::literalLines() const {
  std::set<int64_t> literal;
  for (const Reading& reading : readings) {
    if (reading.shownOn) literal.insert(reading.findLine);
  }
  return literal;
}

bool WholeTextReadings::keptWith(const document::ItemNode& item) const {
  if (readings.empty() || item.type() == ItemType::find) return true;
  const int64_t line = lineOf(item);
  const kf::Text& text = item.contentRawText();
  for (const Reading& reading : readings) {
    if (reading.shownOn == line && !kf::findCi(text, reading.term).isFound()) return false;
  }
  // An item a removed heading's section leaves out counts here as shown: a false alarm at worst.
  for (const uint32_t k : index->candidates(text)) {
    const Reading& reading = readings[k];
    if (reading.shownOn || line >= reading.findLine) continue;
    if (reading.targetType && item.type() != *reading.targetType) continue;
    if (kf::findCi(text, reading.term).isFound()) return false;
  }
  return true;
}

DisplayNodes resolveFindDirectives(const std::vector<ItemNodePtr>& nodes,
                                   const markup::PrefixMapping& mapping,
                                   bool inlineFormattingDisabled, const WholeTextReadings* before,
                                   const ItemEdit& edit) {
  kf::assertMain();
  DisplayNodes result;
  result.nodes =
      regroupBySectionHeading(relocateMovedHeadingSections(dropRemovedHeadingSections(nodes)));
  std::pair<kf::Text, bool> madeUnder(mapping.rawValue(), inlineFormattingDisabled);
  if (before && before->madeUnder == madeUnder) {
    if (auto carried = readingsAfterEdit(*before, result.nodes, edit)) {
      result.readings = std::move(*carried);
      result.directives = collectFindDirectives(result.nodes, mapping, inlineFormattingDisabled,
                                                result.readings.literalLines());
      return result;
    }
  }
  const bool anyAt = std::any_of(result.nodes.begin(), result.nodes.end(), [](const auto& node) {
    return node->type() == ItemType::find && node->contentRawText().find(kAt) != kf::Text::npos;
  });
  if (anyAt) {
    std::vector<LineView> lines;
    lines.reserve(result.nodes.size());
    for (const auto& node : result.nodes) {
      lines.push_back({lineOf(*node), node->type(), node->contentRawText(), node.get()});
    }
    result.readings = readingsOf(lines, mapping, inlineFormattingDisabled);
  }
  result.readings.madeUnder = std::move(madeUnder);
  result.directives = collectFindDirectives(result.nodes, mapping, inlineFormattingDisabled,
                                            result.readings.literalLines());
  return result;
}

}  // namespace kestrow::rendered
