#include "app/editor/services/FindLineStateProjector.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/document/Node.h"
#include "core/markup/FindDirective.h"
#include "core/search/DisplayDerivationCache.h"
#include "core/search/FindReplaceEngine.h"
#include "core/search/FindTermIndex.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

using document::ItemNode;
using document::ItemPtr;
using markup::ItemType;
namespace engine = search::FindReplaceEngine;

namespace {

// The options the plain settings are made of.
bool sameSettings(const FindResolverOptions& a, const FindResolverOptions& b) {
  return a.smartTypography == b.smartTypography && a.locale == b.locale &&
         a.inlineFormattingDisabled == b.inlineFormattingDisabled &&
         a.prefixMapping == b.prefixMapping && a.lockedTypes == b.lockedTypes &&
         a.blocksDisabled == b.blocksDisabled && a.footnoteOrdinals == b.footnoteOrdinals;
}

// The bucket of an entry. The section and block are left to the comparison: most items of a
// text stand in one section, and hashing each item's heading would cost more than it sorts.
uint64_t memoHash(kf::TextView text, ItemType type, std::size_t directivesAbove) {
  const auto mix = [](uint64_t seed, uint64_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
  };
  uint64_t hash = std::hash<kf::TextView>{}(text);
  hash = mix(hash, static_cast<uint64_t>(type));
  return mix(hash, directivesAbove);
}

const std::optional<kf::Text>& noText() {
  static const std::optional<kf::Text> none;
  return none;
}

// Whether two shared headings read the same; an empty one reads as none.
bool sameHeading(const document::SharedSectionHeading& a, const document::SharedSectionHeading& b) {
  if (a.sharesWith(b)) return true;
  return (a ? *a : noText()) == (b ? *b : noText());
}

}  // namespace

search::FindReplaceEngine::EngineSettings plainFindEngineSettings(
    const std::vector<kf::Text>&, ItemType, int64_t, const FindResolverOptions& options) {
  engine::EngineSettings settings;
  settings.smartTypography = options.smartTypography;
  settings.locale = options.locale;
  settings.inlineFormattingDisabled = options.inlineFormattingDisabled;
  settings.prefixMapping = options.prefixMapping;
  settings.lockedTypes = options.lockedTypes;
  settings.blocksDisabled = options.blocksDisabled;
  settings.footnoteOrdinals = options.footnoteOrdinals;
  return settings;
}

namespace {

constexpr int64_t endOfNote = std::numeric_limits<int64_t>::max();
// Past these the changes are taken as all: the next pass meets every item anyway.
constexpr std::size_t mostSplices = 64;
constexpr std::size_t mostChangedRanges = 4096;

}  // namespace

void FindLineChanges::changeAll() {
  all_ = true;
  splices_.clear();
  changed_.clear();
}

void FindLineChanges::addRanges(std::vector<Range> ranges) {
  ranges.insert(ranges.end(), changed_.begin(), changed_.end());
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.from < b.from; });
  changed_.clear();
  for (const Range& range : ranges) {
    if (range.from >= range.to) continue;
    if (!changed_.empty() && range.from <= changed_.back().to) {
      changed_.back().to = std::max(changed_.back().to, range.to);
    } else {
      changed_.push_back(range);
    }
  }
  if (changed_.size() > mostChangedRanges) changeAll();
}

void FindLineChanges::changeLines(const std::set<int64_t>& lines) {
  if (all_ || lines.empty()) return;
  std::vector<Range> ranges;
  for (const int64_t line : lines) {
    if (!ranges.empty() && ranges.back().to == line) {
      ++ranges.back().to;
    } else {
      ranges.push_back({.from = line, .to = line + 1});
    }
  }
  addRanges(std::move(ranges));
}

void FindLineChanges::changeRanges(std::vector<Range> ranges) {
  if (all_ || ranges.empty()) return;
  addRanges(std::move(ranges));
}

void FindLineChanges::splice(int64_t from, int64_t oldEnd, int64_t delta) {
  if (all_) return;
  if (splices_.size() == mostSplices) {
    changeAll();
    return;
  }
  splices_.push_back({.from = from, .oldEnd = oldEnd, .delta = delta});
  const auto moved = [&](int64_t line) { return line == endOfNote ? line : line + delta; };
  // The changed lines above the splice stay, those it replaced go, those below move with it.
  std::vector<Range> ranges;
  for (const Range& range : changed_) {
    if (range.from < from) ranges.push_back({.from = range.from, .to = std::min(range.to, from)});
    if (range.to > oldEnd) {
      ranges.push_back({.from = moved(std::max(range.from, oldEnd)), .to = moved(range.to)});
    }
  }
  ranges.push_back({.from = from, .to = moved(oldEnd)});
  changed_.clear();
  addRanges(std::move(ranges));
}

std::optional<int64_t> FindLineChanges::lineNow(int64_t line) const {
  if (all_) return std::nullopt;
  std::optional<int64_t> now = line;
  for (const LineMove& splice : splices_) {
    now = movedLine(splice, *now);
    if (!now) return std::nullopt;
  }
  return isChanged(*now) ? std::nullopt : now;
}

int64_t FindLineChanges::placeNow(int64_t line) const {
  for (const LineMove& splice : splices_) line = movedLine(splice, line).value_or(splice.from);
  return line;
}

bool FindLineChanges::isChanged(int64_t line) const {
  if (all_) return true;
  const auto after =
      std::upper_bound(changed_.begin(), changed_.end(), line,
                       [](int64_t wanted, const Range& r) { return wanted < r.from; });
  return after != changed_.begin() && std::prev(after)->to > line;
}

void FindLineStateProjector::Memo::placeAll(std::size_t count) {
  // Room for an eighth more entries, as the entries grow, or for those reserved: the first pass
  // over a long note reserves an entry for each of its items and lays the slots out once.
  const std::size_t room = std::max(count + count / 8 + 64, entries.capacity());
  slots.assign(room + room / 3 + 1, 0);
  for (std::size_t position = 0; position < entries.size(); ++position) {
    place(hashOf(entries[position]), static_cast<uint32_t>(position));
  }
}

uint64_t FindLineStateProjector::Memo::hashOf(const MemoEntry& entry) const {
  return memoHash(textOf(entry), entry.type, scopes[entry.scope].directivesAbove);
}

void FindLineStateProjector::Memo::place(uint64_t hash, uint32_t position) {
  std::size_t slot = slotOf(hash);
  while (slots[slot] != 0) {
    if (++slot == slots.size()) slot = 0;
  }
  slots[slot] = tagOf(hash) | (position + 1);
}

uint32_t FindLineStateProjector::Memo::add(MemoEntry entry, uint64_t hash) {
  assert(hasRoom() && "a slot names an entry in its low bits");
  // Grown by an eighth at a time: a pass after an edit adds a few entries to a long note's.
  if (entries.size() == entries.capacity())
    entries.reserve(entries.size() + entries.size() / 8 + 64);
  entries.push_back(std::move(entry));
  const auto position = static_cast<uint32_t>(entries.size() - 1);
  if (4 * (entries.size() + 1) > 3 * slots.size()) {
    placeAll(entries.size());
  } else {
    place(hash, position);
  }
  return position;
}

namespace {

uint64_t hashOfPositions(const std::vector<uint32_t>& positions) {
  uint64_t hash = positions.size();
  for (uint32_t position : positions) hash = hash * 0x100000001b3ULL ^ position;
  return hash;
}

}  // namespace

uint32_t FindLineStateProjector::Memo::internMatched(std::vector<uint32_t> positions) {
  if (positions.empty()) return 0;
  const uint64_t hash = hashOfPositions(positions);
  const auto [from, to] = matchedListsByHash.equal_range(hash);
  for (auto found = from; found != to; ++found) {
    if (matchedLists[found->second] == positions) return found->second + 1;
  }
  assert(matchedLists.size() < (1U << 31) && "a rare field names a set in 31 bits");
  matchedLists.push_back(std::move(positions));
  matchedListCounted.push_back(0);
  const auto position = static_cast<uint32_t>(matchedLists.size() - 1);
  matchedListsByHash.emplace(hash, position);
  return position + 1;
}

void FindLineStateProjector::Memo::indexMatchedLists() {
  matchedListsByHash.clear();
  for (std::size_t position = 0; position < matchedLists.size(); ++position) {
    matchedListsByHash.emplace(hashOfPositions(matchedLists[position]),
                               static_cast<uint32_t>(position));
  }
}

uint32_t FindLineStateProjector::Memo::addRare(MemoEntry::Rare rare) {
  // Grown as the entries are: a long note's rare fields are thousands of small records.
  if (rares.size() == rares.capacity()) rares.reserve(rares.size() + rares.size() / 8 + 64);
  rares.push_back(std::move(rare));
  return static_cast<uint32_t>(rares.size());
}

uint32_t FindLineStateProjector::Memo::addScope(MemoEntry::Scope scope) {
  // Grown as the entries are: a long note's sections, blocks and directives make thousands.
  if (scopes.size() == scopes.capacity()) scopes.reserve(scopes.size() + scopes.size() / 8 + 64);
  scopes.push_back(std::move(scope));
  return static_cast<uint32_t>(scopes.size() - 1);
}

void FindLineStateProjector::Memo::keepMet(const std::vector<bool>& met) {
  std::vector<uint32_t> renumbered(entries.size(), 0);
  // An entry may name an earlier scope than the entry before it (a kept one's), so the scopes
  // kept are gathered afresh; `scopeAt` is one past the new position of each, 0 for none yet.
  std::vector<uint32_t> scopeAt(scopes.size(), 0);
  std::vector<MemoEntry::Scope> keptScopes;
  // Rare fields stand in the order of the entries that own them, one each: they close up in
  // place.
  std::size_t nextRare = 0;
  std::size_t next = 0;
  for (std::size_t position = 0; position < entries.size(); ++position) {
    MemoEntry& entry = entries[position];
    if (position >= met.size() || !met[position]) continue;
    if (scopeAt[entry.scope] == 0) {
      keptScopes.push_back(std::move(scopes[entry.scope]));
      scopeAt[entry.scope] = static_cast<uint32_t>(keptScopes.size());
    }
    entry.scope = scopeAt[entry.scope] - 1;
    if (entry.rare != 0) {
      if (nextRare != entry.rare - 1) rares[nextRare] = std::move(rares[entry.rare - 1]);
      entry.rare = static_cast<uint32_t>(++nextRare);
    }
    if (next != position) entries[next] = std::move(entry);
    renumbered[position] = static_cast<uint32_t>(next);
    ++next;
  }
  const auto shrink = [](auto& list, std::size_t size) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(size), list.end());
    if (list.capacity() > list.size() + list.size() / 4 + 64) list.shrink_to_fit();
  };
  shrink(entries, next);
  shrink(rares, nextRare);
  scopes = std::move(keptScopes);
  // The sets of directives the kept rare fields name, in the order they are first named.
  std::vector<uint32_t> listAt(matchedLists.size(), 0);
  std::vector<std::vector<uint32_t>> keptLists;
  for (MemoEntry::Rare& rare : rares) {
    if (rare.matched == 0) continue;
    uint32_t& at = listAt[rare.matched - 1];
    if (at == 0) {
      keptLists.push_back(std::move(matchedLists[rare.matched - 1]));
      at = static_cast<uint32_t>(keptLists.size());
    }
    rare.matched = at;
  }
  matchedLists = std::move(keptLists);
  matchedListCounted.assign(matchedLists.size(), 0);
  indexMatchedLists();
  // Every carried entry was met by the pass whose entries are kept.
  for (CarriedItem& item : carried.items) item.entry = renumbered[item.entry];
  placeAll(entries.size());
}

FindLineStateProjector::FindLineStateProjector(Providers providers, const kf::Defaults& settings,
                                               std::shared_ptr<const FindDisplaySupport> display,
                                               FindEngineSettingsProvider engineSettings)
    : providers_(std::move(providers)),
      settings_(settings),
      display_(display ? std::move(display) : std::make_shared<PlainFindDisplaySupport>()),
      settingsAlike_(engineSettings == nullptr),
      engineSettings_(engineSettings ? std::move(engineSettings)
                                     : FindEngineSettingsProvider(plainFindEngineSettings)) {}

FindLineStateProjector::~FindLineStateProjector() = default;

// A pass under way: what its start read off the note and the settings, and how far its walk of
// the items has come. It borrows the items of the tree it was begun on.
struct FindLineStateProjector::Pass {
  static constexpr uint32_t none = std::numeric_limits<uint32_t>::max();

  std::vector<ItemNode*> ownItems;
  std::vector<ItemNode*> preparedItems;
  const std::vector<ItemNode*>* displayItems = nullptr;
  std::size_t next = 0;  // the position in `displayItems` of the next item to judge
  std::map<int64_t, kf::Text> footnoteTexts;
  std::vector<markup::FindDirective> directives;
  std::set<int64_t> replacingLines;
  std::vector<kf::Text> replacements;
  std::vector<int64_t> bareFindPrefixLines;
  // By directive position: whether the directive matched in some item.
  std::vector<char> matchedPositions;
  FindResolverOptions options;
  std::shared_ptr<const search::FindTermIndex> index;
  // Set for a pass run in parts (a long note's, once typing pauses): it keeps no entry for an
  // item no directive's term can be found in, and tells it so again each pass at the cost of a
  // walk of its text. A pass run whole, on every delivery of a shorter note, reads the entry.
  bool skipsUnreachable = false;
  // A bit set for every directive: the reach `findsNothing` is told, wider than any item's (a
  // term none of the directives can find there, none that reaches it can).
  std::vector<uint64_t> everyDirective;
  // Made once for the pass when every item is judged with the same settings; the derivations
  // borrow them, so a pass stays where it was made.
  std::optional<engine::EngineSettings> sharedSettings;
  std::optional<engine::DisplayDerivationCache> derivations;
  std::vector<int64_t> directiveLines;  // the directives' lines, ascending
  std::map<int64_t, uint32_t> positionOfLine;
  uint32_t generation = 0;
  // By position in the memo's entries, whether this pass met the entry (a position past the
  // list was not met), and how many it met.
  std::vector<bool> metEntries;
  std::size_t used = 0;
  // Whether the memo kept an entry for every item the pass judged (it keeps at most
  // `Memo::maxEntries`): else the next pass may carry none of its answers.
  bool keptEveryItem = true;
  // One past the position of the entry the last item met answered to: the entries stand in the
  // order the items that made them were met, so the next item's is most often there. Where that
  // entry was found elsewhere (an item alike an earlier one, a line edited since the entries
  // were made), the next item's is most often where the cursor stood before: `resume`.
  std::size_t cursor = 0;
  std::size_t resume = 0;
  // The scope of the entry met last, for the next new entry of that scope to share.
  uint32_t lastScope = none;
  // The items come in the order of their lines: the directives on or above an item's line are
  // counted on from the last item's.
  std::size_t directivesAboveLast = 0;
  int64_t lastLine = std::numeric_limits<int64_t>::min();
  // The items met that have rare fields, by line, with their entries: what the next pass may
  // carry.
  std::vector<Memo::CarriedItem> met;
  // What the tree was when the pass began, for the next pass to tell whether it may carry.
  uint64_t revision = 0;
  std::vector<Memo::SectionMark> sections;
  std::vector<char> clauseAsPayload;  // by directive position
  // Set for a pass over the changed lines only: how the lines moved since the carried answers.
  std::optional<FindLineChanges> changes;
  Projection result;
  // The displays this pass's items were replaced to, by their text. A long note repeats lines,
  // and one line stands under many headings, so about half of its replaced displays equal one
  // made before: those share that one text, which the memo and the projection then hold once.
  std::unordered_map<kf::TextView, kf::SharedText> replacedDisplays;

  // `display` as a shared text, the one an earlier item of the pass was replaced to when equal.
  kf::SharedText sharedDisplay(kf::Text display) {
    if (const auto made = replacedDisplays.find(display); made != replacedDisplays.end()) {
      return made->second;
    }
    kf::SharedText shared(std::move(display));
    // The key reads the text the value keeps.
    replacedDisplays.emplace(kf::TextView(shared.text()), shared);
    return shared;
  }
};

std::vector<FindLineStateProjector::Memo::SectionMark> FindLineStateProjector::sectionMarksOf(
    const document::DocumentNode& document) {
  std::vector<FindLineStateProjector::Memo::SectionMark> marks;
  const auto& entries = document.sectionIndex().entries;
  marks.reserve(entries.size());
  for (const document::SectionIndex::Entry& entry : entries) {
    marks.push_back({.line = entry.line,
                     .heading = entry.kind == document::SectionIndex::Entry::Kind::heading});
  }
  return marks;
}

FindLineStateProjector::Projection FindLineStateProjector::project(
    const document::DocumentNode& document, const std::vector<search::FootnotePair>& footnotePairs,
    const std::set<int64_t>& clauseAsPayloadLines, const std::vector<ItemNode*>* items,
    const DeliveryScan* scan) const {
  startPass(document, footnotePairs, clauseAsPayloadLines, items, scan);
  return *runPass(std::numeric_limits<std::size_t>::max(), std::nullopt);
}

void FindLineStateProjector::beginPass(const document::DocumentNode& document,
                                       const std::vector<search::FootnotePair>& footnotePairs,
                                       const std::set<int64_t>& clauseAsPayloadLines,
                                       const DeliveryScan* scan, const FindLineChanges* changes) {
  startPass(document, footnotePairs, clauseAsPayloadLines, nullptr, scan, changes);
  if (pass_) pass_->skipsUnreachable = true;
}

std::optional<FindLineStateProjector::Projection> FindLineStateProjector::continuePass(
    std::size_t itemBudget) {
  return runPass(itemBudget, std::nullopt);
}

std::optional<FindLineStateProjector::Projection> FindLineStateProjector::continuePassUntil(
    std::chrono::steady_clock::time_point deadline) {
  return runPass(std::numeric_limits<std::size_t>::max(), deadline);
}

std::optional<FindLineStateProjector::Projection> FindLineStateProjector::continueSettledPass(
    const document::DocumentNode& document, const std::vector<search::FootnotePair>& footnotePairs,
    const std::set<int64_t>& clauseAsPayloadLines, const std::vector<int64_t>& bareFindPrefixLines,
    FindLinePassPart part, std::chrono::steady_clock::time_point deadline,
    const FindLineChanges* changes) {
  if (part == FindLinePassPart::start || !isPassUnderWay()) {
    DeliveryScan scan;
    scan.containsFindItem = true;
    scan.bareFindPrefixLines = bareFindPrefixLines;
    beginPass(document, footnotePairs, clauseAsPayloadLines, &scan, changes);
  }
  return continuePassUntil(deadline);
}

void FindLineStateProjector::startPass(const document::DocumentNode& document,
                                       const std::vector<search::FootnotePair>& footnotePairs,
                                       const std::set<int64_t>& clauseAsPayloadLines,
                                       const std::vector<ItemNode*>* items,
                                       const DeliveryScan* scan,
                                       const FindLineChanges* changes) const {
  kf::assertMain();
  // A pass under way gives way: the memo stays sound, as its entries stand by what they hold.
  pass_.reset();
  auto pass = std::make_unique<Pass>();
  const markup::PrefixMapping mapping = providers_.prefixMapping();
  const kf::Text findPrefix = mapping.prefixForType(ItemType::find);
  if (!items && scan && changes &&
      startChangesPass(document, clauseAsPayloadLines, *scan, *changes, mapping)) {
    return;
  }
  pass->revision = document.revision();
  if (settingsAlike_) pass->sections = sectionMarksOf(document);
  // The find items among `ownItems`, noted on the same walk of the tree.
  std::vector<ItemNode*> ownFindItems;
  if (!items) {
    // Sized by the last pass's list: an edit adds or takes away a few items, and a long
    // note's list would otherwise be copied as it doubles.
    pass->ownItems.reserve(
        std::max(document.children().size(), lastItemCount_ + lastItemCount_ / 64 + 16));
    const auto note = [&](ItemNode& item) {
      pass->ownItems.push_back(&item);
      if (item.type() == ItemType::find) ownFindItems.push_back(&item);
    };
    // The tree's items in document order, walked in place: a call through a callback for each
    // of a long note's items costs about as much as noting it.
    for (const document::Node& node : document.children()) {
      if (ItemNode* item = node.item()) {
        note(*item);
      } else {
        for (const auto& inner : node.block()->innerItems()) note(*inner);
      }
    }
    lastItemCount_ = pass->ownItems.size();
    items = &pass->ownItems;
  }
  pass->displayItems = items;

  std::optional<DeliveryScan> ownScan;
  if (!scan) {
    ownScan = DeliveryScan::scan(*items, findPrefix);
    scan = &*ownScan;
  }
  pass->bareFindPrefixLines = scan->bareFindPrefixLines;
  if (!scan->containsFindItem) {
    // The kept answers hold the contents of the items they were made for: a note without
    // directives lets go of them (and of the last note's items) rather than keep them for a
    // pass that may never come.
    memo_ = Memo{};
    pass->next = items->size();
    pass_ = std::move(pass);
    return;
  }

  const bool inlineFormattingDisabled = providers_.inlineFormattingDisabled();
  // The plain display is the items themselves: no copy of a long note's list.
  const bool plainDisplay = dynamic_cast<const PlainFindDisplaySupport*>(display_.get()) != nullptr;
  if (!plainDisplay) {
    pass->preparedItems = display_->displayItems(*items);
    pass->displayItems = &pass->preparedItems;
  }
  const std::vector<ItemNode*>& displayItems = *pass->displayItems;
  pass->footnoteTexts = display_->footnoteDisplayTexts(displayItems, footnotePairs);

  // Read off the walk that listed the items when they are the display's, else from the display.
  const bool findItemsNoted = plainDisplay && items == &pass->ownItems;
  for (ItemNode* item : findItemsNoted ? ownFindItems : displayItems) {
    if (item->type() != ItemType::find || item->isRemoved()) continue;
    const int64_t line = item->range().start.line;
    const bool clauseAsPayload = clauseAsPayloadLines.contains(line);
    pass->directives.push_back(markup::FindDirective::fromLine(
        item->contentRawText(), mapping, line, inlineFormattingDisabled, clauseAsPayload));
    pass->clauseAsPayload.push_back(clauseAsPayload ? 1 : 0);
  }
  if (pass->directives.empty()) {
    pass->next = displayItems.size();
  } else {
    prepareWalk(*pass, mapping, inlineFormattingDisabled);
  }
  pass_ = std::move(pass);
}

FindResolverOptions FindLineStateProjector::readOptions(const markup::PrefixMapping& mapping,
                                                        bool inlineFormattingDisabled) const {
  return FindResolverOptions{
      .smartTypography = providers_.smartTypography(),
      .locale = providers_.typographyLocale(),
      .inlineFormattingDisabled = inlineFormattingDisabled,
      .prefixMapping = mapping,
      .lockedTypes =
          providers_.disabledPrefixes ? providers_.disabledPrefixes() : markup::ItemTypeSet{},
      .blocksDisabled = settings_.boolForKey("multiLineBlocksDisabled"),
      .footnoteOrdinals = {},
      .projection = FindResolverOptions::Projection::renderedRow,
      .vaultURL = providers_.vaultURL ? providers_.vaultURL() : std::nullopt,
      .allowRemoteMedia = settings_.storedBool("allowRemoteMedia").value_or(true),
  };
}

std::vector<uint32_t> FindLineStateProjector::orderDirectives(Pass& pass) {
  const std::vector<markup::FindDirective>& directives = pass.directives;
  std::vector<uint32_t> lineOrder(directives.size());
  std::iota(lineOrder.begin(), lineOrder.end(), 0u);
  std::stable_sort(lineOrder.begin(), lineOrder.end(), [&](uint32_t a, uint32_t b) {
    return directives[a].lineNumber < directives[b].lineNumber;
  });
  for (uint32_t position : lineOrder) {
    pass.directiveLines.push_back(directives[position].lineNumber);
    pass.positionOfLine.emplace(directives[position].lineNumber, position);
  }
  for (const markup::FindDirective& directive : directives) {
    if (directive.replacement) {
      pass.replacingLines.insert(directive.lineNumber);
      pass.replacements.push_back(*directive.replacement);
    }
  }
  pass.matchedPositions.assign(directives.size(), 0);
  return lineOrder;
}

void FindLineStateProjector::prepareWalk(Pass& pass, const markup::PrefixMapping& mapping,
                                         bool inlineFormattingDisabled) const {
  const std::vector<markup::FindDirective>& directives = pass.directives;
  pass.options = readOptions(mapping, inlineFormattingDisabled);
  // When every item is judged with the same settings, one table of display derivations serves
  // the whole pass: each item's display is derived once.
  if (settingsAlike_) {
    pass.sharedSettings = engineSettings_({}, ItemType::plainText, 0, pass.options);
    pass.derivations.emplace(*pass.sharedSettings);
  }

  // The last pass's entries serve while the directives but for their lines, their order by
  // line and the settings are the same; the entries this pass meets are kept for the next.
  const std::vector<uint32_t> lineOrder = orderDirectives(pass);
  std::vector<markup::FindDirective> unlined = directives;
  for (markup::FindDirective& directive : unlined) directive.lineNumber = 0;
  const bool memoServes = settingsAlike_ && memo_.directives == unlined &&
                          memo_.lineOrder == lineOrder && sameSettings(memo_.options, pass.options);
  if (settingsAlike_ && !memoServes) {
    memo_ = Memo{.directives = std::move(unlined), .lineOrder = lineOrder, .options = pass.options};
  }
  // One index of the terms, so that each item is looked at only by the directives whose term
  // can occur in it. It reads the terms alone, position by position: the memo's serves while
  // the memo's directives do.
  if (memoServes && memo_.index) {
    pass.index = memo_.index;
  } else {
    pass.index = std::make_shared<const search::FindTermIndex>(
        search::FindTermIndex::ofDirectives(directives));
    if (settingsAlike_) memo_.index = pass.index;
  }
  // Entries this pass meets are marked met; the others are dropped once they outnumber the ones
  // in use. A generation that wraps, or a memo that may not hold an entry for each of the
  // pass's items besides those it has, starts the memo afresh.
  if (memo_.generation == Memo::maxGeneration ||
      memo_.entries.size() + pass.displayItems->size() > Memo::maxEntries) {
    memo_.entries.clear();
    memo_.scopes.clear();
    memo_.rares.clear();
    memo_.slots.clear();
    memo_.matchedLists.clear();
    memo_.matchedListCounted.clear();
    memo_.matchedListsByHash.clear();
    memo_.carried = {};
    memo_.generation = 0;
  }
  pass.generation = ++memo_.generation;
  if (settingsAlike_) pass.metEntries.resize(memo_.entries.size());
  if (settingsAlike_ && memo_.entries.empty()) {
    memo_.entries.reserve(pass.displayItems->size());
  }
  // The items with rare fields, kept until the next pass as the carried ones, and a long
  // note's displays, kept too: sized to hold about as many as the last pass's, with room for a
  // few more, rather than grown by doubling.
  if (!memo_.carried.items.empty()) {
    pass.met.reserve(memo_.carried.items.size() + memo_.carried.items.size() / 64 + 16);
  }
  if (memo_.displayCount != 0) {
    pass.result.displayContentByLine.reserve(memo_.displayCount + memo_.displayCount / 64 + 16);
  }
}

std::optional<FindLineStateProjector::Projection> FindLineStateProjector::runPass(
    std::size_t itemBudget, std::optional<std::chrono::steady_clock::time_point> deadline) const {
  kf::assertMain();
  assert(pass_ && "a pass is begun before it is continued");
  if (!pass_) return std::nullopt;
  Pass& pass = *pass_;
  const std::vector<ItemNode*>& displayItems = *pass.displayItems;
  // The clock is read every few items: most items cost far less than reading it.
  constexpr std::size_t itemsBetweenReadings = 8;
  std::size_t judged = 0;
  while (pass.next < displayItems.size()) {
    if (judged == itemBudget) return std::nullopt;
    if (deadline && judged % itemsBetweenReadings == 0 && judged != 0 &&
        std::chrono::steady_clock::now() >= *deadline) {
      return std::nullopt;
    }
    judgeItem(pass, *displayItems[pass.next++]);
    ++judged;
  }
  return finishPass();
}

void FindLineStateProjector::judgeItem(Pass& pass, ItemNode& item) const {
  if (item.isRemoved() || item.isIgnored() || item.type() == ItemType::find) return;
  if (item.isCompleted() && item.type() != ItemType::task) return;
  constexpr uint32_t none = Pass::none;
  const int64_t line = item.range().start.line;
  const kf::SharedText& content = item.sharedRawText();
  // The content's raw text, read through the shared text rather than the content itself: the
  // same text, one pointer nearer.
  const kf::Text* text = &content.text();
  bool ownText = true;
  if (const auto footnote =
          pass.footnoteTexts.empty() ? pass.footnoteTexts.end() : pass.footnoteTexts.find(line);
      footnote != pass.footnoteTexts.end()) {
    text = &footnote->second;
  } else if (item.displayContent()) {
    text = &*item.displayContent();
  } else {
    ownText = false;
  }
  const std::vector<int64_t>& directiveLines = pass.directiveLines;
  if (line < pass.lastLine) {
    pass.directivesAboveLast = static_cast<std::size_t>(
        std::upper_bound(directiveLines.begin(), directiveLines.end(), line) -
        directiveLines.begin());
  } else {
    while (pass.directivesAboveLast < directiveLines.size() &&
           directiveLines[pass.directivesAboveLast] <= line) {
      ++pass.directivesAboveLast;
    }
  }
  pass.lastLine = line;
  const auto directivesAbove = static_cast<uint32_t>(pass.directivesAboveLast);
  const auto& sharedHeading = item.sharedCachedSectionHeading();
  const auto& block = item.parentBlockName();
  // The same content holds the same text: most items are met again unchanged, and their entry
  // holds the very text object the item does, known without reading the text.
  const auto inScope = [&](const MemoEntry::Scope& scope) {
    return scope.directivesAbove == directivesAbove &&
           sameHeading(scope.sectionHeading, sharedHeading) && scope.blockName == block;
  };
  const auto answers = [&](const MemoEntry& e) {
    if (e.type != item.type()) return false;
    const bool sameContent = !ownText && !memo_.ownsText(e) &&
                             (&e.content.text() == text || e.content.sharesWith(content));
    if (!sameContent && memo_.textOf(e) != *text) return false;
    return inScope(memo_.scopes[e.scope]);
  };
  uint32_t found = none;
  // An edit changes a few items and moves none of the others out of order: the entry after
  // the last item's, or the one after that (an item taken out), is most often this item's, and
  // reading them in order spares a lookup in the table.
  const std::size_t entryCount = settingsAlike_ ? memo_.entries.size() : 0;
  bool followed = false;
  for (const std::size_t from : {pass.cursor, pass.resume}) {
    for (std::size_t ahead = from; !followed && ahead < std::min(from + 2, entryCount); ++ahead) {
      if (answers(memo_.entries[ahead])) {
        found = static_cast<uint32_t>(ahead);
        followed = true;
      }
    }
  }
  // An item no directive's term can be found in comes to nothing, told from its text alone:
  // nearly half of a long note's items would otherwise hold an entry.
  if (found == none && pass.skipsUnreachable && pass.sharedSettings && pass.index) {
    if (pass.everyDirective.empty())
      pass.everyDirective.assign((pass.directives.size() + 63) / 64, ~uint64_t{0});
    if (engine::findsNothing(*text, item.type(), pass.directives, *pass.sharedSettings, *pass.index,
                             pass.everyDirective)) {
      return;
    }
  }
  const uint64_t hash =
      settingsAlike_ && found == none ? memoHash(*text, item.type(), directivesAbove) : 0;
  if (settingsAlike_ && found == none) found = memo_.find(hash, answers).value_or(none);
  // What this item came to when no kept entry answers and none is kept (settings made
  // item by item).
  MemoEntry::Rare computed;
  std::vector<uint32_t> computedMatched;
  bool computedRare = false;
  if (found == none) {
    const engine::ItemScope scope{.itemType = item.type(),
                                  .lineNumber = line,
                                  .sectionHeading = item.cachedSectionHeading(),
                                  .blockName = block};
    std::optional<engine::EngineSettings> itemSettings;
    if (!pass.sharedSettings) {
      std::vector<kf::Text> involved{*text};
      involved.insert(involved.end(), pass.replacements.begin(), pass.replacements.end());
      itemSettings = engineSettings_(involved, item.type(), line, pass.options);
    }
    const engine::EngineSettings& settings =
        pass.sharedSettings ? *pass.sharedSettings : *itemSettings;
    engine::Resolution resolution =
        engine::resolveItem(*text, scope, pass.directives, settings, *pass.index, {},
                            pass.derivations ? &*pass.derivations : nullptr);
    if (!resolution.matchedDirectiveLines.empty()) {
      // Kept as long as the entry is: sized to what it holds.
      computedMatched.reserve(resolution.matchedDirectiveLines.size());
      for (int64_t directiveLine : resolution.matchedDirectiveLines) {
        computedMatched.push_back(pass.positionOfLine.at(directiveLine));
      }
      computedRare = true;
    }
    if (resolution.displayText != *text &&
        std::any_of(resolution.matchedDirectiveLines.begin(),
                    resolution.matchedDirectiveLines.end(),
                    [&](int64_t l) { return pass.replacingLines.contains(l); })) {
      computed.setReplaced(pass.sharedDisplay(std::move(resolution.displayText)));
      computedRare = true;
    }
    // A memo as full as its slots can name keeps no more: the pass's answers are its own.
    if (settingsAlike_ && !memo_.hasRoom()) pass.keptEveryItem = false;
    if (settingsAlike_ && memo_.hasRoom()) {
      MemoEntry entry;
      if (ownText) {
        computed.ownText = *text;
        computedRare = true;
      } else {
        entry.content = content;
      }
      entry.type = item.type();
      uint32_t& lastScope = pass.lastScope;
      if (lastScope == none || !inScope(memo_.scopes[lastScope])) {
        MemoEntry::Scope made{.sectionHeading = sharedHeading, .directivesAbove = directivesAbove};
        // A block's name is boxed once for the lines of the block met one after the other.
        if (block) {
          if (lastScope != none && memo_.scopes[lastScope].blockName == block) {
            made.blockName = memo_.scopes[lastScope].blockName;
          } else {
            made.blockName = *block;
          }
        }
        lastScope = memo_.addScope(std::move(made));
      }
      entry.scope = lastScope;
      computed.matched = memo_.internMatched(std::move(computedMatched));
      if (computedRare) entry.rare = memo_.addRare(std::move(computed));
      found = memo_.add(std::move(entry), hash);
    }
  }
  MemoEntry* kept = found != none ? &memo_.entries[found] : nullptr;
  if (kept) {
    std::vector<bool>& metEntries = pass.metEntries;
    if (found >= metEntries.size()) metEntries.resize(memo_.entries.size());
    if (!metEntries[found]) {
      metEntries[found] = true;
      ++pass.used;
    }
  }
  if (kept) {
    pass.resume = followed ? found + 1 : pass.cursor;
    pass.cursor = found + 1;
  }
  if (kept) pass.lastScope = kept->scope;
  const MemoEntry::Rare* rare = kept ? memo_.rareOf(*kept) : computedRare ? &computed : nullptr;
  if (!rare) return;
  if (kept) pass.met.push_back({.line = line, .entry = found});
  // A pass over the changed lines counts and hands out its items with the carried ones.
  if (pass.changes) return;
  // A set of directives many items matched is counted once a pass.
  const std::vector<uint32_t>* matched = &computedMatched;
  if (kept && rare->matched != 0) {
    uint32_t& counted = memo_.matchedListCounted[rare->matched - 1];
    matched = counted == pass.generation ? nullptr : &memo_.matchedLists[rare->matched - 1];
    counted = pass.generation;
  } else if (kept) {
    matched = nullptr;
  }
  if (matched) {
    for (uint32_t position : *matched) pass.matchedPositions[position] = 1;
  }
  if (const kf::SharedText* replaced = rare->replaced()) {
    pass.result.displayContentByLine.insert_or_assign(line, *replaced);
  }
}

FindLineStateProjector::Projection FindLineStateProjector::finishPass() const {
  const std::unique_ptr<Pass> pass = std::move(pass_);
  lastPassJudgedChangesOnly_ = pass->changes.has_value();
  if (pass->changes) carryOver(*pass);
  Projection result = std::move(pass->result);
  // A pass not sized by the last one's count grew its displays by doubling; the page's placing
  // keeps them for as long as they are shown, so they move to a list of their own size.
  if (memo_.displayCount == 0 && result.displayContentByLine.size() > 64) {
    DisplayContentByLine sized;
    sized.reserve(result.displayContentByLine.size());
    for (const auto& [line, text] : result.displayContentByLine)
      sized.emplace_hint(sized.end(), line, text);
    result.displayContentByLine = std::move(sized);
  }
  Memo::Carried& carried = memo_.carried;
  if (pass->directives.empty() || !settingsAlike_ || !pass->keptEveryItem) {
    carried = {};
  } else if (!pass->changes) {
    carried.items = std::move(pass->met);
    // Kept until the next pass: a first pass's list, grown by doubling, gives back its room.
    if (carried.items.capacity() > carried.items.size() + carried.items.size() / 8 + 64)
      carried.items.shrink_to_fit();
    carried.itemCount = pass->displayItems->size();
    // The display the answers were made for is the items themselves only with the plain one.
    const bool plainDisplay = pass->displayItems == &pass->ownItems;
    carried.revision = plainDisplay ? pass->revision : 0;
  } else {
    carried.revision = pass->revision;
  }
  if (!carried.items.empty() || carried.revision != 0) {
    carried.directives = pass->directives;
    carried.clauseAsPayload = std::move(pass->clauseAsPayload);
    carried.sections = std::move(pass->sections);
  }
  if (!pass->directives.empty()) {
    memo_.displayCount = result.displayContentByLine.size();
    // A pass over the changed lines met few of the entries in use: the next through every
    // item lets go of those no longer used.
    if (!pass->changes && memo_.entries.size() > 2 * pass->used + 64)
      memo_.keepMet(pass->metEntries);
    // A first pass reserves an entry for every item, and the items no term can be found in
    // keep none: the room left over goes back.
    std::vector<MemoEntry>& entries = memo_.entries;
    if (entries.capacity() > entries.size() + entries.size() / 8 + 64) entries.shrink_to_fit();
  }
  // The scan has found the lines holding the prefix alone: no second walk of a long note's items.
  for (int64_t line : pass->bareFindPrefixLines) result.lineStates[line] = FindLineState::neutral;
  for (std::size_t position = 0; position < pass->directives.size(); ++position) {
    const markup::FindDirective& directive = pass->directives[position];
    FindLineState state = FindLineState::neutral;
    if (!directive.searchTerm.empty()) {
      state =
          pass->matchedPositions[position] != 0 ? FindLineState::matched : FindLineState::unmatched;
    }
    result.lineStates[directive.lineNumber] = state;
  }
  return result;
}

void FindLineStateProjector::carryOver(Pass& pass) const {
  const FindLineChanges& changes = *pass.changes;
  std::vector<Memo::CarriedItem> items;
  items.reserve(memo_.carried.items.size() + pass.met.size());
  auto met = pass.met.begin();
  for (const Memo::CarriedItem& item : memo_.carried.items) {
    const std::optional<int64_t> line = changes.lineNow(item.line);
    if (!line) continue;
    while (met != pass.met.end() && met->line < *line) items.push_back(*met++);
    items.push_back({.line = *line, .entry = item.entry});
  }
  items.insert(items.end(), met, pass.met.end());
  DisplayContentByLine& displays = pass.result.displayContentByLine;
  for (const Memo::CarriedItem& item : items) {
    const MemoEntry::Rare* rare = memo_.rareOf(memo_.entries[item.entry]);
    assert(rare && "only entries with rare fields are carried");
    if (rare->matched != 0) {
      uint32_t& counted = memo_.matchedListCounted[rare->matched - 1];
      if (counted != pass.generation) {
        for (uint32_t position : memo_.matchedLists[rare->matched - 1])
          pass.matchedPositions[position] = 1;
        counted = pass.generation;
      }
    }
    if (const kf::SharedText* replaced = rare->replaced())
      displays.emplace_hint(displays.end(), item.line, *replaced);
  }
  memo_.carried.items = std::move(items);
}

namespace {

// Lists the items starting on the lines of `ranges` (ascending, disjoint) in document order,
// unless they are more than `most`: one walk over the children, each range's first node found
// by bisection on from the last range's. A range may start inside a block.
bool listItemsOn(const document::DocumentNode& document,
                 const std::vector<FindLineChanges::Range>& ranges, std::size_t most,
                 std::vector<ItemNode*>& items) {
  const std::vector<document::Node>& children = document.children();
  const auto startsAfter = [](int64_t wanted, const document::Node& node) {
    return wanted < node.startLine();
  };
  const auto onRange = [](int64_t line, const FindLineChanges::Range& range) {
    return line >= range.from && line < range.to;
  };
  auto node = children.begin();
  for (const FindLineChanges::Range& range : ranges) {
    node = std::upper_bound(node, children.end(), range.from, startsAfter);
    if (node != children.begin()) --node;
    for (; node != children.end() && node->startLine() < range.to; ++node) {
      if (ItemNode* item = node->item()) {
        if (onRange(item->range().start.line, range)) items.push_back(item);
        continue;
      }
      const auto& inner = node->block()->innerItems();
      auto at = std::lower_bound(
          inner.begin(), inner.end(), range.from,
          [](const ItemPtr& item, int64_t wanted) { return item->range().start.line < wanted; });
      for (; at != inner.end() && (*at)->range().start.line < range.to; ++at)
        items.push_back(at->get());
    }
    if (items.size() > most) return false;
    // The next range may start inside the last node met.
    if (node != children.begin()) --node;
  }
  return true;
}

}  // namespace

std::optional<std::vector<FindLineChanges::Range>> FindLineStateProjector::resectionedRanges(
    const std::vector<Memo::SectionMark>& before, const std::vector<Memo::SectionMark>& now,
    const FindLineChanges& changes) {
  // A mark off the changed lines is the same heading item (or break), moved with its line: the
  // items it governs now that it governed before still read its heading. The others are those
  // of the marks that came, and those a mark that went governed: off the changed lines they now
  // stand from where that mark's line went, up to the next mark.
  std::vector<char> came(now.size(), 1);
  std::vector<FindLineChanges::Range> ranges;
  const auto nextMarkAfter = [&](int64_t line) {
    const auto next = std::upper_bound(
        now.begin(), now.end(), line,
        [](int64_t wanted, const Memo::SectionMark& mark) { return wanted < mark.line; });
    return next == now.end() ? endOfNote : next->line;
  };
  std::size_t next = 0;
  for (const Memo::SectionMark& mark : before) {
    const std::optional<int64_t> line = changes.lineNow(mark.line);
    if (!line) {
      const int64_t place = changes.placeNow(mark.line);
      ranges.push_back({.from = place, .to = nextMarkAfter(place)});
      continue;
    }
    while (next < now.size() && now[next].line < *line) ++next;
    if (next == now.size() || now[next].line != *line || now[next].heading != mark.heading)
      return std::nullopt;
    came[next++] = 0;
  }
  for (std::size_t at = 0; at < now.size(); ++at) {
    if (came[at] != 0) ranges.push_back({.from = now[at].line, .to = nextMarkAfter(now[at].line)});
  }
  return ranges;
}

bool FindLineStateProjector::startChangesPass(const document::DocumentNode& document,
                                              const std::set<int64_t>& clauseAsPayloadLines,
                                              const DeliveryScan& scan,
                                              const FindLineChanges& changes,
                                              const markup::PrefixMapping& mapping) const {
  const Memo::Carried& carried = memo_.carried;
  if (!settingsAlike_ || changes.changesAll() || carried.revision == 0 ||
      carried.revision != changes.since() || !scan.containsFindItem || !memo_.index ||
      memo_.generation == Memo::maxGeneration ||
      dynamic_cast<const PlainFindDisplaySupport*>(display_.get()) == nullptr) {
    return false;
  }
  // The entries made for changed items since the last pass through every item are let go by
  // the next such pass: once they are many, it comes now.
  if (memo_.entries.size() > carried.itemCount + carried.itemCount / 4 + 1024) return false;
  // An item's section heading changes off the changed lines when a heading or section break
  // came, went or changed above it: the items of those sections are judged too.
  std::vector<Memo::SectionMark> sections = sectionMarksOf(document);
  const std::optional<std::vector<FindLineChanges::Range>> resectioned =
      resectionedRanges(carried.sections, sections, changes);
  if (!resectioned) return false;
  FindLineChanges widened = changes;
  widened.changeRanges(*resectioned);
  if (widened.changesAll()) return false;
  // The items on the changed lines, unless they are a good part of the note's.
  auto pass = std::make_unique<Pass>();
  if (!listItemsOn(document, widened.changedRanges(), carried.itemCount / 4 + 64, pass->ownItems) ||
      memo_.entries.size() + pass->ownItems.size() > Memo::maxEntries) {
    return false;
  }
  // The directives: those carried, moved with their lines, and those on the changed lines, in
  // the order of their lines as a walk of the tree meets them.
  const bool inlineFormattingDisabled = providers_.inlineFormattingDisabled();
  std::vector<markup::FindDirective> found;
  std::vector<char> foundClauses;
  for (ItemNode* item : pass->ownItems) {
    if (item->type() != ItemType::find || item->isRemoved()) continue;
    const int64_t line = item->range().start.line;
    const bool clauseAsPayload = clauseAsPayloadLines.contains(line);
    found.push_back(markup::FindDirective::fromLine(item->contentRawText(), mapping, line,
                                                    inlineFormattingDisabled, clauseAsPayload));
    foundClauses.push_back(clauseAsPayload ? 1 : 0);
  }
  std::size_t next = 0;
  const auto takeFoundBefore = [&](int64_t line) {
    for (; next < found.size() && found[next].lineNumber < line; ++next) {
      pass->directives.push_back(std::move(found[next]));
      pass->clauseAsPayload.push_back(foundClauses[next]);
    }
  };
  for (std::size_t at = 0; at < carried.directives.size(); ++at) {
    const std::optional<int64_t> line = widened.lineNow(carried.directives[at].lineNumber);
    if (!line) continue;
    const bool clauseAsPayload = clauseAsPayloadLines.contains(*line);
    if (clauseAsPayload != (carried.clauseAsPayload[at] != 0)) return false;
    takeFoundBefore(*line);
    pass->directives.push_back(carried.directives[at]);
    pass->directives.back().lineNumber = *line;
    pass->clauseAsPayload.push_back(carried.clauseAsPayload[at]);
  }
  takeFoundBefore(endOfNote);
  // The kept answers serve only the directives and settings they were made for.
  pass->options = readOptions(mapping, inlineFormattingDisabled);
  if (pass->directives.size() != memo_.directives.size() ||
      !sameSettings(memo_.options, pass->options)) {
    return false;
  }
  for (std::size_t at = 0; at < pass->directives.size(); ++at) {
    markup::FindDirective unlined = pass->directives[at];
    unlined.lineNumber = 0;
    if (unlined != memo_.directives[at]) return false;
  }
  if (orderDirectives(*pass) != memo_.lineOrder) return false;

  pass->displayItems = &pass->ownItems;
  pass->bareFindPrefixLines = scan.bareFindPrefixLines;
  pass->sharedSettings = engineSettings_({}, ItemType::plainText, 0, pass->options);
  pass->derivations.emplace(*pass->sharedSettings);
  pass->index = memo_.index;
  pass->generation = ++memo_.generation;
  pass->revision = document.revision();
  pass->sections = std::move(sections);
  pass->changes = std::move(widened);
  if (memo_.displayCount != 0) {
    pass->result.displayContentByLine.reserve(memo_.displayCount + memo_.displayCount / 64 + 16);
  }
  pass_ = std::move(pass);
  return true;
}

std::map<int64_t, resolution::ActionLineState> FindLineStateProjector::mergeIntoActionLineStates(
    const std::map<int64_t, FindLineState>& lineStates,
    std::map<int64_t, resolution::ActionLineState> actionLineStates) {
  for (const auto& [line, state] : lineStates) {
    if (state == FindLineState::matched) {
      actionLineStates[line] = resolution::ActionLineState::matched;
    } else if (state == FindLineState::unmatched) {
      actionLineStates[line] = resolution::ActionLineState::noMatch;
    }
  }
  return actionLineStates;
}

}  // namespace kestrow::editor
