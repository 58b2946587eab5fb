#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/rendered/FindDirectives.h"
#include "app/rendered/SectionBuilder.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/sync/NodeRenderSubhash.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "core/document/ItemNode.h"
#include "core/markup/LocalContent.h"
#include "core/search/FindTermIndex.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Hasher.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

// The rebuild: a quiet skip when nothing changed, an in-place swap of refreshed node objects
// when only they changed, otherwise sections built anew and merged into the shown ones by id.
namespace kestrow::rendered {

namespace {

// After a build that changed no item: no edit events to announce.
void clearEditEvents(NoteRenderInstance& instance) {
  instance.lastNodesRise.reset();
  // Let go of the lists' room too: the events of a note opened whole would stay otherwise. (An
  // assignment of `{}` picks the initializer-list overload, which keeps the room.)
  instance.lastAddedLineRuns = LineRuns();
  instance.lastExternalEditEvents = std::vector<NoteRenderInstance::EditEvent>();
  instance.pendingExternalEvents.clear();
}

constexpr int64_t windowSize = 24;

int64_t finishSigned(const kf::Hasher& hasher) { return std::bit_cast<int64_t>(hasher.finish()); }

#ifndef NDEBUG
// The footnote hash fed one field at a time, as `footnoteHashOf` must hash.
int64_t footnoteHashByField(const std::vector<search::FootnotePair>& pairs) {
  kf::Hasher hasher;
  hasher.combineInt(std::ssize(pairs));
  for (const auto& pair : pairs) {
    hasher.combineInt(pair.sentinelLineNumber);
    hasher.combineInt(pair.sentinelCharOffset);
    hasher.combineInt(pair.sentinelOrdinal);
    hasher.combineOptional(pair.definitionLineNumber,
                           [](kf::Hasher& h, int64_t line) { h.combineInt(line); });
  }
  return finishSigned(hasher);
}
#endif

// The hash of the pairs: their count, then each pair's sentinel line, offset and ordinal and its
// definition's line when there is one (a byte for whether there is first), as `kf::Hasher`
// combines them. The bytes are laid out first and fed at once: fed one field at a time, every
// field after the first pair's presence byte would be hashed a byte at a time. A line-count edit
// moves a long note's footnotes, so that each one hashes them all again.
int64_t footnoteHashOf(const std::vector<search::FootnotePair>& pairs) {
  static_assert(std::endian::native == std::endian::little,
                "a number's bytes lie in memory in the order the hasher takes them");
  constexpr size_t word = sizeof(int64_t);
  std::string bytes(word + pairs.size() * (4 * word + 1), '\0');
  char* at = bytes.data();
  const auto add = [&](int64_t value) {
    std::memcpy(at, &value, word);
    at += word;
  };
  add(std::ssize(pairs));
  for (const auto& pair : pairs) {
    add(pair.sentinelLineNumber);
    add(pair.sentinelCharOffset);
    add(pair.sentinelOrdinal);
    *at++ = pair.definitionLineNumber ? 1 : 0;
    if (pair.definitionLineNumber) add(*pair.definitionLineNumber);
  }
  bytes.resize(static_cast<size_t>(at - bytes.data()));
  kf::Hasher hasher;
  hasher.combineBytes(bytes);
  const int64_t hash = finishSigned(hasher);
  assert(hash == footnoteHashByField(pairs) && "the pairs hash as fed one field at a time");
  return hash;
}

// Whether the items that start on `line` leave every reading's answer as it was; false when no
// item does. The items run in document order, and so in line order: they are found by halving,
// and looked for one by one should they not be.
bool keptOnLine(const WholeTextReadings& readings, const std::vector<ItemNodePtr>& nodes,
                int64_t line) {
  size_t low = 0;
  size_t high = nodes.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (nodes[middle]->lineNumber() < line) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  bool found = false;
  for (size_t i = low; i < nodes.size() && nodes[i]->lineNumber() == line; ++i) {
    if (!readings.keptWith(*nodes[i])) return false;
    found = true;
  }
  if (found) return true;
  for (const ItemNodePtr& node : nodes) {
    if (node->lineNumber() != line) continue;
    if (!readings.keptWith(*node)) return false;
    found = true;
  }
  return found;
}

// Whether the words of the lines an edit changed in place (items that stay the same objects)
// leave every kept reading's answer as it was; false where the edit does not say which lines.
bool touchedLinesKeepReadings(const WholeTextReadings& readings,
                              const std::optional<document::TouchedCategories>& touched,
                              const std::vector<ItemNodePtr>& nodes) {
  if (!touched || touched->lineStructureChanged || touched->fellBackToFullRebuild) return false;
  return std::all_of(touched->touchedLines.begin(), touched->touchedLines.end(),
                     [&](int64_t line) { return keptOnLine(readings, nodes, line); });
}

// How many items ahead a walk over a long note's items asks for an item's line: the items lie
// apart in memory, and asked for ahead their loads overlap instead of each waiting in turn.
constexpr size_t itemReadAhead = 16;
// The same for a walk over a long note's sections, which are read for more than one field.
constexpr size_t sectionReadAhead = 8;

bool linesRise(const std::vector<ItemNodePtr>& nodes) {
  const size_t count = nodes.size();
  int64_t last = std::numeric_limits<int64_t>::min();
  for (size_t i = 0; i < count; ++i) {
    if (i + itemReadAhead < count) __builtin_prefetch(nodes[i + itemReadAhead].get());
    const int64_t line = nodes[i]->lineNumber();
    if (line < last) return false;
    last = line;
  }
  return true;
}

// Whether `a` and `b` give the same hash of rendered content because they are the same object,
// or share their content object and agree on the other fields the hash reads (as
// ItemNode::hashRenderedContent does), as the items an edit only moved do.
bool sameRenderedContent(const ItemNodePtr& a, const ItemNodePtr& b) {
  if (a == b) return true;
  return &a->content() == &b->content() && a->type() == b->type() &&
         a->directiveScope() == b->directiveScope() && a->isCompleted() == b->isCompleted() &&
         a->isRemoved() == b->isRemoved() && a->isIgnored() == b->isIgnored() &&
         a->indentLevel() == b->indentLevel() &&
         a->parentBlockId().has_value() == b->parentBlockId().has_value() &&
         a->cachedSectionHeading() == b->cachedSectionHeading() &&
         a->parentBlockName() == b->parentBlockName() &&
         a->parentBlockLanguageHint() == b->parentBlockLanguageHint() &&
         a->ownLanguageHint() == b->ownLanguageHint() && a->calloutId() == b->calloutId();
}

// The lengths of the runs of items of the same rendered content at the start and at the end of
// `previous` and `nodes`, which never overlap. The pairs of the runs `known` names are not
// compared again.
std::pair<size_t, size_t> keptRunsOf(const std::vector<ItemNodePtr>& previous,
                                     const std::vector<ItemNodePtr>& nodes,
                                     SameItemRuns known = {}) {
  const size_t before = previous.size();
  const size_t after = nodes.size();
  assert(known.head <= std::min(before, after) &&
         known.tail <= std::min(before, after) - known.head);
  size_t head = known.head;
  // With as many items as before, the pairs of the known tail run are those the head run would
  // compare there: a head run that reaches it runs to the end, which an edit in place (a letter
  // in a heading, its item the same object) makes it do, and which needs no compare.
  if (before == after) {
    const size_t tailStart = before - known.tail;
    while (head < tailStart && sameRenderedContent(previous[head], nodes[head])) ++head;
    if (head == tailStart) return {before, 0};
  }
  while (head < before && head < after && sameRenderedContent(previous[head], nodes[head])) ++head;
  // A head run longer than the one known leaves less room for the tail.
  size_t tail = std::min({known.tail, before - head, after - head});
  while (tail < before - head && tail < after - head &&
         sameRenderedContent(previous[before - 1 - tail], nodes[after - 1 - tail])) {
    ++tail;
  }
  return {head, tail};
}

uint64_t editHashOf(const document::ItemNode& node) {
  kf::Hasher hasher;
  node.hashRenderedContent(hasher);
  return hasher.finish();
}

// What addedItems finds.
struct AddedItems {
  std::vector<size_t> indices;
  // Whether the lines of `nodes` rise with the items: as known, or found when needed.
  std::optional<bool> linesRise;
};

// The indices, rising, of the items of `nodes` that `previous` has fewer of, by the hash of their
// rendered content:
// where a hash is found more often than before, the surplus goes to its copies nearest the
// cursor (without a cursor, to the last ones). The runs of items of the same rendered content at
// both ends (the same objects, or the moved copies an edit of the line count makes) add as many
// of each hash as they take away, so they stay out of the count, and their hashes are made only
// when some hash has a surplus, for the choice among its copies.
AddedItems addedItems(const std::vector<ItemNodePtr>& previous,
                      const std::vector<ItemNodePtr>& nodes, std::optional<int64_t> cursorLine,
                      SameItemRuns known) {
  AddedItems result{.linesRise = known.linesRise};
  const size_t before = previous.size();
  const size_t after = nodes.size();
  const auto [head, tail] = keptRunsOf(previous, nodes, known);

  // The count of each hash before less its count now, over the items between the runs, whose
  // hashes `between` keeps from `head` on.
  std::unordered_map<uint64_t, int64_t> balance;
  for (size_t i = head; i < before - tail; ++i) ++balance[editHashOf(*previous[i])];
  std::vector<uint64_t> between(after - tail - head);
  for (size_t i = head; i < after - tail; ++i) {
    between[i - head] = editHashOf(*nodes[i]);
    --balance[between[i - head]];
  }
  std::unordered_map<uint64_t, int64_t> surplus;
  for (const auto& [hash, count] : balance) {
    if (count < 0) surplus.emplace(hash, -count);
  }
  if (surplus.empty()) return result;

  // The items of the runs that can take a surplus. The items between the runs hold at least the
  // surplus of each hash: with a cursor, no copy farther from it than the farthest of the copies
  // nearest it there can be chosen, and when the lines rise with the items those farther ones
  // lie beyond an item of the runs whose line is out of reach.
  size_t first = 0;
  size_t last = after;
  if (cursorLine && !result.linesRise) result.linesRise = linesRise(nodes);
  if (cursorLine && *result.linesRise) {
    const int64_t cursor = *cursorLine;
    std::unordered_map<uint64_t, std::vector<int64_t>> distances;
    for (size_t i = head; i < after - tail; ++i) {
      const uint64_t hash = between[i - head];
      if (surplus.contains(hash))
        distances[hash].push_back(std::abs(nodes[i]->lineNumber() - cursor));
    }
    int64_t reach = 0;
    for (auto& [hash, found] : distances) {
      const auto nth = found.begin() + (surplus.at(hash) - 1);
      std::nth_element(found.begin(), nth, found.end());
      reach = std::max(reach, *nth);
    }
    first = head;
    while (first > 0 && nodes[first - 1]->lineNumber() >= cursor - reach) --first;
    last = after - tail;
    while (last < after && nodes[last]->lineNumber() <= cursor + reach) ++last;
  }
  // An item of the runs is hashed only where its kind and the length of its words are those of
  // an item with a surplus: the hash reads both.
  std::vector<std::pair<markup::ItemType, size_t>> surplusShapes;
  for (size_t i = head; i < after - tail; ++i) {
    if (!surplus.contains(between[i - head])) continue;
    const std::pair shape(nodes[i]->type(), nodes[i]->contentRawText().size());
    if (std::find(surplusShapes.begin(), surplusShapes.end(), shape) == surplusShapes.end())
      surplusShapes.push_back(shape);
  }
  // The hashes of the items in [first, last), from `first` on.
  std::vector<uint64_t> hashes(last - first);
  std::copy(between.begin(), between.end(),
            hashes.begin() + static_cast<std::ptrdiff_t>(head - first));
  std::vector<bool> unhashed(last - first, false);
  const auto hashRun = [&](size_t i) {
    const document::ItemNode& node = *nodes[i];
    const std::pair shape(node.type(), node.contentRawText().size());
    if (std::find(surplusShapes.begin(), surplusShapes.end(), shape) == surplusShapes.end()) {
      unhashed[i - first] = true;
    } else {
      hashes[i - first] = editHashOf(node);
    }
  };
  for (size_t i = first; i < head; ++i) hashRun(i);
  for (size_t i = after - tail; i < last; ++i) hashRun(i);
  std::unordered_map<uint64_t, std::vector<size_t>> positions;
  for (size_t i = first; i < last; ++i) {
    const uint64_t hash = hashes[i - first];
    if (!unhashed[i - first] && surplus.contains(hash)) positions[hash].push_back(i);
  }

  std::vector<size_t>& added = result.indices;
  for (const auto& [hash, count] : surplus) {
    std::vector<size_t>& candidates = positions[hash];
    if (count >= std::ssize(candidates)) {
      added.insert(added.end(), candidates.begin(), candidates.end());
      continue;
    }
    if (cursorLine) {
      const int64_t cursor = *cursorLine;
      std::stable_sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) {
        const int64_t lineA = nodes[a]->lineNumber();
        const int64_t lineB = nodes[b]->lineNumber();
        const int64_t distanceA = std::abs(lineA - cursor);
        const int64_t distanceB = std::abs(lineB - cursor);
        if (distanceA != distanceB) return distanceA < distanceB;
        return lineA < lineB;
      });
      added.insert(added.end(), candidates.begin(), candidates.begin() + count);
    } else {
      added.insert(added.end(), candidates.end() - count, candidates.end());
    }
  }
  // A hash's candidates are distinct items, and no item has two hashes.
  std::sort(added.begin(), added.end());
  return result;
}

std::optional<int64_t> startLineOf(const SectionDescriptor& descriptor) {
  if (descriptor.key) return descriptor.key;
  if (!descriptor.nodes.empty()) return descriptor.nodes.front()->lineNumber();
  return std::nullopt;
}

// Gives code blocks without a hint the language the detector finds.
void completeCodeLanguages(const std::vector<RenderedSectionPtr>& sections,
                           const std::function<std::optional<kf::Text>(kf::TextView)>& detect) {
  if (!detect) return;
  for (const RenderedSectionPtr& section : sections) {
    for (const CategoryGroupPtr& group : section->categoryGroups()) {
      const std::vector<ChunkValue>& chunks = group->chunkNodes();
      const bool anyOpen = std::any_of(chunks.begin(), chunks.end(), [](const ChunkValue& c) {
        return c.kind == ChunkValue::Kind::codeBlock && !c.language();
      });
      if (!anyOpen) continue;
      std::vector<ChunkValue> completed = chunks;
      for (ChunkValue& chunk : completed) {
        if (chunk.kind != ChunkValue::Kind::codeBlock || chunk.language()) continue;
        kf::Text code;
        for (size_t i = 0; i < chunk.items.size(); ++i) {
          if (i > 0) code += u'\n';
          code += chunk.items[i]->contentRawText();
        }
        if (auto language = detect(code)) chunk.setLanguage(std::move(language));
      }
      group->setChunkNodes(std::move(completed));
    }
  }
}

// The sections a rebuild shows, and for each the shown one it reuses, if any.
struct MergedSections {
  std::vector<RenderedSectionPtr> sections;
  std::vector<std::optional<NoteRenderInstance::ReusedSection>> reused;
};

// Whether two builds of a section draw the same lines in the same places: its heading's line,
// and chunk by chunk of each group its kind, its line and its items' lines.
bool sameLinePlaces(const RenderedSection& a, const RenderedSection& b) {
  if (a.sectionLineNumber() != b.sectionLineNumber()) return false;
  const std::vector<CategoryGroupPtr>& groupsA = a.categoryGroups();
  const std::vector<CategoryGroupPtr>& groupsB = b.categoryGroups();
  if (groupsA.size() != groupsB.size()) return false;
  for (size_t g = 0; g < groupsA.size(); ++g) {
    const std::vector<ChunkValue>& chunksA = groupsA[g]->chunkNodes();
    const std::vector<ChunkValue>& chunksB = groupsB[g]->chunkNodes();
    if (chunksA.size() != chunksB.size()) return false;
    for (size_t c = 0; c < chunksA.size(); ++c) {
      const ChunkValue& x = chunksA[c];
      const ChunkValue& y = chunksB[c];
      if (x.kind != y.kind || x.lineNumber != y.lineNumber || x.items.size() != y.items.size())
        return false;
      for (size_t i = 0; i < x.items.size(); ++i) {
        if (x.items[i]->lineNumber() != y.items[i]->lineNumber()) return false;
      }
    }
  }
  return true;
}

// mergeSections(shown, makeSections(...)) of `descriptors`, building again only the sections
// whose entries in `built` do not say that building them gives what is shown, moved by a number
// of lines; `built` then records this build. The entries are paired with the descriptors from
// the start up to the first that differs, and from the end after it. Shown ids are unique, and
// a reused section's id is one no built section has: the whole merge would give each reused
// section its own shown object, and the built ones the shown objects no reused section holds.
MergedSections buildAndMerge(std::vector<SectionDescriptor> descriptors,
                             std::vector<DisplayCopy> copies, const CategoryLists& lists,
                             markup::TableFormat tableFormat,
                             const std::vector<RenderedSectionPtr>& shown,
                             std::optional<BuiltSections>& built,
                             const std::function<std::optional<kf::Text>(kf::TextView)>& detect) {
  std::vector<BuiltSections::Entry> old;
  if (built && built->lists == lists && built->tableFormat == tableFormat &&
      built->shownCount == shown.size()) {
    old = std::move(built->entries);
  }
  built.reset();
  const size_t before = old.size();
  const size_t after = descriptors.size();

  // Where each entry's section is shown.
  std::vector<size_t> shownAt(before, SIZE_MAX);
  size_t count = 0;
  for (size_t j = 0; j < before; ++j) {
    if (old[j].shown) shownAt[j] = count++;
  }
  const auto stillShown = [&](size_t j) {
    return !old[j].shown || shown[shownAt[j]] == old[j].shown;
  };

  // The entry each descriptor reuses, and by how many lines it moved.
  constexpr size_t none = SIZE_MAX;
  std::vector<size_t> source(after, none);
  std::vector<int64_t> shifts(after, 0);
  std::vector<bool> reusedShown(shown.size(), false);
  const auto pair = [&](size_t j, size_t i) {
    if (!stillShown(j)) return false;
    const auto shift = BuiltSections::shiftIfReusable(old[j], descriptors[i]);
    if (!shift) return false;
    source[i] = j;
    shifts[i] = *shift;
    if (old[j].shown) reusedShown[shownAt[j]] = true;
    return true;
  };
  size_t head = 0;
  while (head < before && head < after && pair(head, head)) ++head;
  for (size_t k = 0; k < std::min(before, after) - head; ++k) {
    (void)pair(before - 1 - k, after - 1 - k);
  }

  // The other sections, merged into the shown objects no reused section holds.
  std::vector<RenderedSectionPtr> builtNow(after);
  std::vector<RenderedSectionPtr> fresh;
  std::unordered_set<kf::TextView> freshIDs;
  bool freshUnique = true;
  for (size_t i = 0; i < after; ++i) {
    if (source[i] != none) continue;
    builtNow[i] = buildSection(descriptors[i], lists, tableFormat);
    if (!builtNow[i]) continue;
    fresh.push_back(builtNow[i]);
    freshUnique = freshIDs.insert(fresh.back()->id()).second && freshUnique;
  }
  bool collides = false;
  if (!freshIDs.empty()) {
    for (size_t k = 0; k < shown.size() && !collides; ++k) {
      collides = reusedShown[k] && freshIDs.contains(shown[k]->id());
    }
  }
  if (collides) {
    // A built section would take a reused one's object: merge the whole build.
    std::vector<RenderedSectionPtr> all;
    for (size_t i = 0; i < after; ++i) {
      RenderedSectionPtr section =
          source[i] == none ? builtNow[i] : buildSection(descriptors[i], lists, tableFormat);
      if (section) all.push_back(std::move(section));
    }
    completeCodeLanguages(all, detect);
    MergedSections whole{.sections = mergeSections(shown, all)};
    whole.reused.resize(whole.sections.size());
    return whole;
  }
  completeCodeLanguages(fresh, detect);
  std::vector<RenderedSectionPtr> rest;
  rest.reserve(shown.size());
  for (size_t k = 0; k < shown.size(); ++k) {
    if (!reusedShown[k]) rest.push_back(shown[k]);
  }
  const std::vector<RenderedSectionPtr> mergedFresh = mergeSections(rest, fresh);

  // The result, and the record of this build.
  BuiltSections next{.lists = lists, .tableFormat = tableFormat};
  next.entries.reserve(after);
  MergedSections result;
  result.sections.reserve(after);
  result.reused.reserve(after);
  size_t merged = 0;
  for (size_t i = 0; i < after; ++i) {
    if (source[i] != none) {
      BuiltSections::Entry& entry = old[source[i]];
      BuiltSections::shift(entry, std::move(descriptors[i]), shifts[i]);
      if (entry.shown) {
        result.sections.push_back(entry.shown);
        result.reused.push_back(NoteRenderInstance::ReusedSection{.shownIndex = shownAt[source[i]],
                                                                  .shift = shifts[i]});
      }
      next.entries.push_back(std::move(entry));
      continue;
    }
    RenderedSectionPtr section = builtNow[i] ? mergedFresh[merged++] : nullptr;
    if (section) {
      result.sections.push_back(section);
      result.reused.emplace_back();
    }
    next.entries.push_back(BuiltSections::record(std::move(descriptors[i]), std::move(section)));
  }
  // The ids shown are the built ones and the reused ones: unique when the built ones are.
  if (freshUnique) {
    next.shownCount = result.sections.size();
    next.copies = std::move(copies);
    built = std::move(next);
  }
  return result;
}

// What the note's metadata lines declare for it: those not removed, in line order.
markup::MetadataValues noteMetadataOf(const std::vector<ItemNodePtr>& nodes) {
  std::vector<markup::MetadataEntry> entries;
  for (const ItemNodePtr& node : nodes) {
    if (node->type() != markup::ItemType::metadata || node->isRemoved()) continue;
    entries.push_back({node->ownLanguageHint(), node->contentRawText()});
  }
  return markup::MetadataValues::parse(entries);
}

}  // namespace

CategoryLists NoteRenderInstance::categoryLists() const {
  return CategoryLists::of(displayPreference.get());
}

void NoteRenderInstance::finishSectionRebuild(const RebuildInput& input, int64_t itemsHash,
                                              int64_t prefHash, const RenderInputDigest& digest,
                                              const std::vector<ItemNodePtr>& previous,
                                              const std::vector<ItemNodePtr>& nodes, bool anyBuilt,
                                              SameItemRuns known) {
  lastRebuildCause = RebuildCause::data;
  if (anyBuilt && itemsHash != lastItemsHash) {
    deriveEditEvents(previous, nodes, known);
  } else {
    clearEditEvents(*this);
  }
  recordBuiltInput(input, itemsHash, prefHash, digest);
}

markup::TableFormat NoteRenderInstance::tableFormat() const {
  return tableFormatSource ? tableFormatSource() : markup::TableFormat::kestrow;
}

void NoteRenderInstance::recordBuiltInput(const RebuildInput& input, int64_t itemsHash,
                                          int64_t prefHash, const RenderInputDigest& digest) {
  lastItemsHash = itemsHash;
  lastPrefHash = prefHash;
  lastNodes = input.nodes;
  lastDocument = input.document;
  lastFootnotePairs = input.footnotePairs;
  lastRenderDigest = digest;
}

void NoteRenderInstance::resolveDisplayPreference() {
  DisplayPreference candidate;
  if (cachedDisplayPreference) {
    candidate = *cachedDisplayPreference;
  } else if (deps) {
    std::optional<DisplayPreference> stored;
    if (deps->displayPreferenceStore) {
      stored = deps->displayPreferenceStore->prefs(*vaultPath.get());
    }
    candidate = stored ? *stored : basePreference();
    cachedDisplayPreference = candidate;
  } else {
    candidate = basePreference();
  }
  if (displayPreference.get() != candidate) displayPreference.set(candidate);
  std::set<kf::Text> keys(candidate.collapsedSections.begin(), candidate.collapsedSections.end());
  if (collapsedSections.get() != keys) collapsedSections.set(std::move(keys));
}

void NoteRenderInstance::deriveEditEvents(const std::vector<ItemNodePtr>& previous,
                                          const std::vector<ItemNodePtr>& nodes,
                                          SameItemRuns known) {
  assert((!known.linesRise || *known.linesRise == linesRise(nodes)) &&
         "the rise of the lines a rebuild knows is the one a walk over the items finds");
  // Runs of their own: runs cleared in place would keep the room of an earlier edit's.
  LineRuns lines;
  // Against no items every item is new: nothing needs hashing to say so.
  if (previous.empty()) {
    for (const ItemNodePtr& node : nodes) lines.push(node->lineNumber());
    lastNodesRise = known.linesRise;
  } else {
    AddedItems added = addedItems(previous, nodes, lastSyncCursorLine, known);
    for (const size_t i : added.indices) lines.push(nodes[i]->lineNumber());
    lastNodesRise = added.linesRise;
  }
  lines.shrinkToFit();
  lastAddedLineRuns = std::move(lines);
  lastExternalEditEvents = std::move(pendingExternalEvents);
  pendingExternalEvents.clear();
}

bool NoteRenderInstance::rebuild(RebuildInput input) {
  kf::assertMain();
  // Items change in place only between rebuilds: what the timers read stands until the end.
  struct Rebuilding {
    NoteRenderInstance& instance;
    explicit Rebuilding(NoteRenderInstance& held) : instance(held) {
      instance.isRebuilding = true;
      ++instance.rebuildsBegun;
      instance.rebuildTimerReading.reset();
      instance.timerItemsVouch.reset();
    }
    ~Rebuilding() {
      instance.isRebuilding = false;
      instance.rebuildTimerReading.reset();
      instance.timerItemsVouch.reset();
    }
    Rebuilding(const Rebuilding&) = delete;
    Rebuilding& operator=(const Rebuilding&) = delete;
  } rebuilding(*this);
  // Logged as the rows have taken the new nodes in, for timing typing from outside the program.
  static const kf::Logger log("NoteRenderInstance");
  std::optional<kf::Signpost> timed;
  if (kf::Signpost::isEnabled()) timed.emplace(log, "PaneRowsRebuild");
  const std::vector<ItemNodePtr>& nodes = input.nodes.get();
  const std::optional<kf::SharedList<ItemNodePtr>> previous = lastNodes;

  if (vaultPath.get()) resolveDisplayPreference();
  const int64_t itemsHash = input.itemsHash ? *input.itemsHash : itemsHashOf(nodes);
  const int64_t prefHash = preferenceHashOf(displayPreference.get());
  reconcileInlineTimerCache(nodes, itemsHash, input.touched);
  const bool formattingDisabled = inlineFormattingDisabled();
  const markup::PrefixMapping mapping = currentPrefixMapping();

  kf::Text mappingText = mapping.rawValue();
  if (!cachedTransformConfigInputs ||
      *cachedTransformConfigInputs != std::make_pair(mappingText, formattingDisabled)) {
    kf::Hasher hasher;
    hasher.combineText(mappingText);
    hasher.combineBool(formattingDisabled);
    cachedTransformConfigHash = finishSigned(hasher);
    cachedTransformConfigInputs = std::make_pair(std::move(mappingText), formattingDisabled);
  }
  if (!cachedFootnoteHashPairs || *cachedFootnoteHashPairs != input.footnotePairs) {
    cachedFootnoteHash = footnoteHashOf(input.footnotePairs);
    cachedFootnoteHashPairs = input.footnotePairs;
  }
  const RenderInputDigest digest{.structureFold = input.renderStructureFold
                                                      ? *input.renderStructureFold
                                                      : renderStructureFoldOf(nodes),
                                 .prefHash = prefHash,
                                 .footnoteHash = *cachedFootnoteHash,
                                 .transformConfigHash = *cachedTransformConfigHash};
  const bool digestMatches = lastRenderDigest && *lastRenderDigest == digest;
  const bool automatic = input.window.kind == RebuildWindow::Kind::automatic;

  // Quiet skip.
  if (automatic && !input.force && itemsHash == lastItemsHash && prefHash == lastPrefHash) {
    lastRenderDigest = digest;
    return false;
  }

  // In-place refresh: the same items, some as new objects, whose words (new objects' and those
  // the edit changed in place) leave every find line's reading as it was: the digest does not see
  // words that only a reading reads.
  if (previous && previous->size() == nodes.size() && automatic && digestMatches && !input.force) {
    std::unordered_map<const document::ItemNode*, ItemNodePtr> replaced;
    bool sameItems = true;
    const std::vector<ItemNodePtr>& shown = previous->get();
    // The list shown itself holds the same objects at every row: nothing to compare.
    const size_t compared = previous->shares(input.nodes) ? 0 : nodes.size();
    for (size_t i = 0; i < compared; ++i) {
      const ItemNodePtr& before = shown[i];
      if (before == nodes[i]) continue;
      if (before->id() != nodes[i]->id() || !keptFindReadings.keptWith(*nodes[i])) {
        sameItems = false;
        break;
      }
      replaced.emplace(before.get(), nodes[i]);
    }
    if (sameItems && !keptFindReadings.readings.empty()) {
      sameItems = touchedLinesKeepReadings(keptFindReadings, input.touched, nodes);
    }
    if (sameItems) {
      if (cachedTimerNodes) {
        const bool timerReplaced =
            std::any_of(cachedTimerNodes->value.begin(), cachedTimerNodes->value.end(),
                        [&](const ItemNodePtr& node) { return replaced.contains(node.get()); });
        if (timerReplaced) invalidateTimerCaches();
      }
      // The items are the last rebuild's, changed in place only on the lines the edits touched:
      // the timers read as they did but for those lines and the lines resolved anew.
      vouchForTimerItems(input, std::nullopt);
      if (!replaced.empty()) {
        std::unordered_set<const RenderedSection*> swappedSections;
        for (const RenderedSectionPtr& section : sections.get()) {
          for (const CategoryGroupPtr& group : section->categoryGroups()) {
            const GroupNodes groupNodes = group->nodes();
            const bool touched =
                std::any_of(groupNodes.begin(), groupNodes.end(),
                            [&](const ItemNodePtr& node) { return replaced.contains(node.get()); });
            if (!touched) continue;
            swappedSections.insert(section.get());
            std::vector<ChunkValue> chunks;
            chunks.reserve(group->chunkNodes().size());
            for (const ChunkValue& chunk : group->chunkNodes()) {
              chunks.push_back(chunk.replacingItems(replaced));
            }
            group->setChunkNodes(std::move(chunks));
          }
        }
        if (builtSections && !swappedSections.empty()) {
          // The descriptor names the objects shown, which a build of it would no longer give
          // back as the shown section.
          for (BuiltSections::Entry& entry : builtSections->entries) {
            if (!entry.shown || !swappedSections.contains(entry.shown.get())) continue;
            entry.stale = true;
            for (ItemNodePtr& node : entry.descriptor.nodes) {
              if (const auto found = replaced.find(node.get()); found != replaced.end()) {
                node = found->second;
              }
            }
          }
        }
      }
      clearEditEvents(*this);
      lastItemsHash = itemsHash;
      lastPrefHash = prefHash;
      lastNodes = input.nodes;
      lastDocument = input.document;
      lastFootnotePairs = input.footnotePairs;
      lastRebuildCause = RebuildCause::data;
      // A timer typed into a line or taken out of it, or one whose words changed, comes this
      // way too: the notifications follow it (and send nothing when the timers read the same).
      if (vaultPath.get()) synchroniseTimers();
      return false;
    }
  }

  if (automatic && !input.force) {
    const std::optional<bool> touchedOnly =
        rebuildTouchedSections(input, digest, itemsHash, prefHash);
    if (touchedOnly) return *touchedOnly;
    const std::optional<bool> heading = rebuildHeadingSection(input, digest, itemsHash, prefHash);
    if (heading) return *heading;
    const std::optional<bool> spliced = rebuildSplicedSections(input, digest, itemsHash, prefHash);
    if (spliced) return *spliced;
  }

  // Full rebuild, content side. The find readings are carried over an edit in one place where
  // they provably stay. Items the edits changed in place are the same objects as shown, which the
  // runs kept at both ends take for unchanged: their words must keep every answer too.
  const WholeTextReadings* readingsBefore = nullptr;
  ItemEdit edit;
  const bool inPlaceEditsKeepReadings =
      !input.touched || input.touched->touchedLines.empty() ||
      touchedLinesKeepReadings(keptFindReadings, input.touched, nodes);
  if (previous && !keptFindReadings.readings.empty() && inPlaceEditsKeepReadings) {
    const std::vector<ItemNodePtr>& shown = previous->get();
    const auto [head, tail] = keptRunsOf(shown, nodes);
    readingsBefore = &keptFindReadings;
    edit.removed = std::span(shown).subspan(head, shown.size() - head - tail);
    edit.added = std::span(nodes).subspan(head, nodes.size() - head - tail);
  }
  DisplayNodes display =
      resolveFindDirectives(nodes, mapping, formattingDisabled, readingsBefore, edit);
  if (findDirectives.get() != display.directives) findDirectives.set(std::move(display.directives));
  keptFindReadings = std::move(display.readings);
  std::vector<kf::Text> removedHeadings;
  {
    std::vector<markup::MetadataEntry> entries;
    for (const ItemNodePtr& node : nodes) {
      const markup::ItemType type = node->type();
      if (type == markup::ItemType::heading && node->isRemoved()) {
        removedHeadings.push_back(node->contentRawText());
      }
      if (type != markup::ItemType::metadata || node->isRemoved()) continue;
      entries.push_back({node->ownLanguageHint(), node->contentRawText()});
    }
    markup::MetadataValues metadata = markup::MetadataValues::parse(entries);
    if (userMetadata.get() != metadata) userMetadata.set(std::move(metadata));
  }
  if (itemsHash == lastItemsHash) {
    lastRebuildCause = RebuildCause::preference;
  } else {
    lastRebuildCause = prefHash != lastPrefHash ? RebuildCause::both : RebuildCause::data;
  }
  if (itemsHash != lastItemsHash) {
    const std::vector<ItemNodePtr> none;
    deriveEditEvents(previous ? previous->get() : none, nodes);
  } else {
    clearEditEvents(*this);
  }
  recordBuiltInput(input, itemsHash, prefHash, digest);

  const CategoryLists lists = categoryLists();
  const markup::TableFormat tableFormat = this->tableFormat();

  // Sections, or a window of them on a first build of a long note.
  std::vector<RenderedSectionPtr> fresh;
  std::optional<std::vector<StubDescriptorPtr>> stubs;
  std::optional<DeepBand> band;
  bool windowed = false;
  std::optional<MergedSections> built;
  if ((automatic && previous) || input.window.kind == RebuildWindow::Kind::complete) {
    std::vector<DisplayCopy> copies;
    std::vector<SectionDescriptor> descriptors = makeSectionDescriptors(
        display.nodes, lists.hidden, input.footnotePairs, std::nullopt, &copies);
    built = buildAndMerge(std::move(descriptors), std::move(copies), lists, tableFormat,
                          sections.get(), builtSections, detectCodeLanguage);
    if (builtSections) builtSections->removedHeadings = std::move(removedHeadings);
  } else {
    builtSections.reset();
    const std::vector<SectionDescriptor> descriptors =
        makeSectionDescriptors(display.nodes, lists.hidden, input.footnotePairs);
    const int64_t count = std::ssize(descriptors);
    int64_t lower = 0;
    int64_t upper = count;
    if (input.window.kind == RebuildWindow::Kind::range) {
      lower = std::clamp<int64_t>(input.window.lower, 0, count);
      upper = std::clamp<int64_t>(input.window.upper, lower, count);
      windowed = true;
    } else if (count > windowSize) {
      const auto* anchor =
          pendingScrollRestore ? std::get_if<ScrollAnchor>(&*pendingScrollRestore) : nullptr;
      const std::optional<int64_t> firstStart = startLineOf(descriptors.front());
      if (anchor == nullptr || anchor->lineNumber < 0) {
        upper = windowSize;
        windowed = true;
      } else if (firstStart && anchor->lineNumber < *firstStart) {
        // The anchor lies before every section: build it all at once.
      } else {
        int64_t index = count - 1;
        for (int64_t i = 0; i < count; ++i) {
          const std::optional<int64_t> start = startLineOf(descriptors[i]);
          if (start && *start > anchor->lineNumber) {
            index = std::max<int64_t>(i - 1, 0);
            break;
          }
        }
        lower = std::max<int64_t>(index - windowSize / 2, 0);
        upper = std::min(lower + windowSize, count);
        lower = upper - windowSize;
        band = DeepBand{lower, upper, count};
        windowed = true;
      }
    }
    if (input.window.kind == RebuildWindow::Kind::range || band) {
      stubs.emplace();
      for (int64_t i = 0; i < count; ++i) {
        if (i >= lower && i < upper) continue;
        const SectionDescriptor& d = descriptors[i];
        stubs->push_back(std::make_shared<const StubDescriptor>(
            StubDescriptor{.sectionID = sectionID(d.heading, d.key, d.idOrdinal, d.headingNodeID()),
                           .key = d.key,
                           .heading = d.heading,
                           .headingSegments = d.headingSegments.copy(),
                           .descriptorIndex = i,
                           .startLine = startLineOf(d),
                           .rawNodes = d.nodes,
                           .hasHeading = d.heading.has_value()}));
      }
    }
    for (int64_t i = lower; i < upper; ++i) {
      if (auto section = buildSection(descriptors[i], lists, tableFormat)) {
        fresh.push_back(std::move(section));
      }
    }
  }
  std::vector<RenderedSectionPtr> merged;
  if (built) {
    merged = std::move(built->sections);
  } else {
    completeCodeLanguages(fresh, detectCodeLanguage);
    merged = mergeSections(sections.get(), fresh);
  }
  if (merged != sections.get()) sections.set(std::move(merged));

  timerSectionsChanged();
  if (built) {
    rebuildLineIndexes(built->reused);
  } else {
    rebuildLineIndexes();
  }
  if (vaultPath.get()) synchroniseTimers();

  if (input.window.kind == RebuildWindow::Kind::range) {
    windowedStubDescriptors = std::move(stubs);
  } else if (windowed) {
    windowedDeferredNodes = input.nodes;
    windowedDeferredDocument = input.document;
    windowedDeferredFootnotePairs = input.footnotePairs;
    windowedDeferredItemsHash = itemsHash;
    windowedStubDescriptors = std::move(stubs);
    windowedDeepBand = band;
    if (band) deepRestorePinActive = true;
    scheduleConvergence();
  } else {
    windowedDeferredNodes.reset();
    windowedDeferredDocument.reset();
    windowedDeferredFootnotePairs.clear();
    windowedStubDescriptors.reset();
    windowedDeepBand.reset();
  }
  return true;
}

std::optional<bool> NoteRenderInstance::rebuildTouchedSections(const RebuildInput& input,
                                                               const RenderInputDigest& digest,
                                                               int64_t itemsHash,
                                                               int64_t prefHash) {
  using markup::ItemType;
  // Only the touched items can draw otherwise, they stay on their lines, and nothing but the
  // drawn structure of the rows differs from the last build.
  if (!input.touched || !input.changedBesideTouched || !lastRenderDigest || !builtSections ||
      !lastNodes)
    return std::nullopt;
  const document::TouchedCategories& touched = *input.touched;
  if (touched.lineStructureChanged || touched.fellBackToFullRebuild ||
      touched.touchedLines.empty() ||
      !std::includes(touched.touchedLines.begin(), touched.touchedLines.end(),
                     input.changedBesideTouched->begin(), input.changedBesideTouched->end()))
    return std::nullopt;
  if (digest.prefHash != lastRenderDigest->prefHash ||
      digest.footnoteHash != lastRenderDigest->footnoteHash ||
      digest.transformConfigHash != lastRenderDigest->transformConfigHash)
    return std::nullopt;
  // A windowed build still has sections to come.
  if (windowedDeferredNodes || windowedStubDescriptors || windowedDeepBand) return std::nullopt;
  const SectionSplice::Stamp stampBefore = sectionStamp();
  const std::vector<ItemNodePtr>& nodes = input.nodes.get();
  const std::vector<ItemNodePtr>& shown = lastNodes->get();
  if (shown.size() != nodes.size()) return std::nullopt;

  // A new object off the touched lines must be drawn as the one it replaces (a copy of it made
  // again), and few enough that their sections are soon built.
  constexpr size_t mostNewObjects = 64;
  std::unordered_map<const document::ItemNode*, ItemNodePtr> replaced;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (shown[i] == nodes[i] || touched.touchedLines.contains(nodes[i]->lineNumber())) continue;
    if (replaced.size() == mostNewObjects || shown[i]->id() != nodes[i]->id() ||
        !sync::sameButPlace(*shown[i], *nodes[i]) ||
        shown[i]->lineNumber() != nodes[i]->lineNumber())
      return std::nullopt;
    replaced.emplace(shown[i].get(), nodes[i]);
  }
  const size_t untouchedObjects = replaced.size();
  // The touched items, as shown and as they are now, one on each touched line (the rows ascend
  // by line): each a table row, a comment or a metadata line before and after, whose words reach
  // no find line's reading and no footnote. The words of a heading name its section, and a find
  // line's change what other lines show.
  bool touchesMetadata = false;
  // The first touched item and the one after the last: the others draw as they did.
  size_t firstTouched = nodes.size();
  size_t touchedEnd = 0;
  for (const int64_t line : touched.touchedLines) {
    const auto at = std::partition_point(nodes.begin(), nodes.end(), [&](const ItemNodePtr& node) {
      return node->lineNumber() < line;
    });
    if (at == nodes.end() || (*at)->lineNumber() != line ||
        (at + 1 != nodes.end() && (*(at + 1))->lineNumber() == line))
      return std::nullopt;
    const ItemNodePtr& now = *at;
    const auto index = static_cast<size_t>(at - nodes.begin());
    firstTouched = std::min(firstTouched, index);
    touchedEnd = std::max(touchedEnd, index + 1);
    const ItemNodePtr& before = shown[index];
    if (before->id() != now->id() || before->lineNumber() != line) return std::nullopt;
    const ItemType type = now->type();
    if (type != before->type() ||
        (type != ItemType::table && type != ItemType::comment && type != ItemType::metadata))
      return std::nullopt;
    if (!now->contentSentinels().empty() || !before->contentSentinels().empty())
      return std::nullopt;
    if (!keptFindReadings.keptWith(*now)) return std::nullopt;
    touchesMetadata = touchesMetadata || type == ItemType::metadata;
    replaced.emplace(before.get(), now);
  }
  if (replaced.size() != untouchedObjects + touched.touchedLines.size()) return std::nullopt;
  if (!keptFindReadings.readings.empty() &&
      !touchedLinesKeepReadings(keptFindReadings, input.touched, nodes))
    return std::nullopt;

  const CategoryLists lists = categoryLists();
  const markup::TableFormat tableFormat = this->tableFormat();
  const std::vector<RenderedSectionPtr>& current = sections.get();
  if (builtSections->lists != lists || builtSections->tableFormat != tableFormat ||
      builtSections->shownCount != current.size())
    return std::nullopt;

  // The sections that hold a touched item, built again from their descriptors with the items
  // as they are now; each touched item must be found in one.
  struct Rebuilt {
    size_t entry = 0;
    size_t shownAt = 0;
    SectionDescriptor descriptor;
    RenderedSectionPtr section;
  };
  std::vector<Rebuilt> rebuilt;
  std::unordered_set<const document::ItemNode*> found;
  size_t shownAt = 0;
  for (size_t j = 0; j < builtSections->entries.size(); ++j) {
    const BuiltSections::Entry& entry = builtSections->entries[j];
    const size_t at = entry.shown ? shownAt++ : SIZE_MAX;
    const bool holds =
        std::any_of(entry.descriptor.nodes.begin(), entry.descriptor.nodes.end(),
                    [&](const ItemNodePtr& node) { return replaced.contains(node.get()); });
    if (!holds) continue;
    if (!entry.shown || current[at] != entry.shown) return std::nullopt;
    SectionDescriptor descriptor = entry.descriptor;
    for (ItemNodePtr& node : descriptor.nodes) {
      if (const auto it = replaced.find(node.get()); it != replaced.end()) {
        found.insert(node.get());
        node = it->second;
      }
    }
    RenderedSectionPtr section = buildSection(descriptor, lists, tableFormat);
    if (!section || section->id() != entry.shown->id()) return std::nullopt;
    rebuilt.push_back({.entry = j,
                       .shownAt = at,
                       .descriptor = std::move(descriptor),
                       .section = std::move(section)});
  }
  // An item no section holds was left out of every one (removed, ignored, completed or of a
  // hidden category), which neither its words nor a copy change: it must still be left out.
  for (const auto& [before, now] : replaced) {
    if (found.contains(before)) continue;
    const bool leftOut = now->isRemoved() || now->isIgnored() ||
                         (now->isCompleted() && now->type() != ItemType::task) ||
                         isHiddenCategory(*now, lists.hidden);
    if (!leftOut) return std::nullopt;
  }

  // The line indexes follow where each line is drawn: kept while the sections built again draw
  // their lines where the shown ones did.
  const bool placesKept = std::all_of(rebuilt.begin(), rebuilt.end(), [&](const Rebuilt& one) {
    return sameLinePlaces(*current[one.shownAt], *one.section);
  });

  // From here on the build is this one.
  std::vector<RenderedSectionPtr> fresh;
  fresh.reserve(rebuilt.size());
  for (const Rebuilt& one : rebuilt) fresh.push_back(one.section);
  completeCodeLanguages(fresh, detectCodeLanguage);
  std::vector<RenderedSectionPtr> next = current;
  for (Rebuilt& one : rebuilt) {
    const std::vector<RenderedSectionPtr> merged =
        mergeSections({current[one.shownAt]}, {one.section});
    next[one.shownAt] = merged.front();
    builtSections->entries[one.entry] =
        BuiltSections::record(std::move(one.descriptor), merged.front());
  }
  if (touchesMetadata) {
    markup::MetadataValues metadata = noteMetadataOf(nodes);
    if (userMetadata.get() != metadata) userMetadata.set(std::move(metadata));
  }
  // Without a section built again, the edit changed nothing shown: as after an in-place refresh.
  const bool anyBuilt = !rebuilt.empty();
  // No item moved: the lines rise as they did.
  finishSectionRebuild(
      input, itemsHash, prefHash, digest, shown, nodes, anyBuilt,
      SameItemRuns{
          .head = firstTouched, .tail = nodes.size() - touchedEnd, .linesRise = lastNodesRise});
  if (!anyBuilt) return false;
  ++touchedRebuilds;
  if (next != current) sections.set(std::move(next));
  timerSectionsChanged();
  // Every section but those built again is the object shown, on the lines it was on: a pane
  // that planned the shown sections plans only the rebuilt ones again.
  std::vector<std::optional<int64_t>> keptShifts(sections.get().size(), 0);
  for (const Rebuilt& one : rebuilt) keptShifts[one.shownAt].reset();
  lastSectionSplice =
      SectionSplice{.from = stampBefore, .to = sectionStamp(), .shifts = std::move(keptShifts)};
  if (!placesKept) rebuildLineIndexes();
  if (vaultPath.get()) synchroniseTimers();
  return true;
}

}  // namespace kestrow::rendered

namespace kestrow::rendered {

namespace {

// Whether an item an edit took out or put in reaches no section but its own and no footnote:
// local content of no hidden category, a comment or a metadata line, without a footnote sentinel
// or definition. A comment's words name no section and no find reads them. A metadata line is
// ignored by the note's resolve, so no section shows it, and its words name none; what it
// declares for the note is read again where one comes, goes or is resolved anew.
bool staysInItsSection(const document::ItemNode& item, const std::vector<kf::Text>& hidden) {
  const markup::ItemType type = item.type();
  return (markup::isLocalContent(type) || type == markup::ItemType::comment ||
          type == markup::ItemType::metadata) &&
         item.contentSentinels().empty() && !isHiddenCategory(item, hidden);
}

bool isMetadataLine(const ItemNodePtr& item) { return item->type() == markup::ItemType::metadata; }

// Whether the metadata lines among `then` declare for the note what those among `now` do: the
// same words under the same scope, in order, of the lines not removed.
bool declareTheSame(std::span<const ItemNodePtr> then, std::span<const ItemNodePtr> now) {
  const auto declares = [](const ItemNodePtr& item) {
    return isMetadataLine(item) && !item->isRemoved();
  };
  auto a = std::find_if(then.begin(), then.end(), declares);
  auto b = std::find_if(now.begin(), now.end(), declares);
  for (; a != then.end() && b != now.end(); a = std::find_if(a + 1, then.end(), declares),
                                            b = std::find_if(b + 1, now.end(), declares)) {
    if ((*a)->ownLanguageHint() != (*b)->ownLanguageHint() ||
        (*a)->contentRawText() != (*b)->contentRawText())
      return false;
  }
  return a == then.end() && b == now.end();
}

// Whether splitting a note into sections shows `item` (of no hidden category) in its section.
bool shownInSection(const document::ItemNode& item) {
  return !item.isRemoved() && !item.isIgnored() &&
         (!item.isCompleted() || item.type() == markup::ItemType::task);
}

// Whether `item` makes its section one that has items.
bool countsAsItem(const document::ItemNode& item) {
  return item.type() != markup::ItemType::plainText || !item.contentRawText().empty();
}

// Where the sync spliced the very list last built, the rows it made: the new rows' place in the
// items now, by index, with the rows off them it made afresh. Else none, and the items are told
// apart by their objects.
struct MadeRows {
  size_t head = 0;
  size_t addedEnd = 0;
  std::span<const size_t> remade;
};

std::optional<MadeRows> madeRowsOf(const sync::SplicedLines& splice,
                                   const kf::SharedList<ItemNodePtr>& shown,
                                   const std::vector<ItemNodePtr>& nodes, int64_t newEnd) {
  // The list the sync spliced is alive while it is compared: the one shown is held here.
  if (splice.rowsSplicedFrom == nullptr || splice.rowsSplicedFrom != shown.shared().get())
    return std::nullopt;
  const size_t after = nodes.size();
  if (splice.rowsAt > after || splice.rowsMade > after - splice.rowsAt) return std::nullopt;
  const size_t head = splice.rowsAt;
  const size_t addedEnd = head + splice.rowsMade;
  // The same places as the first item on or below each line, where the lines rise.
  const auto splitsAt = [&](size_t index, int64_t line) {
    return (index == 0 || nodes[index - 1]->lineNumber() < line) &&
           (index == after || nodes[index]->lineNumber() >= line);
  };
  constexpr int64_t noEnd = std::numeric_limits<int64_t>::max();
  if (!splitsAt(head, splice.from) ||
      (newEnd == noEnd ? addedEnd != after : !splitsAt(addedEnd, newEnd)))
    return std::nullopt;
  return MadeRows{.head = head, .addedEnd = addedEnd, .remade = splice.rowsRemade};
}

#ifndef NDEBUG
// Whether every item off `made`'s rows is the object shown in its place, as the sync says.
bool madeRowsHoldTheRest(const MadeRows& made, const std::vector<ItemNodePtr>& shown,
                         const std::vector<ItemNodePtr>& nodes) {
  const size_t tail = nodes.size() - made.addedEnd;
  const auto remade = [&](size_t i) {
    return std::binary_search(made.remade.begin(), made.remade.end(), i);
  };
  for (size_t i = 0; i < made.head; ++i) {
    if (shown[i] != nodes[i] && !remade(i)) return false;
  }
  for (size_t i = made.addedEnd, k = shown.size() - tail; i < nodes.size(); ++i, ++k) {
    if (shown[k] != nodes[i] && !remade(i)) return false;
  }
  return true;
}
#endif

// The entry whose section holds what stands on `line` and below until the next heading or
// rule: the last one a heading or rule above `line` opens, else the one before the first
// heading. None where no section opens above the line (one would come).
std::optional<size_t> entryAbove(const BuiltSections& built, int64_t line) {
  for (size_t j = built.entries.size(); j-- > 0;) {
    const std::optional<int64_t>& key = built.entries[j].descriptor.key;
    if (!key) return j;
    if (*key < line) return j;
  }
  return std::nullopt;
}

}  // namespace

NoteRenderInstance::SectionSplice::Stamp NoteRenderInstance::sectionStamp() const {
  return {.sectionRevision = timerSectionRevision.get(),
          .chunkAssignments = CategoryGroup::chunkAssignments()};
}

std::optional<bool> NoteRenderInstance::rebuildSplicedSections(const RebuildInput& input,
                                                               const RenderInputDigest& digest,
                                                               int64_t itemsHash,
                                                               int64_t prefHash) {
  if (!input.splice || !input.touched || !input.changedBesideTouched || !lastRenderDigest ||
      !builtSections || !lastNodes || !cachedTransformConfigInputs)
    return std::nullopt;
  const document::TouchedCategories& touched = *input.touched;
  if (!touched.lineStructureChanged || touched.fellBackToFullRebuild ||
      !touched.touchedLines.empty())
    return std::nullopt;
  if (digest.prefHash != lastRenderDigest->prefHash ||
      digest.transformConfigHash != lastRenderDigest->transformConfigHash)
    return std::nullopt;
  // A windowed build still has sections to come.
  if (windowedDeferredNodes || windowedStubDescriptors || windowedDeepBand) return std::nullopt;
  const SectionSplice::Stamp stampBefore = sectionStamp();

  const int64_t from = input.splice->from;
  const int64_t oldEnd = input.splice->oldEnd;
  const int64_t delta = input.splice->delta;
  constexpr int64_t noEnd = std::numeric_limits<int64_t>::max();
  const int64_t newEnd = oldEnd == noEnd ? noEnd : oldEnd + delta;
  if (from > oldEnd || newEnd < from) return std::nullopt;
  // Where a line of the last build is now; none for the lines the edit replaced.
  const auto movedLine = [&](int64_t line) -> std::optional<int64_t> {
    if (line < from) return line;
    if (line >= oldEnd) return line + delta;
    return std::nullopt;
  };
  // The rows the sync made afresh off the edited lines are new objects, and those it only
  // restamped draw as they did: both are told apart below by their objects.
  // The footnotes are those of the last build, moved with their lines.
  const std::vector<search::FootnotePair>& pairsNow = input.footnotePairs;
  if (pairsNow.size() != lastFootnotePairs.size()) return std::nullopt;
  for (size_t k = 0; k < pairsNow.size(); ++k) {
    const search::FootnotePair& then = lastFootnotePairs[k];
    const search::FootnotePair& now = pairsNow[k];
    if (then.sentinelOrdinal != now.sentinelOrdinal ||
        then.sentinelCharOffset != now.sentinelCharOffset ||
        then.definitionLineNumber.has_value() != now.definitionLineNumber.has_value())
      return std::nullopt;
    if (then.sentinelLineNumber < 0 ? then.sentinelLineNumber != now.sentinelLineNumber
                                    : movedLine(then.sentinelLineNumber) != now.sentinelLineNumber)
      return std::nullopt;
    if (then.definitionLineNumber &&
        movedLine(*then.definitionLineNumber) != *now.definitionLineNumber)
      return std::nullopt;
  }

  // The items the edit took out and put in: those between the runs of the same objects at both
  // ends, few, on the edited lines, and each staying in its section.
  const CategoryLists lists = categoryLists();
  const std::vector<ItemNodePtr>& nodes = input.nodes.get();
  const std::vector<ItemNodePtr>& shown = lastNodes->get();
  const size_t before = shown.size();
  const size_t after = nodes.size();
  // The items run in line order: those above the edit, those of its lines, those below.
  const auto firstAt = [&](int64_t line) {
    return static_cast<size_t>(
        std::partition_point(nodes.begin(), nodes.end(),
                             [&](const ItemNodePtr& node) { return node->lineNumber() < line; }) -
        nodes.begin());
  };
  const std::optional<MadeRows> made = madeRowsOf(*input.splice, *lastNodes, nodes, newEnd);
  const size_t head = made ? made->head : firstAt(from);
  const size_t addedEnd = made ? made->addedEnd : newEnd == noEnd ? after : firstAt(newEnd);
  const size_t tail = after - addedEnd;
  if (head + tail > before) return std::nullopt;
  assert((!made || madeRowsHoldTheRest(*made, shown, nodes)) &&
         "the rows the sync did not make are those shown");
  constexpr size_t mostEditedItems = 64;
  const std::span<const ItemNodePtr> removed = std::span(shown).subspan(head, before - head - tail);
  const std::span<const ItemNodePtr> added = std::span(nodes).subspan(head, addedEnd - head);
  if (removed.size() + added.size() > mostEditedItems) return std::nullopt;
  // The headings among the edited lines, which must be those shown, on their lines, neither
  // removed nor moved (as a Return or a paste at a heading's end leaves it): the sections around
  // them stay apart where they were. One whose words or level changed retitles its section,
  // which is built again with its heading as it is now, as a section of its own.
  std::vector<const document::ItemNode*> headingsThen;
  std::vector<const document::ItemNode*> headingsNow;
  for (const ItemNodePtr& item : removed) {
    if (item->type() == markup::ItemType::heading) headingsThen.push_back(item.get());
  }
  for (const ItemNodePtr& item : added) {
    if (item->type() == markup::ItemType::heading) headingsNow.push_back(item.get());
  }
  if (headingsThen.size() != headingsNow.size()) return std::nullopt;
  std::vector<int64_t> keptHeadings;
  std::vector<const document::ItemNode*> retitledHeadings;
  // The words each retitled section showed.
  std::vector<HeadingText> retitledFrom;
  // The section a heading on `line` opened in the last build, as built. The heading item shown
  // is no witness of the words its section shows: an edit in place that a later edit's window
  // took in, in the same batch, changed that very object. The entries run in line order, the
  // one before the first heading first.
  const auto builtAt = [&](int64_t line) -> const SectionDescriptor* {
    const std::vector<BuiltSections::Entry>& entries = builtSections->entries;
    const auto at = std::partition_point(
        entries.begin(), entries.end(), [&](const BuiltSections::Entry& entry) {
          return !entry.descriptor.key || *entry.descriptor.key < line;
        });
    return at != entries.end() && at->descriptor.key == line ? &at->descriptor : nullptr;
  };
  for (size_t k = 0; k < headingsThen.size(); ++k) {
    const document::ItemNode& then = *headingsThen[k];
    const document::ItemNode& now = *headingsNow[k];
    const int64_t line = now.lineNumber();
    const auto inPlace = [&](const document::ItemNode& item) {
      const std::optional<int64_t> target = item.cachedSectionHeadingLine();
      return !item.isRemoved() && !item.isIgnored() && !item.isInBlock() &&
             item.contentSentinels().empty() && !item.displayContent() &&
             (!target || *target == line);
    };
    if (then.lineNumber() != line || !inPlace(then) || !inPlace(now)) return std::nullopt;
    const SectionDescriptor* shownAs = builtAt(line);
    if (shownAs == nullptr) return std::nullopt;
    // A heading whose line the edit rewrote is another item, and names another section.
    if (then.id() != now.id() || shownAs->heading != HeadingText(now.sharedContent()) ||
        shownAs->headingSegments != HeadingSegments(now.sharedContent()) ||
        then.typeData() != now.typeData()) {
      retitledHeadings.push_back(&now);
      retitledFrom.push_back(shownAs->heading);
    }
    keptHeadings.push_back(line);
  }
  const auto keptHeading = [&](int64_t line) {
    return std::find(keptHeadings.begin(), keptHeadings.end(), line) != keptHeadings.end();
  };
  // The heading as it is now of a section the edit retitled, by its line; none for the others.
  const auto retitledAt = [&](int64_t line) -> const document::ItemNode* {
    for (const document::ItemNode* heading : retitledHeadings) {
      if (heading->lineNumber() == line) return heading;
    }
    return nullptr;
  };
  // The display leaves out the sections of a removed heading's words, whichever heading reads
  // them: a retitled section may come to read or stop reading them.
  if (!retitledHeadings.empty() &&
      std::any_of(nodes.begin(), nodes.end(), [](const ItemNodePtr& n) {
        return n->type() == markup::ItemType::heading && n->isRemoved();
      }))
    return std::nullopt;
  const auto isKeptHeading = [&](const ItemNodePtr& item) {
    return item->type() == markup::ItemType::heading && keptHeading(item->lineNumber());
  };
  // Where a line of the last build is now, a kept heading's included.
  const auto placedLine = [&](int64_t line) -> std::optional<int64_t> {
    if (keptHeading(line)) return line;
    return movedLine(line);
  };
  // Off the edited lines each item is the one shown, or a copy of it made again that draws as
  // it does in its place, in the same section (a copy may read its heading's line moved or
  // not yet): those are swapped in where shown, by the line each was built at. An item the tree
  // parsed again from the same words holds a content of its own, compared by value: a Return at
  // the note's end rewrites its last item's line and moves nothing, so the rows are not built
  // from it, and the next edit finds that item shown as it was.
  constexpr size_t mostCopiesMadeAgain = 4096;
  std::unordered_map<const document::ItemNode*, ItemNodePtr> replaced;
  std::vector<int64_t> replacedLines;
  const auto pairUp = [&](const ItemNodePtr& then, const ItemNodePtr& now, int64_t shift) {
    if (then == now) return true;
    if (replaced.size() == mostCopiesMadeAgain || then->id() != now->id() ||
        !sync::sameButPlace(*then, *now, sync::ContentCompared::byValue) ||
        !now->contentSentinels().empty() || now->type() == markup::ItemType::footnoteDefinition)
      return false;
    const std::optional<int64_t> headingThen = then->cachedSectionHeadingLine();
    const std::optional<int64_t> headingNow = now->cachedSectionHeadingLine();
    if (headingThen.has_value() != headingNow.has_value()) return false;
    if (headingThen && *headingNow != *headingThen) {
      const std::optional<int64_t> moved = placedLine(*headingThen);
      if (moved != headingNow) return false;
    }
    replaced.emplace(then.get(), now);
    replacedLines.push_back(now->lineNumber() - shift);
    return true;
  };
  if (made) {
    // Only the rows the sync made afresh can be other objects.
    for (const size_t i : made->remade) {
      if (i >= after || (i >= head && i < addedEnd)) continue;
      const bool below = i >= addedEnd;
      const ItemNodePtr& then = below ? shown[i - addedEnd + before - tail] : shown[i];
      if (then != nodes[i] && !pairUp(then, nodes[i], below ? delta : 0)) return std::nullopt;
    }
  } else {
    for (size_t i = 0; i < head; ++i) {
      if (shown[i] != nodes[i] && !pairUp(shown[i], nodes[i], 0)) return std::nullopt;
    }
    for (size_t i = addedEnd, k = before - tail; i < after; ++i, ++k) {
      if (shown[k] != nodes[i] && !pairUp(shown[k], nodes[i], delta)) return std::nullopt;
    }
  }
  const auto local = [&](const ItemNodePtr& item) {
    return isKeptHeading(item) || staysInItsSection(*item, lists.hidden);
  };
  if (!std::all_of(removed.begin(), removed.end(), local) ||
      !std::all_of(added.begin(), added.end(), local))
    return std::nullopt;
  // What the metadata lines declare changes with the lines the edit took out and put in where
  // they declare otherwise (a Return or a paste at a metadata line's end puts in what it took
  // out), and with a line a removal came to name or let go, whose row the sync made afresh. Where
  // the sync did not tell its rows, a row it resolved anew may be the very object shown: every
  // one may have been. Items the tree changed in place before the edit declare what they declare
  // now, not what was shown: what they declared shows only in the metadata read before, or
  // else, with none read, any metadata line put in is new.
  const bool declaredInPlace = input.splice->replacedChangedInPlace &&
                               (userMetadata.get() != markup::MetadataValues::empty() ||
                                std::any_of(added.begin(), added.end(), isMetadataLine));
  bool metadataMayChange = !made || declaredInPlace || !declareTheSame(removed, added);
  if (!metadataMayChange) {
    metadataMayChange = std::any_of(made->remade.begin(), made->remade.end(), [&](size_t i) {
      return i < after && isMetadataLine(nodes[i]);
    });
  }
  std::vector<ItemNodePtr> removedShown;
  std::vector<ItemNodePtr> addedShown;
  for (const ItemNodePtr& item : removed) {
    if (shownInSection(*item) && !isKeptHeading(item)) removedShown.push_back(item);
  }
  for (const ItemNodePtr& item : added) {
    if (shownInSection(*item) && !isKeptHeading(item)) addedShown.push_back(item);
  }

  // The find readings stay, moved with their lines (once the build is this one): no line the
  // edit took out showed a term, and none it put in holds one.
  const WholeTextReadings& readings = keptFindReadings;
  if (!readings.readings.empty()) {
    if (!readings.index || readings.madeUnder != cachedTransformConfigInputs) return std::nullopt;
    for (const WholeTextReadings::Reading& reading : readings.readings) {
      if (!movedLine(reading.findLine) || (reading.shownOn && !placedLine(*reading.shownOn)) ||
          (reading.shownOn && retitledAt(*reading.shownOn) != nullptr))
        return std::nullopt;
    }
    for (const ItemNodePtr& item : added) {
      // A kept heading's words were there before, on the same line.
      if (isKeptHeading(item) && retitledAt(item->lineNumber()) == nullptr) continue;
      const kf::Text& text = item->contentRawText();
      for (const uint32_t k : readings.index->candidates(text)) {
        if (kf::findCi(text, readings.readings[k].term).isFound()) return std::nullopt;
      }
    }
  }
  // The find directives move with their lines, in place: only their lines change.
  bool directivesMove = false;
  for (const markup::FindDirective& directive : findDirectives.get()) {
    const std::optional<int64_t> line = movedLine(directive.lineNumber);
    if (!line) return std::nullopt;
    // A directive naming a section by words of its heading reaches the rows of a retitled one
    // whose words, then or now, hold them.
    if (directive.locationHeading) {
      const kf::Text& words = *directive.locationHeading;
      for (size_t r = 0; r < retitledHeadings.size(); ++r) {
        if (kf::localizedCiContains(retitledFrom[r].value_or(kf::Text()), words) ||
            kf::localizedCiContains(retitledHeadings[r]->contentRawText(), words))
          return std::nullopt;
      }
    }
    directivesMove = directivesMove || *line != directive.lineNumber;
  }

  const markup::TableFormat tableFormat = this->tableFormat();
  BuiltSections& built = *builtSections;
  const std::vector<RenderedSectionPtr>& current = sections.get();
  if (built.lists != lists || built.tableFormat != tableFormat ||
      built.shownCount != current.size())
    return std::nullopt;

  // Each entry moves by one count of lines, read from the lines it was built at; the one that
  // held the edited items, and those whose lines the edit moved apart, are built again.
  const size_t entryCount = built.entries.size();
  std::vector<int64_t> shifts(entryCount, 0);
  std::vector<size_t> shownAt(entryCount, SIZE_MAX);
  std::vector<size_t> rebuiltEntries;
  std::vector<bool> swaps(entryCount, false);
  // The entries kept where they were, above the edit.
  std::vector<char> keptAbove(entryCount, 0);
  // The entries that held edited items or lines: at most one that a kept heading does not open.
  std::vector<size_t> editedEntries;
  bool editedUnheaded = false;
  size_t shownCount = 0;
  // The lines, as built, of the items made again off the edited lines.
  int64_t firstReplaced = 0;
  std::vector<bool> replacedAt;
  if (!replacedLines.empty()) {
    const auto [low, high] = std::minmax_element(replacedLines.begin(), replacedLines.end());
    firstReplaced = *low;
    replacedAt.assign(static_cast<size_t>(*high - *low + 1), false);
    for (const int64_t line : replacedLines) replacedAt[static_cast<size_t>(line - *low)] = true;
  }
  const auto lineReplaced = [&](int64_t line) {
    const int64_t slot = line - firstReplaced;
    return slot >= 0 && slot < std::ssize(replacedAt) && replacedAt[static_cast<size_t>(slot)];
  };
  // The lines of the rows made again may lie far apart: only an entry whose lines hold one of
  // them reads its items' lines.
  std::sort(replacedLines.begin(), replacedLines.end());
  const auto replacesWithin = [&](int64_t low, int64_t high) {
    const auto at = std::lower_bound(replacedLines.begin(), replacedLines.end(), low);
    return at != replacedLines.end() && *at <= high;
  };
  for (size_t j = 0; j < entryCount; ++j) {
    const BuiltSections::Entry& entry = built.entries[j];
    if (entry.shown) {
      shownAt[j] = shownCount++;
      if (current[shownAt[j]] != entry.shown) return std::nullopt;
    }

    bool above = false;
    bool below = false;
    bool edited = false;
    const auto place = [&](int64_t line) {
      if (line < from) {
        above = true;
      } else if (line >= oldEnd) {
        below = true;
      } else {
        edited = true;
      }
    };
    if (entry.descriptor.key) place(*entry.descriptor.key);
    // An entry wholly on one side of the edit is placed by its bounds, without reading its
    // items' lines.
    if (entry.hasItems()) {
      if (entry.lastLine < from) {
        above = true;
      } else if (entry.firstLine >= oldEnd) {
        below = true;
      } else {
        for (size_t i = 0, count = entry.items.size(); i < count; ++i) place(entry.itemLine(i));
      }
    }
    if (!replacedAt.empty() && entry.hasItems() &&
        replacesWithin(entry.firstLine, entry.lastLine)) {
      bool replaces = false;
      for (size_t i = 0, count = entry.items.size(); i < count && !replaces; ++i)
        replaces = lineReplaced(entry.itemLine(i));
      swaps[j] = replaces;
    }
    if (edited) {
      const std::optional<int64_t>& key = entry.descriptor.key;
      const bool headed = key && keptHeading(*key) && entry.descriptor.heading;
      if (!headed) {
        if (editedUnheaded || !editedEntries.empty()) return std::nullopt;
        editedUnheaded = true;
      }
      editedEntries.push_back(j);
      rebuiltEntries.push_back(j);
    } else if ((above && below) || entry.stale) {
      // A section whose rows were refreshed in place is built again, as a full build would.
      rebuiltEntries.push_back(j);
    } else if (below) {
      shifts[j] = delta;
    } else if (above) {
      keptAbove[j] = 1;
    }
  }
  // Items put in on lines that held none of a built section's (the first letter on a blank
  // line) go to the section a full build puts them in: the one opened last above the edit, or
  // the one before the first heading. No heading or rule is among them, so they open none.
  std::optional<size_t> adoptedEntry;
  if (editedEntries.empty() && !addedShown.empty() && removedShown.empty()) {
    adoptedEntry = entryAbove(built, from);
    if (!adoptedEntry) return std::nullopt;
    const size_t j = *adoptedEntry;
    keptAbove[j] = 0;
    if (std::find(rebuiltEntries.begin(), rebuiltEntries.end(), j) == rebuiltEntries.end())
      rebuiltEntries.insert(std::upper_bound(rebuiltEntries.begin(), rebuiltEntries.end(), j), j);
    editedEntries.push_back(j);
  }
  if ((!addedShown.empty() || !removedShown.empty()) && editedEntries.empty()) return std::nullopt;
  // Each item put in goes to the section of the last kept heading above it among those edited,
  // else to the first edited section, which no kept heading opens.
  std::vector<size_t> addedTo(addedShown.size(), SIZE_MAX);
  for (size_t a = 0; a < addedShown.size(); ++a) {
    const int64_t line = addedShown[a]->lineNumber();
    for (size_t e = editedEntries.size(); e-- > 0;) {
      const SectionDescriptor& descriptor = built.entries[editedEntries[e]].descriptor;
      const bool headed = descriptor.key && keptHeading(*descriptor.key) && descriptor.heading;
      if ((headed && *descriptor.key < line) || (!headed && e == 0)) {
        addedTo[a] = editedEntries[e];
        break;
      }
    }
    if (addedTo[a] == SIZE_MAX) return std::nullopt;
  }
  size_t removedFound = 0;

  // The display copies of the items the edit moved: made again at their items' lines in the
  // sections built again, and moved with their items in the others, as the items are.
  std::vector<std::pair<size_t, ItemNodePtr>> copiesMadeAgain;
  std::vector<size_t> copiesMoved;
  // A copy in an entry kept above the edit stays with its item: neither moved since the copy
  // was made or last moved with it, on its line.
  std::vector<size_t> copiesToPlace;
  copiesToPlace.reserve(built.copies.size());
  for (size_t c = 0; c < built.copies.size(); ++c) {
    const DisplayCopy& copy = built.copies[c];
    if (copy.descriptor >= entryCount) return std::nullopt;
    assert(
        (!keptAbove[copy.descriptor] || (copy.copy->lineNumber() < from &&
                                         copy.source->lineNumber() == copy.copy->lineNumber())) &&
        "a copy above the edit stands on its item's line");
    if (!keptAbove[copy.descriptor]) copiesToPlace.push_back(c);
  }
  for (size_t k = 0; k < copiesToPlace.size(); ++k) {
    if (k + itemReadAhead < copiesToPlace.size()) {
      const DisplayCopy& ahead = built.copies[copiesToPlace[k + itemReadAhead]];
      __builtin_prefetch(ahead.copy.get());
      __builtin_prefetch(ahead.source.get());
    }
    const size_t c = copiesToPlace[k];
    const DisplayCopy& copy = built.copies[c];
    const int64_t line = copy.copy->lineNumber();
    const std::optional<int64_t> now = movedLine(line);
    if (!now || copy.source->lineNumber() != *now) return std::nullopt;
    if (*now == line) continue;
    const bool rebuiltHere = std::find(rebuiltEntries.begin(), rebuiltEntries.end(),
                                       copy.descriptor) != rebuiltEntries.end();
    if (rebuiltHere) {
      ItemNodePtr fresh = copy.source->clone();
      fresh->setDisplayContent(copy.copy->displayContent());
      replaced.emplace(copy.copy.get(), fresh);
      swaps[copy.descriptor] = true;
      copiesMadeAgain.emplace_back(c, std::move(fresh));
      continue;
    }
    // Moved as its item was: the same lines, and its heading's line moved where that lay below.
    const document::SourceRange range = copy.copy->range();
    const document::SourceRange sourceRange = copy.source->range();
    std::optional<int64_t> headingLine = copy.copy->cachedSectionHeadingLine();
    if (headingLine) {
      headingLine = placedLine(*headingLine);
      if (!headingLine) return std::nullopt;
    }
    if (sourceRange.start.line != range.start.line + delta ||
        sourceRange.end.line != range.end.line + delta ||
        sourceRange.start.column != range.start.column ||
        sourceRange.end.column != range.end.column ||
        copy.source->cachedSectionHeadingLine() != headingLine)
      return std::nullopt;
    copiesMoved.push_back(c);
  }

  // The sections built again, from their descriptors with the edit made.
  struct Rebuilt {
    size_t entry = 0;
    SectionDescriptor descriptor;
    RenderedSectionPtr section;
  };
  std::vector<Rebuilt> rebuilt;
  for (const size_t j : rebuiltEntries) {
    const BuiltSections::Entry& entry = built.entries[j];
    SectionDescriptor descriptor = entry.descriptor;
    if (descriptor.key) descriptor.key = placedLine(*descriptor.key);
    if (swaps[j]) {
      for (ItemNodePtr& node : descriptor.nodes) {
        if (const auto found = replaced.find(node.get()); found != replaced.end())
          node = found->second;
      }
    }
    if (std::find(editedEntries.begin(), editedEntries.end(), j) != editedEntries.end()) {
      // The items taken out of this section, and those put in, in their line's place: a
      // section's items follow their lines. The first item of the section before the first
      // heading names its heading, so that one stays.
      std::vector<ItemNodePtr>& items = descriptor.nodes;
      std::vector<ItemNodePtr> removedHere;
      bool firstRemoved = false;
      for (size_t i = 0; i < items.size();) {
        if (std::find(removedShown.begin(), removedShown.end(), items[i]) == removedShown.end()) {
          ++i;
          continue;
        }
        firstRemoved = firstRemoved || i == 0;
        removedHere.push_back(items[i]);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      }
      removedFound += removedHere.size();
      const auto itemLine = [](const ItemNodePtr& item) { return item->lineNumber(); };
      for (size_t i = 1; i < items.size(); ++i) {
        if (itemLine(items[i]) < itemLine(items[i - 1])) return std::nullopt;
      }
      std::vector<ItemNodePtr> addedHere;
      for (size_t a = 0; a < addedShown.size(); ++a) {
        if (addedTo[a] == j) addedHere.push_back(addedShown[a]);
      }
      // The section the items read as theirs: that of an item taken out, else a kept heading's.
      // A retitled section takes its heading's words as they are now, which its items read.
      std::optional<int64_t> headingLine;
      std::optional<kf::Text> heading;
      const document::ItemNode* retitled =
          descriptor.key && descriptor.heading ? retitledAt(*descriptor.key) : nullptr;
      const std::optional<kf::Text> headingThen = descriptor.heading;
      if (retitled != nullptr) {
        descriptor.heading = HeadingText(retitled->sharedContent());
        descriptor.headingSegments = HeadingSegments(retitled->sharedContent());
        descriptor.setHeadingNodeID(retitled->id());
        headingLine = descriptor.key;
        heading = descriptor.heading;
      } else if (!removedHere.empty()) {
        headingLine = removedHere.front()->cachedSectionHeadingLine();
        heading = removedHere.front()->cachedSectionHeading();
      } else if (descriptor.key && keptHeading(*descriptor.key) && descriptor.heading) {
        headingLine = descriptor.key;
        heading = descriptor.heading;
      } else if (adoptedEntry == j && descriptor.key && descriptor.heading) {
        // Items read the heading above them up to a rule, which reads none.
        headingLine = descriptor.key;
        heading = descriptor.heading;
      }
      bool firstAdded = false;
      for (const ItemNodePtr& item : addedHere) {
        // An item goes to the section of the one it stands in for.
        if (item->cachedSectionHeadingLine() != headingLine ||
            item->cachedSectionHeading() != heading)
          return std::nullopt;
        const auto at = std::upper_bound(
            items.begin(), items.end(), item->lineNumber(),
            [&](int64_t line, const ItemNodePtr& other) { return line < itemLine(other); });
        firstAdded = firstAdded || at == items.begin();
        items.insert(at, item);
      }
      for (const ItemNodePtr& item : removedHere) {
        if (item->cachedSectionHeadingLine() != headingLine ||
            item->cachedSectionHeading() != (retitled != nullptr ? headingThen : heading))
          return std::nullopt;
      }
      if (!descriptor.key && (firstRemoved || firstAdded) &&
          (items.empty() || items.front()->cachedSectionHeading() != descriptor.heading))
        return std::nullopt;
      // Whether the section has items: hidden ones count without being held.
      const bool removedCounted =
          std::any_of(removedHere.begin(), removedHere.end(),
                      [](const ItemNodePtr& i) { return countsAsItem(*i); });
      if (std::any_of(addedHere.begin(), addedHere.end(),
                      [](const ItemNodePtr& i) { return countsAsItem(*i); })) {
        descriptor.hasItems = true;
      } else if (removedCounted) {
        const bool held = std::any_of(items.begin(), items.end(),
                                      [](const ItemNodePtr& i) { return countsAsItem(*i); });
        if (!held && !lists.hidden.empty()) return std::nullopt;
        descriptor.hasItems = held;
      }
    }
    RenderedSectionPtr section = buildSection(descriptor, lists, tableFormat);
    // A section that comes or goes changes which are shown; a retitled one is shown in the place
    // of the one it was.
    if (static_cast<bool>(section) != static_cast<bool>(entry.shown)) return std::nullopt;
    const bool retitledEntry =
        entry.descriptor.key && entry.descriptor.heading && retitledAt(*entry.descriptor.key);
    if (section && section->id() != entry.shown->id() && !retitledEntry) return std::nullopt;
    rebuilt.push_back(
        {.entry = j, .descriptor = std::move(descriptor), .section = std::move(section)});
  }
  // Every item taken out was found in an edited section.
  if (removedFound != removedShown.size()) return std::nullopt;

  // The timers stay the same items, moved with their lines, where the edit took out, put in and
  // made again none that bears on them.
  const auto bears = [](const ItemNodePtr& item) { return bearsOnTimers(*item); };
  // A retitled section's timers read its heading's words: a section retitled that holds none,
  // before the edit and after, leaves them as they were.
  const auto holdsTimers = [&](const std::vector<ItemNodePtr>& items) {
    return std::any_of(items.begin(), items.end(), bears);
  };
  const bool retitledHoldNoTimers =
      std::none_of(rebuilt.begin(), rebuilt.end(), [&](const Rebuilt& one) {
        const SectionDescriptor& was = built.entries[one.entry].descriptor;
        return was.key && was.heading && retitledAt(*was.key) != nullptr &&
               (holdsTimers(was.nodes) || holdsTimers(one.descriptor.nodes));
      });
  const bool timersStay = retitledHoldNoTimers &&
                          std::none_of(removed.begin(), removed.end(), bears) &&
                          std::none_of(added.begin(), added.end(), bears) &&
                          std::none_of(replaced.begin(), replaced.end(), [](const auto& pair) {
                            return bearsOnTimers(*pair.first) || bearsOnTimers(*pair.second);
                          });
  if (timersStay) {
    vouchForTimerItems(input, SplicedLineSpan{.from = from, .oldEnd = oldEnd, .delta = delta});
  }

  // From here on the build is this one.
  for (auto& [c, fresh] : copiesMadeAgain) built.copies[c].copy = std::move(fresh);
  for (const size_t c : copiesMoved) built.copies[c].copy->moveLines(delta, oldEnd - 1);
  std::vector<std::optional<ReusedSection>> reused(current.size());
  std::vector<std::optional<int64_t>> keptShifts(current.size());
  // The shown sections whose merge gave another object, by their place: a merge mostly updates
  // the shown object, and the list of them all is copied only when one is replaced.
  std::vector<std::pair<size_t, RenderedSectionPtr>> replacedShown;
  std::vector<RenderedSectionPtr> fresh;
  for (const Rebuilt& one : rebuilt) {
    if (one.section) fresh.push_back(one.section);
  }
  completeCodeLanguages(fresh, detectCodeLanguage);
  size_t nextRebuilt = 0;
  for (size_t j = 0; j < entryCount; ++j) {
    // Moving an entry writes its shown section, and a long note's sections lie all over the
    // heap: asked for some entries ahead, their loads overlap.
    if (j + sectionReadAhead < entryCount) {
      __builtin_prefetch(built.entries[j + sectionReadAhead].shown.get(), 1);
    }
    BuiltSections::Entry& entry = built.entries[j];
    if (nextRebuilt < rebuilt.size() && rebuilt[nextRebuilt].entry == j) {
      Rebuilt& one = rebuilt[nextRebuilt++];
      RenderedSectionPtr shownNow;
      if (one.section) {
        shownNow = mergeSections({current[shownAt[j]]}, {one.section}).front();
        if (shownNow != current[shownAt[j]]) replacedShown.emplace_back(shownAt[j], shownNow);
      }
      entry = BuiltSections::record(std::move(one.descriptor), std::move(shownNow));
      continue;
    }
    if (swaps[j]) {
      SectionDescriptor descriptor = entry.descriptor;
      if (descriptor.key) *descriptor.key += shifts[j];
      for (ItemNodePtr& node : descriptor.nodes) {
        if (const auto found = replaced.find(node.get()); found != replaced.end())
          node = found->second;
      }
      BuiltSections::shift(entry, std::move(descriptor), shifts[j]);
    } else {
      BuiltSections::shift(entry, shifts[j]);
    }
    if (entry.shown) {
      reused[shownAt[j]] = ReusedSection{.shownIndex = shownAt[j], .shift = shifts[j]};
      // Swapped rows are other nodes, which name the pane's slices.
      if (!swaps[j]) keptShifts[shownAt[j]] = shifts[j];
    }
  }
  for (WholeTextReadings::Reading& reading : keptFindReadings.readings) {
    reading.findLine = *movedLine(reading.findLine);
    if (reading.shownOn) reading.shownOn = placedLine(*reading.shownOn);
  }
  if (directivesMove) {
    findDirectives.modify([&](std::vector<markup::FindDirective>& directives) {
      for (markup::FindDirective& directive : directives) {
        directive.lineNumber = *movedLine(directive.lineNumber);
      }
    });
  }
  // Off the edited lines each item is the one shown or a copy that draws as it does, those above
  // on their lines and those below moved by one count: where the lines rose before, they rise
  // when those of the edit do, in order between their neighbours.
  std::optional<bool> linesRiseNow;
  if (lastNodesRise == true) {
    const size_t low = head > 0 ? head - 1 : 0;
    const size_t high = std::min(addedEnd + 1, after);
    linesRiseNow = true;
    for (size_t i = low + 1; i < high && *linesRiseNow; ++i) {
      linesRiseNow = nodes[i - 1]->lineNumber() <= nodes[i]->lineNumber();
    }
  }
  // Set before the sections, as a full build sets it.
  if (metadataMayChange) {
    markup::MetadataValues metadata = noteMetadataOf(nodes);
    if (userMetadata.get() != metadata) userMetadata.set(std::move(metadata));
  }
  finishSectionRebuild(input, itemsHash, prefHash, digest, shown, nodes, true,
                       SameItemRuns{.head = head, .tail = tail, .linesRise = linesRiseNow});
  ++splicedRebuilds;
  if (!replacedShown.empty()) {
    std::vector<RenderedSectionPtr> next = current;
    for (auto& [at, section] : replacedShown) next[at] = std::move(section);
    sections.set(std::move(next));
  }
  const SplicedLineSpan span{.from = from, .oldEnd = oldEnd, .delta = delta};
  if (timersStay) {
    timerSectionsMoved(span);
  } else {
    timerSectionsChanged();
  }
  lastSectionSplice =
      SectionSplice{.from = stampBefore, .to = sectionStamp(), .shifts = std::move(keptShifts)};
  rebuildLineIndexes(reused, span);
  if (vaultPath.get()) synchroniseTimers(span);
  return true;
}

}  // namespace kestrow::rendered

namespace kestrow::rendered {

namespace {

// Puts the copies of `replaced` in the place of the rows they stand for in the entry and in the
// groups of its shown section, whose rows draw as they did; the entry is marked stale, as a build
// of its descriptor would no longer give back the shown section.
void swapMovedCopies(BuiltSections::Entry& entry,
                     const std::unordered_map<const document::ItemNode*, ItemNodePtr>& replaced) {
  const auto swap = [&](ItemNodePtr& node) {
    if (const auto found = replaced.find(node.get()); found != replaced.end()) node = found->second;
  };
  for (ItemNodePtr& node : entry.descriptor.nodes) swap(node);
  entry.stale = true;
  if (!entry.shown) return;
  for (const CategoryGroupPtr& group : entry.shown->categoryGroups()) {
    const GroupNodes groupNodes = group->nodes();
    if (std::none_of(groupNodes.begin(), groupNodes.end(),
                     [&](const ItemNodePtr& node) { return replaced.contains(node.get()); }))
      continue;
    std::vector<ChunkValue> chunks;
    chunks.reserve(group->chunkNodes().size());
    for (const ChunkValue& chunk : group->chunkNodes())
      chunks.push_back(chunk.replacingItems(replaced));
    group->setChunkNodes(std::move(chunks));
  }
}

// A row on `line`, off an edited heading's section, that the sync resolved anew: the same row,
// not a heading, rule, find or metadata line, shown before in one section and now in one (the
// same or another). The lines of the headings or rules that open them are `keys`.
struct ResolvedAnew {
  size_t index = 0;  // in the items
  std::array<int64_t, 2> keys{};
};

std::optional<ResolvedAnew> resolvedAnewOn(const std::vector<ItemNodePtr>& shown,
                                           const std::vector<ItemNodePtr>& nodes, int64_t line) {
  using markup::ItemType;
  const auto at = std::partition_point(nodes.begin(), nodes.end(), [&](const ItemNodePtr& node) {
    return node->lineNumber() < line;
  });
  if (at == nodes.end() || (*at)->lineNumber() != line ||
      (at + 1 != nodes.end() && (*(at + 1))->lineNumber() == line))
    return std::nullopt;
  const auto index = static_cast<size_t>(at - nodes.begin());
  const document::ItemNode& now = **at;
  const document::ItemNode& then = *shown[index];
  const ItemType type = now.type();
  if (type == ItemType::heading || type == ItemType::horizontalRule || type == ItemType::find ||
      type == ItemType::metadata || then.id() != now.id() || then.lineNumber() != line ||
      then.type() != type)
    return std::nullopt;
  const std::optional<int64_t> was = then.cachedSectionHeadingLine();
  const std::optional<int64_t> is = now.cachedSectionHeadingLine();
  if (!was || !is) return std::nullopt;
  return ResolvedAnew{.index = index, .keys = {*was, *is}};
}

// The items shown in the section each of `keys` (the lines of headings or rules) opens, in line
// order, as the display order puts them: by an item's own section heading line, else by the rule
// above it.
std::vector<std::vector<ItemNodePtr>> itemsUnderKeys(const std::vector<ItemNodePtr>& nodes,
                                                     const std::vector<int64_t>& keys) {
  using markup::ItemType;
  std::vector<std::vector<ItemNodePtr>> items(keys.size());
  std::optional<int64_t> rule;
  for (const ItemNodePtr& node : nodes) {
    const ItemType type = node->type();
    if (type == ItemType::heading) {
      rule.reset();
      continue;
    }
    if (type == ItemType::horizontalRule) rule = node->lineNumber();
    const std::optional<int64_t> own = node->cachedSectionHeadingLine();
    const std::optional<int64_t> key = own ? own : rule;
    if (!key) continue;
    const auto found = std::find(keys.begin(), keys.end(), *key);
    if (found != keys.end()) items[static_cast<size_t>(found - keys.begin())].push_back(node);
  }
  return items;
}

}  // namespace

std::optional<bool> NoteRenderInstance::rebuildHeadingSection(const RebuildInput& input,
                                                              const RenderInputDigest& digest,
                                                              int64_t itemsHash, int64_t prefHash) {
  using markup::ItemType;
  // One line changed in place, a heading's, and the sync names every line it resolved anew.
  if (!input.touched || !input.changedBesideTouched || !lastRenderDigest || !builtSections ||
      !lastNodes)
    return std::nullopt;
  const document::TouchedCategories& touched = *input.touched;
  if (touched.lineStructureChanged || touched.fellBackToFullRebuild ||
      touched.touchedLines.size() != 1)
    return std::nullopt;
  if (digest.prefHash != lastRenderDigest->prefHash ||
      digest.footnoteHash != lastRenderDigest->footnoteHash ||
      digest.transformConfigHash != lastRenderDigest->transformConfigHash)
    return std::nullopt;
  // A windowed build still has sections to come.
  if (windowedDeferredNodes || windowedStubDescriptors || windowedDeepBand) return std::nullopt;
  const SectionSplice::Stamp stampBefore = sectionStamp();
  const CategoryLists lists = categoryLists();
  const markup::TableFormat tableFormat = this->tableFormat();
  const std::vector<RenderedSectionPtr>& current = sections.get();
  BuiltSections& built = *builtSections;
  // A hidden item counts for its section without being held, wherever it was moved from.
  if (built.lists != lists || built.tableFormat != tableFormat ||
      built.shownCount != current.size() || !lists.hidden.empty())
    return std::nullopt;
  const std::vector<ItemNodePtr>& nodes = input.nodes.get();
  const std::vector<ItemNodePtr>& shown = lastNodes->get();
  const size_t count = nodes.size();
  if (shown.size() != count) return std::nullopt;

  // The heading, alone on its line, shown in its place: not removed, ignored or moved, without
  // footnote markers.
  const int64_t headingLine = *touched.touchedLines.begin();
  const auto at = std::partition_point(nodes.begin(), nodes.end(), [&](const ItemNodePtr& node) {
    return node->lineNumber() < headingLine;
  });
  if (at == nodes.end() || (*at)->lineNumber() != headingLine) return std::nullopt;
  const auto headingIndex = static_cast<size_t>(at - nodes.begin());
  if (headingIndex + 1 < count && nodes[headingIndex + 1]->lineNumber() == headingLine)
    return std::nullopt;
  const ItemNodePtr& heading = nodes[headingIndex];
  const auto shownInPlace = [](const document::ItemNode& item) {
    const std::optional<int64_t> target = item.cachedSectionHeadingLine();
    return item.type() == ItemType::heading && !item.isRemoved() && !item.isIgnored() &&
           item.contentSentinels().empty() && !item.displayContent() &&
           (!target || *target == item.lineNumber());
  };
  if (!shownInPlace(*heading) || shown[headingIndex]->id() != heading->id() ||
      shown[headingIndex]->lineNumber() != headingLine)
    return std::nullopt;

  // The items under it, up to the next heading or rule: in its section, or moved to a section
  // another heading opens and drawn there as shown (its section is kept), none of them drawn from
  // a footnote's words, a find line or a metadata line.
  size_t end = headingIndex + 1;
  while (end < count && nodes[end]->type() != ItemType::heading &&
         nodes[end]->type() != ItemType::horizontalRule)
    ++end;
  const int64_t endLine =
      end < count ? nodes[end]->lineNumber() : std::numeric_limits<int64_t>::max();
  if (end + 1 < count && nodes[end + 1]->lineNumber() == endLine) return std::nullopt;
  const std::vector<kf::Text>& removedHeadings = built.removedHeadings;
  const auto underRemoved = [&](const std::optional<kf::Text>& text) {
    return text && std::find(removedHeadings.begin(), removedHeadings.end(), *text) !=
                       removedHeadings.end();
  };
  std::vector<bool> movedOut(end - headingIndex, false);
  // The lines of the other headings or rules whose sections are built again, those a row under
  // the heading was shown in or is moved to among them.
  std::vector<int64_t> otherKeys;
  const auto sectionLeft = [&](size_t i) {
    const std::optional<int64_t> was = shown[i]->cachedSectionHeadingLine();
    const std::optional<int64_t> is = nodes[i]->cachedSectionHeadingLine();
    if (was == is) return true;
    if (!was || !is) return false;
    if (*was != headingLine) otherKeys.push_back(*was);
    if (*is != headingLine) otherKeys.push_back(*is);
    return true;
  };
  for (size_t i = headingIndex + 1; i < end; ++i) {
    if (!sectionLeft(i)) return std::nullopt;
    const document::ItemNode& item = *nodes[i];
    const ItemType type = item.type();
    if (type == ItemType::find || type == ItemType::metadata ||
        (i + 1 < end && nodes[i + 1]->lineNumber() < item.lineNumber()))
      return std::nullopt;
    if (const std::optional<int64_t> target = item.cachedSectionHeadingLine();
        target != headingLine) {
      if (!target || (*target >= headingLine && *target < endLine) || shown[i]->id() != item.id() ||
          shown[i]->lineNumber() != item.lineNumber() || !sameRenderedContent(shown[i], nodes[i]))
        return std::nullopt;
      movedOut[i - headingIndex] = true;
      continue;
    }
    if (!removedHeadings.empty() && underRemoved(item.cachedSectionHeading())) return std::nullopt;
  }
  // Rows elsewhere that the heading's words reach: rows a directive moves to the heading by its
  // words, into its section or out of it, and the directives themselves. The sections each was
  // and is in are built again too.
  std::vector<size_t> retargeted;
  for (const int64_t line : *input.changedBesideTouched) {
    if (line >= headingLine && line <= endLine) continue;
    const std::optional<ResolvedAnew> row = resolvedAnewOn(shown, nodes, line);
    if (!row) return std::nullopt;
    retargeted.push_back(row->index);
    for (const int64_t key : row->keys) {
      if (key != headingLine) otherKeys.push_back(key);
    }
  }
  constexpr size_t mostRetargetedRows = 16;
  if (retargeted.size() > mostRetargetedRows) return std::nullopt;
  std::sort(otherKeys.begin(), otherKeys.end());
  otherKeys.erase(std::unique(otherKeys.begin(), otherKeys.end()), otherKeys.end());
  // Whether the section is built from the rows of the whole note its heading opens, not only
  // those on the lines under it.
  const bool rowsElsewhere = !retargeted.empty() || !otherKeys.empty();
  const auto isRetargeted = [&](size_t i) {
    return std::find(retargeted.begin(), retargeted.end(), i) != retargeted.end();
  };
  // Off those lines every item is the one shown; on them, the same item.
  for (size_t i = 0; i < count; ++i) {
    if (shown[i] == nodes[i]) continue;
    if (((i < headingIndex || i >= end) && !isRetargeted(i)) || shown[i]->id() != nodes[i]->id() ||
        shown[i]->lineNumber() != nodes[i]->lineNumber() || shown[i]->type() != nodes[i]->type())
      return std::nullopt;
  }

  // The section as built, keyed by the heading, followed by the next heading's in its place.
  std::optional<size_t> entryAt;
  size_t shownAt = 0;
  for (size_t j = 0, shownCount = 0; j < built.entries.size(); ++j) {
    const BuiltSections::Entry& entry = built.entries[j];
    if (entry.descriptor.key == headingLine) {
      entryAt = j;
      shownAt = shownCount;
      break;
    }
    if (entry.shown) ++shownCount;
  }
  if (!entryAt) return std::nullopt;
  const size_t j = *entryAt;
  const BuiltSections::Entry& entry = built.entries[j];
  const SectionDescriptor& before = entry.descriptor;
  if (before.headingNodeID() != heading->id() || !before.heading || underRemoved(before.heading) ||
      underRemoved(heading->contentRawText()) ||
      (entry.shown && (shownAt >= current.size() || current[shownAt] != entry.shown)))
    return std::nullopt;
  // Its items were all under the heading, or rows moved to it from elsewhere that are built
  // again from where they are now; and the sections around it follow it by line, as a section
  // moved under another heading would not.
  if (!std::all_of(before.nodes.begin(), before.nodes.end(), [&](const ItemNodePtr& node) {
        return (node->lineNumber() > headingLine && node->lineNumber() < endLine) ||
               (rowsElsewhere && node->cachedSectionHeadingLine() == headingLine);
      }))
    return std::nullopt;
  if (j > 0) {
    const std::optional<int64_t>& key = built.entries[j - 1].descriptor.key;
    if (key && *key >= headingLine) return std::nullopt;
  }
  if (j + 1 < built.entries.size()) {
    const SectionDescriptor& next = built.entries[j + 1].descriptor;
    if (!next.key || *next.key < endLine) return std::nullopt;
  }

  // Every line resolved anew is the heading's, one under it, or the heading or rule that ends its
  // section, still shown in its place opening the section it opened: a rule stays after the
  // heading's items whether it counts under the heading or not.
  const auto endStays = [&] {
    if (end == count || j + 1 >= built.entries.size()) return false;
    const document::ItemNode& ending = *nodes[end];
    const SectionDescriptor& next = built.entries[j + 1].descriptor;
    if (next.key != endLine) return false;
    if (ending.type() == ItemType::heading) {
      return shownInPlace(ending) && next.headingNodeID() == ending.id() &&
             next.heading == ending.contentRawText();
    }
    const std::optional<int64_t> under = ending.cachedSectionHeadingLine();
    return !ending.isRemoved() && !ending.isIgnored() && !next.heading &&
           (!under || *under == headingLine || *under == endLine) && !next.nodes.empty() &&
           next.nodes.front() == nodes[end];
  };
  // The other lines off the section are the rows moved, checked above.
  for (const int64_t line : *input.changedBesideTouched) {
    if (line == endLine && !endStays()) return std::nullopt;
  }
  // The readings read the words, kind and line of each item in display order, which only the
  // heading's words changed.
  if (!keptFindReadings.readings.empty() &&
      !touchedLinesKeepReadings(keptFindReadings, input.touched, nodes))
    return std::nullopt;

  // A row moved out that the sync made again, drawing as it did, takes the place of the one its
  // section shows, in the section the row's heading opens.
  std::unordered_map<const document::ItemNode*, ItemNodePtr> movedCopies;
  std::vector<size_t> movedEntries;
  for (size_t i = headingIndex + 1; i < end; ++i) {
    if (!movedOut[i - headingIndex] || shown[i] == nodes[i] ||
        shown[i]->cachedSectionHeadingLine() != nodes[i]->cachedSectionHeadingLine())
      continue;
    const int64_t target = *nodes[i]->cachedSectionHeadingLine();
    const auto holder =
        std::find_if(built.entries.begin(), built.entries.end(), [&](const auto& candidate) {
          return candidate.descriptor.key == target &&
                 std::find(candidate.descriptor.nodes.begin(), candidate.descriptor.nodes.end(),
                           shown[i]) != candidate.descriptor.nodes.end();
        });
    if (holder == built.entries.end()) return std::nullopt;
    movedCopies.emplace(shown[i].get(), nodes[i]);
    movedEntries.push_back(static_cast<size_t>(holder - built.entries.begin()));
  }
  // The sections built again: the heading's, then those of the other headings the moved rows
  // come from or go to, each shown in its place.
  struct Rebuilt {
    size_t entry = 0;
    size_t shownAt = 0;
    std::vector<ItemNodePtr> items;
    SectionDescriptor descriptor;
    RenderedSectionPtr section;
    std::vector<DisplayCopy> copies;
    bool shows = false;
  };
  std::vector<Rebuilt> rebuilt;
  rebuilt.push_back({.entry = j, .shownAt = shownAt});
  if (!rowsElsewhere) {
    rebuilt.front().items.reserve(end - headingIndex);
    for (size_t i = headingIndex; i < end; ++i) {
      if (!movedOut[i - headingIndex]) rebuilt.front().items.push_back(nodes[i]);
    }
  } else {
    std::vector<int64_t> keys = {headingLine};
    keys.insert(keys.end(), otherKeys.begin(), otherKeys.end());
    std::vector<std::vector<ItemNodePtr>> under = itemsUnderKeys(nodes, keys);
    for (size_t k = 0; k < keys.size(); ++k) {
      const auto opening = std::partition_point(
          nodes.begin(), nodes.end(),
          [&](const ItemNodePtr& node) { return node->lineNumber() < keys[k]; });
      // A section opens at a heading shown in its place, or at a rule, which its items hold.
      if (opening == nodes.end() || (*opening)->lineNumber() != keys[k]) return std::nullopt;
      const bool opensAtHeading = (*opening)->type() == ItemType::heading;
      if (opensAtHeading ? !shownInPlace(**opening) || underRemoved((*opening)->contentRawText())
                         : (*opening)->type() != ItemType::horizontalRule)
        return std::nullopt;
      if (!removedHeadings.empty() &&
          std::any_of(under[k].begin(), under[k].end(), [&](const ItemNodePtr& node) {
            return underRemoved(node->cachedSectionHeading());
          }))
        return std::nullopt;
      if (k > 0) {
        std::optional<size_t> other;
        size_t otherShownAt = 0;
        for (size_t e = 0, shownCount = 0; e < built.entries.size(); ++e) {
          if (built.entries[e].descriptor.key == keys[k]) {
            other = e;
            otherShownAt = shownCount;
            break;
          }
          if (built.entries[e].shown) ++shownCount;
        }
        if (!other) return std::nullopt;
        const BuiltSections::Entry& held = built.entries[*other];
        if ((opensAtHeading ? held.descriptor.headingNodeID() != (*opening)->id() ||
                                  held.descriptor.heading != (*opening)->contentRawText()
                            : held.descriptor.heading.has_value()) ||
            (held.shown && (otherShownAt >= current.size() || current[otherShownAt] != held.shown)))
          return std::nullopt;
        rebuilt.push_back({.entry = *other, .shownAt = otherShownAt});
      }
      if (!opensAtHeading && (under[k].empty() || under[k].front() != *opening))
        return std::nullopt;
      rebuilt[k].items.reserve(under[k].size() + 1);
      if (opensAtHeading) rebuilt[k].items.push_back(*opening);
      rebuilt[k].items.insert(rebuilt[k].items.end(), std::make_move_iterator(under[k].begin()),
                              std::make_move_iterator(under[k].end()));
    }
  }
  // Each built again from its items as they are now, with the display copies of their
  // footnotes' words made anew, as a full build makes them.
  for (Rebuilt& one : rebuilt) {
    std::vector<SectionDescriptor> split = makeSectionDescriptors(
        std::move(one.items), lists.hidden, input.footnotePairs, std::nullopt, &one.copies);
    if (split.size() != 1) return std::nullopt;
    one.descriptor = std::move(split.front());
    const BuiltSections::Entry& was = built.entries[one.entry];
    one.descriptor.idOrdinal = was.descriptor.idOrdinal;
    one.section = buildSection(one.descriptor, lists, tableFormat);
    // A section that comes or goes changes which are shown.
    if (static_cast<bool>(one.section) != static_cast<bool>(was.shown)) return std::nullopt;
    if (one.section && one.section->id() != was.shown->id()) return std::nullopt;
    one.shows = static_cast<bool>(one.section);
  }

  // From here on the build is this one. A merge mostly updates the shown object: the list of
  // them all is copied only when one is replaced.
  std::vector<std::pair<size_t, RenderedSectionPtr>> replacedShown;
  bool placesKept = true;
  for (Rebuilt& one : rebuilt) {
    if (!one.section) continue;
    completeCodeLanguages({one.section}, detectCodeLanguage);
    placesKept = placesKept && sameLinePlaces(*current[one.shownAt], *one.section);
    one.section = mergeSections({current[one.shownAt]}, {one.section}).front();
    if (one.section != current[one.shownAt]) replacedShown.emplace_back(one.shownAt, one.section);
  }
  ++headingRebuilds;
  const auto isRebuilt = [&](size_t entryIndex) {
    return std::any_of(rebuilt.begin(), rebuilt.end(),
                       [&](const Rebuilt& one) { return one.entry == entryIndex; });
  };
  for (const size_t k : movedEntries) {
    if (!isRebuilt(k)) swapMovedCopies(built.entries[k], movedCopies);
  }
  for (const size_t i : retargeted) movedCopies.emplace(shown[i].get(), nodes[i]);
  // The timers stay where the sections built again hold the same items bearing on them as
  // before, the same objects in the same order, and no such item was moved or swapped for a
  // copy. The groups holding them are other groups unless those sections held none.
  const auto bears = [](const ItemNodePtr& item) { return item && bearsOnTimers(*item); };
  const auto bearing = [&](const std::vector<ItemNodePtr>& items) {
    std::vector<const document::ItemNode*> held;
    for (const ItemNodePtr& item : items) {
      if (bears(item)) held.push_back(item.get());
    }
    return held;
  };
  bool timersStay = !bears(nodes[headingIndex]) && !bears(shown[headingIndex]);
  bool timerGroupsStay = true;
  for (const Rebuilt& one : rebuilt) {
    const std::vector<const document::ItemNode*> was =
        bearing(built.entries[one.entry].descriptor.nodes);
    timersStay = timersStay && was == bearing(one.descriptor.nodes);
    timerGroupsStay = timerGroupsStay && was.empty();
  }
  for (const auto& [copied, copy] : movedCopies) {
    timersStay = timersStay && !bearsOnTimers(*copied) && !bears(copy);
  }
  if (cachedTimerNodes && !movedCopies.empty() &&
      std::any_of(cachedTimerNodes->value.begin(), cachedTimerNodes->value.end(),
                  [&](const ItemNodePtr& node) { return movedCopies.contains(node.get()); }))
    invalidateTimerCaches();
  if (timersStay) vouchForTimerItems(input, std::nullopt);
  std::vector<DisplayCopy>& held = built.copies;
  for (Rebuilt& one : rebuilt) {
    const size_t at = one.entry;
    built.entries[at] = BuiltSections::record(std::move(one.descriptor), std::move(one.section));
    // The section's copies take the place of those it held, in the order of their sections.
    std::erase_if(held, [&](const DisplayCopy& copy) { return copy.descriptor == at; });
    for (DisplayCopy& copy : one.copies) copy.descriptor = at;
    const auto place = std::find_if(held.begin(), held.end(),
                                    [&](const DisplayCopy& copy) { return copy.descriptor > at; });
    held.insert(place, std::make_move_iterator(one.copies.begin()),
                std::make_move_iterator(one.copies.end()));
  }
  // No item moved: the lines rise as they did.
  size_t head = headingIndex;
  size_t editedEnd = end;
  for (const size_t i : retargeted) {
    head = std::min(head, i);
    editedEnd = std::max(editedEnd, i + 1);
  }
  finishSectionRebuild(
      input, itemsHash, prefHash, digest, shown, nodes, true,
      SameItemRuns{.head = head, .tail = count - editedEnd, .linesRise = lastNodesRise});
  if (!replacedShown.empty()) {
    std::vector<RenderedSectionPtr> next = current;
    for (auto& [at, section] : replacedShown) next[at] = std::move(section);
    sections.set(std::move(next));
  }
  if (timersStay) {
    timerSectionsKept(timerGroupsStay);
  } else {
    timerSectionsChanged();
  }
  // The sections neither built again nor given another row's copy are kept where they were, for
  // a pane that plans only the others again.
  std::vector<std::optional<int64_t>> keptShifts(sections.get().size(), 0);
  for (const Rebuilt& one : rebuilt) {
    if (one.shows) keptShifts[one.shownAt].reset();
  }
  for (const size_t k : movedEntries) {
    if (isRebuilt(k) || !built.entries[k].shown) continue;
    const auto at = std::find(sections.get().begin(), sections.get().end(), built.entries[k].shown);
    if (at == sections.get().end()) continue;
    keptShifts[static_cast<size_t>(at - sections.get().begin())].reset();
  }
  lastSectionSplice =
      SectionSplice{.from = stampBefore, .to = sectionStamp(), .shifts = std::move(keptShifts)};
  if (!placesKept) {
    std::vector<std::optional<ReusedSection>> reused(sections.get().size());
    for (size_t k = 0; k < reused.size(); ++k)
      reused[k] = ReusedSection{.shownIndex = k, .shift = 0};
    for (const Rebuilt& one : rebuilt) {
      if (one.shows) reused[one.shownAt].reset();
    }
    rebuildLineIndexes(reused);
  }
  if (vaultPath.get()) synchroniseTimers();
  return true;
}

}  // namespace kestrow::rendered
