/*
 * Turns a note's flat list of items into rendered sections, and keeps what it built so that an
 * edit can move a section instead of building it again. Items are cut into descriptors at headings
 * and rules, with footnote texts put on copies first; each descriptor's items are then gathered
 * into category groups, sorted, and wrapped as a section, or dropped. A built section is recorded
 * with its items' contents and lines. For a later descriptor, the reuse check yields the one line
 * count by which everything moved, and that count is what the shift step must be given. Section
 * ids and collapse keys both rest on counting earlier sections whose heading is equal under NFC.
 */
#include "app/rendered/SectionBuilder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>

#include "app/rendered/DisplayPreference.h"
#include "core/document/ItemNode.h"
#include "core/formatting/FootnoteRenderer.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::rendered {

namespace {

using markup::ItemType;

// Joins generated parts to heading text, or leads an id made without heading text, so that a
// heading that merely reads "top" or "hr" does not get the id of such a section.
constexpr char16_t kUnitSeparator = u'\u001F';

int64_t lineOf(const document::ItemNode& item) { return item.range().start.line; }

kf::Text decimal(int64_t value) { return kf::toUtf16(std::to_string(value)); }

// Category keys and heading texts are matched by canonical equivalence.
bool listContains(const std::vector<kf::Text>& list, const kf::Text& key) {
  // Returning here spares normalizing the key when there is nothing to match.
  if (list.empty()) return false;
  const kf::Text normalized = kf::nfc(key);
  return std::any_of(list.begin(), list.end(),
                     [&](const kf::Text& entry) { return kf::nfc(entry) == normalized; });
}

// A key listed twice takes the place of its first entry.
std::optional<size_t> indexIn(const std::vector<kf::Text>& list, const kf::Text& key) {
  const kf::Text normalized = kf::nfc(key);
  for (size_t i = 0; i < list.size(); ++i) {
    if (kf::nfc(list[i]) == normalized) return i;
  }
  return std::nullopt;
}

// Types that answer false can never be hidden through a category list, whatever the list holds. A
// type not named here falls to the default and can be hidden.
bool hasDisplayCategory(ItemType type) {
  switch (type) {
    case ItemType::heading:
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::move:
    case ItemType::writeTo:
    case ItemType::comment:
    case ItemType::horizontalRule:
    case ItemType::find:
    case ItemType::metadata:
      return false;
    default:
      return true;
  }
}

// Where the items of a section share a block group: for each item with one, the position of the
// first item of the section in the same group. A block's group id names its opening line, so it
// moves with the lines: building reads only whether an item has one and which items share it.
class GroupPattern {
 public:
  // Must be called once for each item in order, also for items without a group, since every call
  // advances the position. Groups none, x, x, y, x give none, 1, 1, 3, 1: try_emplace keeps the
  // first position seen. The map's keys are views into the items' ids, so the items have to
  // outlive the pattern with their ids unchanged.
  std::optional<size_t> next(const document::ItemNode& item) {
    const size_t index = index_++;
    const auto& id = item.parentBlockGroupId();
    if (!id) return std::nullopt;
    return firstInGroup_.try_emplace(kf::TextView(*id), index).first->second;
  }

 private:
  std::unordered_map<kf::TextView, size_t> firstInGroup_;
  size_t index_ = 0;
};

// Whether `a` and `b` agree on the fields section building and makeChunks read besides the
// content, the line and the block group's id.
bool sameSectionFields(const document::ItemNode& a, const document::ItemNode& b) {
  // For the block group only its presence is compared, as the id text changes when lines move.
  // Which items share a group has to be checked separately with GroupPattern.
  return a.type() == b.type() && a.indentLevel() == b.indentLevel() &&
         a.parentBlockGroupId().has_value() == b.parentBlockGroupId().has_value() &&
         a.calloutId() == b.calloutId() && a.parentBlockName() == b.parentBlockName() &&
         a.ownLanguageHint() == b.ownLanguageHint() &&
         a.parentBlockLanguageHint() == b.parentBlockLanguageHint();
}

// Whether a chunk is a preview, which carries its line.
bool isPreview(const ChunkValue& chunk) {
  return chunk.kind == ChunkValue::Kind::linkPreview || chunk.kind == ChunkValue::Kind::notePreview;
}

}  // namespace

CategoryLists CategoryLists::of(const std::optional<DisplayPreference>& preference) {
  const DisplayPreference& source = preference ? *preference : DisplayPreference::builtIn();
  return {.hidden = source.hiddenCategories,
          .order = source.categoryOrder,
          .uplifted = source.upliftedCategories,
          .downcast = source.downcastedCategories};
}

CategoryLists CategoryLists::builtIn() { return of(std::nullopt); }

markup::TableFormat defaultTableFormat(const kf::Defaults& settings) {
  const auto stored = settings.stringForKey("defaultTableFormat");
  if (!stored) return markup::TableFormat::kestrow;
  return markup::tableFormatFromRawValue(kf::toUtf16(*stored))
      .value_or(markup::TableFormat::kestrow);
}

// Works in two passes: the pairs are indexed by definition line and by sentinel line, then each
// item with sentinels or of the definition type has its text made from those indexes. The result
// is keyed by the item's start line, which is how makeSectionDescriptors finds the text again.
std::unordered_map<int64_t, kf::Text> footnoteDisplayTexts(
    const std::vector<ItemNodePtr>& items, const std::vector<search::FootnotePair>& pairs) {
  std::unordered_map<int64_t, kf::Text> texts;
  // Only sentinels and definitions change a text: items with neither, as a section built alone
  // mostly holds, need no index of the note's pairs.
  const auto changesText = [](const ItemNodePtr& item) {
    return !item->content().sentinels.empty() || item->type() == ItemType::footnoteDefinition;
  };
  if (pairs.empty() || std::none_of(items.begin(), items.end(), changesText)) return texts;
  // The pairs are the note's, the items often one section's: only the pairs on the lines of the
  // items that change are indexed.
  std::vector<int64_t> lines;
  for (const auto& item : items) {
    if (changesText(item)) lines.push_back(lineOf(*item));
  }
  // The binary search in onLines needs the lines sorted.
  std::sort(lines.begin(), lines.end());
  const auto onLines = [&](int64_t line) {
    return std::binary_search(lines.begin(), lines.end(), line);
  };
  std::unordered_map<int64_t, int64_t> ordinalByDefinition;
  std::unordered_map<int64_t, std::vector<std::pair<int64_t, int64_t>>> sentinelsByLine;
  for (const auto& pair : pairs) {
    // A pair without a definition gives no ordinal at all, so its sentinel is treated below as
    // unmatched.
    if (!pair.definitionLineNumber) continue;
    // Where several pairs share one definition line, the last one sets the ordinal shown before
    // the definition.
    if (onLines(*pair.definitionLineNumber))
      ordinalByDefinition[*pair.definitionLineNumber] = pair.sentinelOrdinal;
    // Ordinals below 1 are kept out, which leaves 0 free to mean that no pair was found.
    if (pair.sentinelLineNumber >= 0 && pair.sentinelOrdinal >= 1 &&
        onLines(pair.sentinelLineNumber)) {
      sentinelsByLine[pair.sentinelLineNumber].emplace_back(pair.sentinelCharOffset,
                                                            pair.sentinelOrdinal);
    }
  }
  for (const auto& item : items) {
    const auto& content = item->content();
    const bool definition = item->type() == ItemType::footnoteDefinition;
    // Only sentinels and definitions change a text: the others are left uncopied.
    if (content.sentinels.empty() && !definition) continue;
    const int64_t line = lineOf(*item);
    kf::Text text = content.rawText;
    if (!content.sentinels.empty()) {
      std::unordered_map<int64_t, int64_t> ordinalAt;
      if (const auto found = sentinelsByLine.find(line); found != sentinelsByLine.end()) {
        // emplace keeps the first ordinal when two pairs name the same offset.
        for (const auto& [offset, ordinal] : found->second) ordinalAt.emplace(offset, ordinal);
      }
      // Runs parallel to the item's sentinels, one ordinal for each, so an unmatched sentinel
      // still needs its 0 to keep the later ones in step. Sentinels at offsets 4 and 9 with a pair
      // only at 9, of ordinal 2, give 0, 2.
      std::vector<int64_t> ordinals;
      for (const auto& sentinel : content.sentinels) {
        const auto found = ordinalAt.find(sentinel.charOffset);
        ordinals.push_back(found == ordinalAt.end() ? 0 : found->second);
      }
      // Substitution comes before the definition's marker is added: the offsets count in the raw
      // text, and a prefix would push every sentinel away from its offset.
      text = formatting::FootnoteRenderer::substituteSentinels(text, content.sentinels, ordinals);
    }
    if (definition) {
      if (const auto found = ordinalByDefinition.find(line); found != ordinalByDefinition.end()) {
        text = formatting::FootnoteRenderer::marker(found->second) + u" " + text;
      }
    }
    // An item whose text came out the same is left unlisted, so no display copy is made for it.
    if (text != content.rawText) texts[line] = std::move(text);
  }
  return texts;
}

bool isHiddenCategory(const document::ItemNode& item, const std::vector<kf::Text>& hidden) {
  // The cheap tests come first, so the category key is worked out only for an item that could be
  // hidden.
  return !hidden.empty() && hasDisplayCategory(item.type()) &&
         listContains(hidden, categoryKey(item));
}

// Unlike isHiddenCategory, this does not ask whether the type has a display category: it matches
// any item whose key is listed.
bool isListedCategory(const document::ItemNode& item, const std::vector<kf::Text>& listed) {
  return listContains(listed, categoryKey(item));
}

namespace {

// splitSections over `count` items, the i-th of them `itemAt(i)`, asked for once each and in
// order; `placed(i, section)` is told the section each item shown goes to.
template <typename ItemAt, typename Placed>
std::vector<SectionDescriptor> splitSectionsOf(size_t count, ItemAt itemAt,
                                               const std::vector<kf::Text>& hidden,
                                               Placed placed) {
  std::vector<SectionDescriptor> sections;
  // Index of the open section, and of the one before the first heading once it exists.
  std::optional<size_t> current;
  std::optional<size_t> top;
  for (size_t i = 0; i < count; ++i) {
    const ItemNodePtr& item = itemAt(i);
    // A removed or ignored heading or rule opens no section, so the items after it fall to the
    // section that was already open.
    if (item->isRemoved() || item->isIgnored()) continue;
    const ItemType type = item->type();
    if (type == ItemType::horizontalRule) {
      // A rule is itself the first node of the section it opens, while a heading is kept in the
      // descriptor's heading fields and not among its nodes.
      sections.push_back({.key = lineOf(*item), .nodes = {item}, .hasItems = true});
      current = sections.size() - 1;
      continue;
    }
    if (type == ItemType::heading) {
      SectionDescriptor section{.key = lineOf(*item),
                                .heading = HeadingText(item->sharedContent())};
      if (!item->displayContent()) section.headingSegments = HeadingSegments(item->sharedContent());
      section.setHeadingNodeID(item->id());
      sections.push_back(std::move(section));
      current = sections.size() - 1;
      continue;
    }
    // This stands before the hasItems step: completed items other than tasks do not count as
    // items, so a heading with nothing else below it is still shown on its own.
    if (item->isCompleted() && type != ItemType::task) continue;
    // Empty plain text is kept as a node but does not make the section count as having items.
    const bool counts = type != ItemType::plainText || !item->contentRawText().empty();
    const bool isHidden = isHiddenCategory(*item, hidden);
    if (!current && !top) {
      // The section before the first heading opens with its first shown item.
      if (isHidden) continue;
      // This section has no key and no heading item, but can still carry heading text, taken from
      // the item that opens it.
      sections.push_back({.heading = item->cachedSectionHeading()});
      top = sections.size() - 1;
    }
    const size_t index = current.value_or(*top);
    SectionDescriptor& section = sections[index];
    // Set before hidden items are skipped, so a section remembers that it had items even if none
    // is shown. A heading over two hidden tasks ends with hasItems true and no nodes, and
    // buildSection leaves it out; a heading over nothing has hasItems false and is shown alone.
    if (counts) section.hasItems = true;
    if (isHidden) continue;
    section.nodes.push_back(item);
    placed(i, index);
  }
  // Counts the earlier sections with the same key text. Headings Plan, Notes, Plan get ordinals 0,
  // 0, 1, and each rule section without heading text counts under one shared key. Normalizing
  // first makes differently composed spellings of one heading count together.
  std::unordered_map<kf::Text, int32_t> seen;
  for (auto& section : sections) {
    // The built sections keep the descriptors: a list grown item by item holds up to twice the
    // room it uses.
    section.nodes.shrink_to_fit();
    kf::Text keyText;
    if (section.heading) {
      keyText = kf::nfc(*section.heading);
    } else {
      keyText = kf::Text(1, kUnitSeparator) + (section.key ? u"hr" : u"top");
    }
    section.idOrdinal = seen[keyText]++;
  }
  return sections;
}

}  // namespace

std::vector<SectionDescriptor> splitSections(const std::vector<ItemNodePtr>& items,
                                             const std::vector<kf::Text>& hidden) {
  return splitSectionsOf(
      items.size(), [&](size_t i) -> const ItemNodePtr& { return items[i]; }, hidden,
      [](size_t, size_t) {});
}

std::vector<SectionDescriptor> makeSectionDescriptors(
    const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& hidden,
    const std::vector<search::FootnotePair>& pairs,
    const std::optional<std::map<int64_t, ItemNodePtr>>& replacements,
    std::vector<DisplayCopy>* copiesMade) {
  kf::assertMain();
  // Cleared up front so that the paths below that make no copies hand back an empty list, not one
  // from an earlier call.
  if (copiesMade != nullptr) copiesMade->clear();
  if (replacements) {
    // The order comes from the items, not the map. Items on unmapped lines drop out, and a mapped
    // line on which no item starts adds nothing.
    std::vector<ItemNodePtr> working;
    for (const auto& item : items) {
      const auto found = replacements->find(lineOf(*item));
      if (found != replacements->end()) working.push_back(found->second);
    }
    return splitSections(working, hidden);
  }
  const auto texts = footnoteDisplayTexts(items, pairs);
  if (texts.empty()) return splitSections(items, hidden);
  // The display copies, by the place of the item each stands in for, in order: the others are
  // split as they are, without a list of them all.
  std::vector<std::pair<size_t, ItemNodePtr>> copies;
  for (size_t i = 0, count = items.size(); i < count; ++i) {
    const auto found = texts.find(lineOf(*items[i]));
    if (found == texts.end()) continue;
    // The changed text goes on the clone and the source stays untouched, so each call that changes
    // a text yields new objects. The reuse check allows for this by comparing contents and fields
    // where the node objects differ.
    ItemNodePtr copy = items[i]->clone();
    copy->setDisplayContent(found->second);
    copies.emplace_back(i, std::move(copy));
  }
  // Index of the next copy to hand out. It relies on splitSectionsOf asking for every index once
  // and in rising order: with copies for items 3 and 7, it stays on the first until 3 is asked
  // for, then waits for 7. The copies list no longer grows here, so the returned references stay
  // valid.
  size_t next = 0;
  // A second cursor is needed because a copy that was handed out may not be placed, for instance
  // when its item is hidden or removed. This one skips forward by item index instead of advancing
  // on each call.
  size_t placedNext = 0;
  return splitSectionsOf(
      items.size(),
      [&](size_t i) -> const ItemNodePtr& {
        if (next < copies.size() && copies[next].first == i) return copies[next++].second;
        return items[i];
      },
      hidden,
      [&](size_t i, size_t section) {
        if (copiesMade == nullptr) return;
        while (placedNext < copies.size() && copies[placedNext].first < i) ++placedNext;
        // The item just placed was used as it is, so there is no copy to report.
        if (placedNext == copies.size() || copies[placedNext].first != i) return;
        copiesMade->push_back(
            {.descriptor = section, .copy = copies[placedNext].second, .source = items[i]});
      });
}

// The first identity available wins. A heading item with raw id 42 gives U+001F and n42, whatever
// its text or ordinal, so renaming the heading keeps the section's id. Without a node id, heading
// text Plan gives Plan at ordinal 0, and Plan, U+001F, 2 at ordinal 2. Text is tried before the
// key, so the section before the first heading gets the "top" id only when it has no heading text.
kf::Text sectionID(const std::optional<kf::Text>& heading, std::optional<int64_t> key,
                   int64_t idOrdinal, std::optional<document::NodeID> headingNodeID) {
  const kf::Text separator(1, kUnitSeparator);
  if (headingNodeID) return separator + u"n" + decimal(static_cast<int64_t>(headingNodeID->raw));
  if (heading) return idOrdinal == 0 ? *heading : *heading + separator + decimal(idOrdinal);
  if (!key) return separator + u"top";
  if (idOrdinal == 0) return separator + u"hr";
  return separator + u"hr" + separator + decimal(idOrdinal);
}

bool groupPrecedes(const CategoryGroup& a, const CategoryGroup& b,
                   const std::vector<kf::Text>& categoryOrder) {
  const bool aRule = a.type() == ItemType::horizontalRule;
  const bool bRule = b.type() == ItemType::horizontalRule;
  // Two rules are unordered: answering true both ways would break the sort.
  if (aRule || bRule) return aRule && !bRule;
  // The tier decides before anything else, so the category order only ranks groups within one tier
  // and never moves a group into another.
  if (a.sortTier() != b.sortTier()) return a.sortTier() < b.sortTier();
  // Inline groups ignore the category order and the type rank: they stay where the note has them.
  if (a.sortTier() == SortTier::inline_) {
    return a.sourcePosition().value_or(0) < b.sourcePosition().value_or(0);
  }
  // A listed category goes before an unlisted one. Two listed at different places follow the list;
  // two unlisted ones, or two at the same place, fall through to the type's rank. With order B, A,
  // a group of A comes after B but before an unlisted C, even if C's type ranks lower by default.
  if (!categoryOrder.empty()) {
    const auto aIndex = indexIn(categoryOrder, a.categoryKey());
    const auto bIndex = indexIn(categoryOrder, b.categoryKey());
    if (aIndex && !bIndex) return true;
    if (bIndex && !aIndex) return false;
    if (aIndex && bIndex && *aIndex != *bIndex) return *aIndex < *bIndex;
  }
  return markup::defaultSortOrder(a.type()) < markup::defaultSortOrder(b.type());
}

RenderedSectionPtr buildSection(const SectionDescriptor& descriptor, const CategoryLists& lists,
                                markup::TableFormat tableFormat) {
  kf::assertMain();
  // Sorts a copy: the descriptor keeps its own node order, which the reuse check later pairs up
  // index by index. The stable sort keeps items that start on the same line in the order they
  // came.
  std::vector<ItemNodePtr> sorted = descriptor.nodes;
  std::stable_sort(sorted.begin(), sorted.end(), [](const ItemNodePtr& a, const ItemNodePtr& b) {
    return lineOf(*a) < lineOf(*b);
  });

  // Items that will form one group. The type, callout id and position are those of its first item,
  // the position being an index into the sorted items and not a line.
  struct Bucket {
    ItemType type;
    std::optional<kf::Text> calloutId;
    int64_t position;
    std::vector<ItemNodePtr> items;
  };
  // Buckets in the order their category first appears.
  std::vector<Bucket> summary;
  std::vector<Bucket> downcast;
  std::unordered_map<kf::Text, size_t> summaryIndex;
  std::unordered_map<kf::Text, size_t> downcastIndex;
  std::vector<Bucket> runs;
  std::optional<Bucket> run;
  // Moving out of the optional leaves it engaged, so it has to be reset; otherwise the next close
  // would push the emptied run again.
  auto closeRun = [&] {
    if (run) runs.push_back(std::move(*run));
    run.reset();
  };
  auto addTo = [](std::vector<Bucket>& buckets, std::unordered_map<kf::Text, size_t>& index,
                  const kf::Text& key, const ItemNodePtr& item, int64_t position) {
    // The index offered is the one a new bucket would get. If the key is already known, emplace
    // changes nothing and found points to the existing bucket, so items of one category gather in
    // one bucket wherever they stand in the section.
    const auto [found, inserted] = index.emplace(kf::nfc(key), buckets.size());
    if (inserted) buckets.push_back({item->type(), item->calloutId(), position, {}});
    buckets[found->second].items.push_back(item);
  };
  for (size_t position = 0; position < sorted.size(); ++position) {
    const auto& item = sorted[position];
    // Skipped without closing the run, so two items of one type with empty plain text between them
    // stay in one group.
    if (item->type() == ItemType::plainText && item->contentRawText().empty()) continue;
    const kf::Text key = categoryKey(*item);
    // Downcast is tested first, so a category in both lists is downcast.
    if (listContains(lists.downcast, key)) {
      closeRun();
      addTo(downcast, downcastIndex, key, item, static_cast<int64_t>(position));
    } else if (listContains(lists.uplifted, key)) {
      // An item taken out of the flow still ends the run around it. Bullets at 0 and 1, an
      // uplifted item at 2 and a bullet at 3 give two bullet runs, at positions 0 and 3, not one
      // run of three.
      closeRun();
      addTo(summary, summaryIndex, key, item, static_cast<int64_t>(position));
    } else if (run && run->type == item->type() && run->calloutId == item->calloutId()) {
      run->items.push_back(item);
    } else {
      closeRun();
      run = Bucket{item->type(), item->calloutId(), static_cast<int64_t>(position), {item}};
    }
  }
  // The last run has no following item to close it and would be lost without this call.
  closeRun();

  // Each group's id is made from its type, callout id and run index when read.
  std::vector<CategoryGroupPtr> groups;
  groups.reserve(summary.size() + downcast.size() + runs.size());
  for (auto& bucket : summary) {
    groups.push_back(std::make_shared<CategoryGroup>(
        CategoryGroup::Init{.type = bucket.type,
                            .chunkNodes = makeChunks(bucket.items, tableFormat),
                            .sortTier = SortTier::summary,
                            .calloutId = bucket.calloutId}));
  }
  for (auto& bucket : downcast) {
    groups.push_back(std::make_shared<CategoryGroup>(
        CategoryGroup::Init{.type = bucket.type,
                            .chunkNodes = makeChunks(bucket.items, tableFormat),
                            .sourcePosition = bucket.position,
                            .sortTier = SortTier::downcast,
                            .calloutId = bucket.calloutId}));
  }
  // Counts earlier runs of the same type, or of the same callout id, in source order. Bullets, a
  // task, then bullets give run indexes 0, 0, 1, which keeps the two bullet groups' ids apart. The
  // callout prefix keeps a callout id that spells a type's raw value from sharing that type's
  // count.
  std::unordered_map<kf::Text, int64_t> runCount;
  for (auto& bucket : runs) {
    const kf::Text runKey = bucket.calloutId ? u"callout:" + *bucket.calloutId
                                             : kf::Text(markup::rawValue(bucket.type));
    const int64_t runIndex = runCount[kf::nfc(runKey)]++;
    groups.push_back(std::make_shared<CategoryGroup>(
        CategoryGroup::Init{.type = bucket.type,
                            .chunkNodes = makeChunks(bucket.items, tableFormat),
                            .runIndex = runIndex,
                            .sourcePosition = bucket.position,
                            .sortTier = SortTier::inline_,
                            .calloutId = bucket.calloutId}));
  }
  // Groups that compare equal keep the order they were added in, which within the summary and
  // downcast tiers is the order their categories first appear.
  std::stable_sort(groups.begin(), groups.end(),
                   [&](const CategoryGroupPtr& a, const CategoryGroupPtr& b) {
                     return groupPrecedes(*a, *b, lists.order);
                   });

  if (groups.empty() && (!descriptor.heading || descriptor.hasItems)) return nullptr;
  return std::make_shared<RenderedSection>(
      RenderedSection::Init{.id = sectionID(descriptor.heading, descriptor.key,
                                            descriptor.idOrdinal, descriptor.headingNodeID()),
                            .headingNodeID = descriptor.headingNodeID(),
                            .heading = descriptor.heading,
                            .headingSegments = descriptor.headingSegments,
                            .sectionLineNumber = descriptor.key,
                            .categoryGroups = std::move(groups)});
}

std::vector<RenderedSectionPtr> makeSections(
    const std::vector<ItemNodePtr>& items, const CategoryLists& lists,
    const std::vector<search::FootnotePair>& pairs, markup::TableFormat tableFormat,
    const std::optional<std::map<int64_t, ItemNodePtr>>& replacements) {
  std::vector<RenderedSectionPtr> sections;
  for (const auto& descriptor : makeSectionDescriptors(items, lists.hidden, pairs, replacements)) {
    // Left-out sections are skipped, so an index into the result need not match the index of its
    // descriptor.
    if (auto section = buildSection(descriptor, lists, tableFormat)) {
      sections.push_back(std::move(section));
    }
  }
  return sections;
}

// Yields the count of lines the whole entry moved, or none if it has to be built again. The
// category lists and the table format are not compared here, so an answer holds only for an entry
// built with the same ones. A stale entry is never reused.
std::optional<int64_t> BuiltSections::shiftIfReusable(const Entry& entry,
                                                      const SectionDescriptor& descriptor) {
  const SectionDescriptor& built = entry.descriptor;
  // The ordinal names only a section without a heading item (see sectionID).
  if (entry.stale || built.key.has_value() != descriptor.key.has_value() ||
      built.hasItems != descriptor.hasItems ||
      (!descriptor.hasHeadingNodeID && built.idOrdinal != descriptor.idOrdinal) ||
      built.headingNodeID() != descriptor.headingNodeID() || built.heading != descriptor.heading ||
      built.nodes.size() != descriptor.nodes.size() ||
      built.headingSegments != descriptor.headingSegments) {
    return std::nullopt;
  }
  std::optional<int64_t> shift;
  // The opening line sets the count that every item must match. With a key moved from 10 to 13,
  // items built at 11 and 12 must now stand at 14 and 15. A line inserted between them would give
  // 14 and 16, and the section is built again.
  if (built.key) shift = *descriptor.key - *built.key;
  // The entry's nodes keep the fields the section was built with (an item's fields stay as they
  // were but for its block group's id, which moves with the group's opening line and so keeps
  // which items share it): another node is compared with the one it stands for, and which items
  // share a group is read only where some do.
  bool groups = false;
  for (size_t i = 0, count = built.nodes.size(); i < count; ++i) {
    const document::ItemNode& node = *descriptor.nodes[i];
    const document::ItemNode& before = *built.nodes[i];
    // Another object of the same content and fields (a footnote's display copy is made anew on
    // every build) builds the same, with that object in place of the other.
    if (&node.content() != entry.items.content(i).get()) return std::nullopt;
    const int64_t moved = lineOf(node) - entry.itemLine(i);
    if (shift && *shift != moved) return std::nullopt;
    // Without a key, the first item sets the count for the others.
    shift = moved;
    if (&node == &before) continue;
    if (!sameSectionFields(node, before)) return std::nullopt;
    groups = groups || node.parentBlockGroupId().has_value();
  }
  if (groups) {
    // Both patterns have to walk all the nodes, including the unchanged ones, as positions are
    // counted from the section's first item. Groups x, x, y before and p, p, q now both read 0, 0,
    // 2 and match; p, q, q reads 0, 1, 1 and does not.
    GroupPattern now;
    GroupPattern then;
    for (size_t i = 0, count = built.nodes.size(); i < count; ++i) {
      if (now.next(*descriptor.nodes[i]) != then.next(*built.nodes[i])) return std::nullopt;
    }
  }
  // With neither a key nor items nothing could have moved, so the count is 0.
  return shift.value_or(0);
}

BuiltItems::BuiltItems(const std::vector<ItemNodePtr>& nodes) {
  // Has to come first: it stores the count, from which contents() works out where the contents
  // begin.
  allocate(nodes.size());
  formatting::SharedContent* contents = this->contents();
  int32_t* lines = this->lines();
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::construct_at(contents + i, nodes[i]->sharedContent());
    const int64_t line = lineOf(*nodes[i]);
    // Lines are stored in 32 bits; this is the range the narrowing below relies on.
    assert(line >= 0 && line <= std::numeric_limits<int32_t>::max());
    lines[i] = static_cast<int32_t>(line);
  }
}

BuiltItems::BuiltItems(const BuiltItems& other) {
  const size_t count = other.size();
  allocate(count);
  // The new block holds raw bytes, so the contents are constructed in it, not assigned. The lines
  // are plain integers and are just copied.
  std::uninitialized_copy_n(other.contents(), count, contents());
  std::copy_n(other.lines(), count, lines());
}

BuiltItems& BuiltItems::operator=(const BuiltItems& other) {
  // The full copy is made before the old block is released, so a failed allocation leaves this
  // object as it was.
  if (this != &other) *this = BuiltItems(other);
  return *this;
}

BuiltItems& BuiltItems::operator=(BuiltItems&& other) noexcept {
  if (this != &other) {
    // The contents are destroyed here first: moving the pointer alone would free the old bytes
    // without running the contents' destructors, and their references would never be given back.
    release();
    block_ = std::move(other.block_);
  }
  return *this;
}

// The block is an array of bytes to its unique_ptr, so the contents in it have to be destroyed by
// hand.
BuiltItems::~BuiltItems() { release(); }

size_t BuiltItems::size() const {
  if (!block_) return 0;
  uint32_t count = 0;
  std::memcpy(&count, block_.get(), sizeof(count));
  return count;
}

const formatting::SharedContent& BuiltItems::content(size_t i) const {
  assert(i < size());
  return contents()[i];
}

int32_t BuiltItems::line(size_t i) const {
  assert(i < size());
  return lines()[i];
}

size_t BuiltItems::contentsAt(size_t count) {
  constexpr size_t align = alignof(formatting::SharedContent);
  // Rounds the end of the count and lines up to the contents' alignment. At an alignment of 8, two
  // items need 4 + 8 = 12 bytes, so the contents start at 16; three need exactly 16 and start
  // there too; four need 20 and start at 24.
  return (sizeof(uint32_t) + count * sizeof(int32_t) + align - 1) / align * align;
}

// The place depends on the stored count, so this is usable only once allocate has written it.
formatting::SharedContent* BuiltItems::contents() const {
  return std::launder(
      reinterpret_cast<formatting::SharedContent*>(block_.get() + contentsAt(size())));
}

int32_t* BuiltItems::lines() const {
  return std::launder(reinterpret_cast<int32_t*>(block_.get() + sizeof(uint32_t)));
}

void BuiltItems::allocate(size_t count) {
  // The block of `new[]` is aligned for any object of this size.
  static_assert(alignof(formatting::SharedContent) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ &&
                alignof(int32_t) == sizeof(uint32_t));
  // No items means no block, which is what empty() and size() go by.
  if (count == 0) return;
  // A section holds fewer items than a note has lines.
  assert(count <= std::numeric_limits<uint32_t>::max());
  // The bytes are left unset. The caller must construct all the contents straight away, since
  // release destroys as many as the stored count says.
  block_ = std::make_unique_for_overwrite<std::byte[]>(contentsAt(count) +
                                                       count * sizeof(formatting::SharedContent));
  const auto stored = static_cast<uint32_t>(count);
  std::memcpy(block_.get(), &stored, sizeof(stored));
}

void BuiltItems::release() noexcept {
  if (!block_) return;
  // The contents go before the block, and both their place and their number are read from it.
  std::destroy_n(contents(), size());
  block_.reset();
}

void BuiltSections::Entry::moveLines(int64_t shift) {
  // A note's lines stay far inside 32 bits, and so does a move of them.
  assert(std::in_range<int32_t>(lineShift + shift) && std::in_range<int32_t>(firstLine + shift) &&
         std::in_range<int32_t>(lastLine + shift));
  lineShift = static_cast<int32_t>(lineShift + shift);
  firstLine = static_cast<int32_t>(firstLine + shift);
  lastLine = static_cast<int32_t>(lastLine + shift);
}

// A long note keeps an entry for each of its thousands of sections, in one array.
static_assert(sizeof(BuiltSections::Entry) <= 128, "an entry fits two cache lines");

BuiltSections::Entry BuiltSections::record(SectionDescriptor descriptor, RenderedSectionPtr shown) {
  Entry entry{.descriptor = std::move(descriptor), .shown = std::move(shown)};
  // Takes the contents and lines as they are at this moment, so an entry has to be recorded before
  // the nodes it was built from change again.
  entry.items = BuiltItems(entry.descriptor.nodes);
  for (size_t i = 0, count = entry.items.size(); i < count; ++i) {
    const int32_t line = entry.items.line(i);
    // The nodes need not come in line order, so both ends are searched for. The first item
    // replaces the defaults, which would otherwise take part in the comparison.
    entry.firstLine = i == 0 ? line : std::min(entry.firstLine, line);
    entry.lastLine = i == 0 ? line : std::max(entry.lastLine, line);
  }
  if (entry.shown) {
    for (const CategoryGroupPtr& group : entry.shown->categoryGroups()) {
      const std::vector<ChunkValue>& chunks = group->chunkNodes();
      // Remembered so that a later shift can pass over the groups of a section without previews.
      entry.previews = entry.previews || std::any_of(chunks.begin(), chunks.end(), isPreview);
    }
  }
  return entry;
}

// Expects a descriptor that shiftIfReusable accepted for this entry, with the count it returned:
// the nodes are paired by index and their number is not checked again.
void BuiltSections::shift(Entry& entry, SectionDescriptor descriptor, int64_t shift) {
  // Maps each old node to the one that takes its place, for the chunks to swap by.
  std::unordered_map<const document::ItemNode*, ItemNodePtr> replaced;
  for (size_t i = 0, count = descriptor.nodes.size(); i < count; ++i) {
    if (entry.descriptor.nodes[i] != descriptor.nodes[i]) {
      // The nodes after an edit are mostly all replaced.
      if (replaced.empty()) replaced.reserve(count - i);
      replaced.emplace(entry.descriptor.nodes[i].get(), descriptor.nodes[i]);
    }
  }
  // Read before the descriptor may be moved from below.
  const std::optional<int64_t> key = descriptor.key;
  if (replaced.empty()) {
    // With the same nodes, the key is the part of the descriptor that follows the lines, so the
    // rest is left in place.
    entry.descriptor.key = key;
  } else {
    entry.descriptor = std::move(descriptor);
  }
  // Done before the early return, so that the entry of a left-out section keeps its lines current
  // too.
  entry.moveLines(shift);
  if (!entry.shown || (shift == 0 && replaced.empty())) return;
  if (shift != 0) entry.shown->setSectionLineNumber(key);
  // Previews carry their line; every other field of a chunk or group is read from the items.
  for (const CategoryGroupPtr& group : entry.shown->categoryGroups()) {
    const GroupNodes nodes = group->nodes();
    // Tested for each group, so groups that hold no replaced node and no moving preview keep their
    // chunk list untouched.
    const bool swaps =
        !replaced.empty() && std::any_of(nodes.begin(), nodes.end(), [&](const ItemNodePtr& node) {
          return replaced.contains(node.get());
        });
    const std::vector<ChunkValue>& chunks = group->chunkNodes();
    const bool moves = shift != 0 && std::any_of(chunks.begin(), chunks.end(), isPreview);
    if (!swaps && !moves) continue;
    // The changed chunks are built in a new list and handed over whole, as the group gives out its
    // own list only for reading.
    std::vector<ChunkValue> moved;
    moved.reserve(chunks.size());
    for (const ChunkValue& chunk : chunks) {
      moved.push_back(swaps ? chunk.replacingItems(replaced) : chunk);
      if (isPreview(moved.back())) moved.back().lineNumber += shift;
    }
    group->setChunkNodes(std::move(moved));
  }
}

// For an entry whose nodes are unchanged objects, so only the key, the recorded lines and the
// previews have to follow.
void BuiltSections::shift(Entry& entry, int64_t shift) {
  if (shift == 0) return;
  if (entry.descriptor.key) *entry.descriptor.key += shift;
  entry.moveLines(shift);
  if (!entry.shown) return;
  entry.shown->setSectionLineNumber(entry.descriptor.key);
  // Previews carry their line; every other field of a chunk or group is read from the items.
  if (!entry.previews) return;
  for (const CategoryGroupPtr& group : entry.shown->categoryGroups()) {
    const std::vector<ChunkValue>& chunks = group->chunkNodes();
    if (std::none_of(chunks.begin(), chunks.end(), isPreview)) continue;
    std::vector<ChunkValue> moved = chunks;
    for (ChunkValue& chunk : moved) {
      if (isPreview(chunk)) chunk.lineNumber += shift;
    }
    group->setChunkNodes(std::move(moved));
  }
}

namespace {

// `heading`'s key where `earlier` headings before it are equal to it under NFC.
kf::Text collapseKey(const kf::Text& heading, int64_t earlier) {
  // The first Plan has the key Plan, the second Plan, U+001F, 1, and the third ends in 2.
  return earlier == 0 ? heading : heading + kf::Text(1, kUnitSeparator) + decimal(earlier);
}

}  // namespace

CollapsedSections collapsedSectionIDs(
    const std::vector<std::pair<kf::Text, std::optional<kf::Text>>>& sections,
    const std::vector<kf::Text>& collapsedKeys) {
  std::unordered_set<kf::Text> collapsed;
  // Stored keys are normalized here and generated ones below, so a key saved in another
  // composition still matches.
  for (const auto& key : collapsedKeys) collapsed.insert(kf::nfc(key));
  CollapsedSections result;
  std::unordered_map<kf::Text, int64_t> seen;
  for (const auto& [id, heading] : sections) {
    if (!heading) continue;
    // The count goes up whether or not the section is collapsed, so a later equal heading keeps
    // its key when an earlier one is opened or closed.
    kf::Text key = collapseKey(*heading, seen[kf::nfc(*heading)]++);
    // The lookup has to come before the key is moved into the map. The map keeps the key with the
    // heading's own spelling, not the normalized one.
    if (collapsed.contains(kf::nfc(key))) result.ids.insert(id);
    result.keyByID[id] = std::move(key);
  }
  return result;
}

std::optional<kf::Text> collapseKeyOf(const std::vector<RenderedSectionPtr>& sections,
                                      const kf::Text& sectionID) {
  const auto found = std::find_if(sections.begin(), sections.end(),
                                  [&](const auto& section) { return section->id() == sectionID; });
  if (found == sections.end() || !(*found)->heading()) return std::nullopt;
  const kf::Text& heading = *(*found)->heading();
  const kf::Text normal = kf::nfc(heading);
  // Counts only up to the found section, leaving it out, which gives the same number the running
  // count in collapsedSectionIDs has on reaching it. For the third of three equal headings that is
  // 2.
  const auto earlier = std::count_if(sections.begin(), found, [&](const auto& section) {
    return section->heading() && kf::nfc(*section->heading()) == normal;
  });
  return collapseKey(heading, earlier);
}

}  // namespace kestrow::rendered
