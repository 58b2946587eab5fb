#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "app/editor/services/DeliveryScan.h"
#include "app/editor/services/DisplayContentByLine.h"
#include "app/editor/services/LineMove.h"
#include "core/document/ItemNode.h"
#include "core/formatting/InlineSegment.h"
#include "core/formatting/TypographyLocale.h"
#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/values/ResolverOutput.h"
#include "core/search/FindReplaceModel.h"
#include "core/search/FootnotePairing.h"
#include "platform/base/BoxedOptional.h"
#include "platform/base/SharedText.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}

namespace kestrow::document {
class DocumentNode;
class ItemNode;
}  // namespace kestrow::document

namespace kestrow::search {
class FindTermIndex;
}

namespace kestrow::editor {

enum class FindLineState { matched, unmatched, neutral };

// Which part of a pass over the find lines a call judges: the first, or the rest of the pass
// begun last.
enum class FindLinePassPart { start, rest };

// How the display of resolved item text is projected (the find resolver's options).
struct FindResolverOptions {
  enum class Projection { renderedRow, tableCell, compactPreview };

  bool smartTypography = false;
  formatting::TypographyLocale locale;
  bool inlineFormattingDisabled = false;
  markup::PrefixMapping prefixMapping;
  markup::ItemTypeSet lockedTypes;
  bool blocksDisabled = false;
  std::vector<int64_t> footnoteOrdinals;
  Projection projection = Projection::renderedRow;
  std::optional<std::filesystem::path> vaultURL;
  bool allowRemoteMedia = true;
};

// The rendered note's view of a document's items, so that find lines are judged on the items
// the rendered pane shows.
class FindDisplaySupport {
 public:
  virtual ~FindDisplaySupport() = default;
  // The items the rendered note builds its display from, in document order.
  [[nodiscard]] virtual std::vector<document::ItemNode*> displayItems(
      const std::vector<document::ItemNode*>& items) const = 0;
  // The footnote-aware display text of the lines that carry paired footnote sentinels.
  [[nodiscard]] virtual std::map<int64_t, kf::Text> footnoteDisplayTexts(
      const std::vector<document::ItemNode*>& displayItems,
      const std::vector<search::FootnotePair>& footnotePairs) const = 0;
};

// The items as they are and no footnote texts: what the display amounts to for a note whose
// items need no preparation.
class PlainFindDisplaySupport final : public FindDisplaySupport {
 public:
  [[nodiscard]] std::vector<document::ItemNode*> displayItems(
      const std::vector<document::ItemNode*>& items) const override {
    return items;
  }
  [[nodiscard]] std::map<int64_t, kf::Text> footnoteDisplayTexts(
      const std::vector<document::ItemNode*>&,
      const std::vector<search::FootnotePair>&) const override {
    return {};
  }
};

// The lines of a note that may read differently since the tree a find-line pass last judged,
// in the numbering of the note as it stands, and how the other lines moved: what the caller
// gathers from the edits between two passes, so that the next judges only those lines. Off the
// changed lines the caller vouches that every item is the object last judged, on its line or
// moved with it, with the same type, content, block and resolution (removed, completed,
// ignored); section headings are checked by the pass itself.
class FindLineChanges {
 public:
  // Nothing changed since the tree at `revision` (see `DocumentNode::revision`).
  explicit FindLineChanges(uint64_t revision = 0) : since_(revision) {}

  // A run of lines [from, to).
  struct Range {
    int64_t from = 0;
    int64_t to = 0;
    bool operator==(const Range&) const = default;
  };

  // Any line may have changed.
  void changeAll();
  // The items on `lines` (numbered as the note now stands) may read differently.
  void changeLines(const std::set<int64_t>& lines);
  // The items on the lines of `ranges` (numbered as the note now stands, in any order) may read
  // differently.
  void changeRanges(std::vector<Range> ranges);
  // The items on the lines [from, oldEnd) gave way to those on [from, oldEnd + delta), and the
  // lines from `oldEnd` on moved by `delta`; `oldEnd` is the largest integer when no line lay
  // below the edit.
  void splice(int64_t from, int64_t oldEnd, int64_t delta);

  [[nodiscard]] bool changesAll() const { return all_; }
  [[nodiscard]] uint64_t since() const { return since_; }
  // Where the line `line` of the tree at `since` stands now; none when its item may have
  // changed.
  [[nodiscard]] std::optional<int64_t> lineNow(int64_t line) const;
  // Where the line `line` of the tree at `since` stands now, or, when the splices replaced it,
  // the first of the lines that replaced it; not after any unchanged line it was above.
  [[nodiscard]] int64_t placeNow(int64_t line) const;
  // Whether the item on `line` (numbered as the note now stands) may read differently.
  [[nodiscard]] bool isChanged(int64_t line) const;
  // The changed lines, as ascending disjoint half-open ranges.
  [[nodiscard]] const std::vector<Range>& changedRanges() const { return changed_; }

 private:
  void addRanges(std::vector<Range> ranges);

  uint64_t since_ = 0;
  bool all_ = false;
  std::vector<LineMove> splices_;
  std::vector<Range> changed_;
};

// The engine settings for one item: `texts` are its display text followed by the replacement
// texts of the directives that carry one.
using FindEngineSettingsProvider = std::function<search::FindReplaceEngine::EngineSettings(
    const std::vector<kf::Text>& texts, markup::ItemType type, int64_t line,
    const FindResolverOptions& options)>;

// The options' settings with the engine's default embed display and no inline metadata.
[[nodiscard]] search::FindReplaceEngine::EngineSettings plainFindEngineSettings(
    const std::vector<kf::Text>& texts, markup::ItemType type, int64_t line,
    const FindResolverOptions& options);

// Judges every find line of a delivered document: matched when its term matched an item the
// rendered note shows, unmatched when not, neutral for an empty term or a line holding only
// the find prefix; and yields the display text of every item a replacing directive changed.
// With the plain settings it keeps what each item came to from one call to the next, while the
// directives (their lines aside) and the settings stay the same: an item is judged again only
// when its text, type, section, block or place among the directives changed. Main thread.
class FindLineStateProjector {
 public:
  struct Providers {
    std::function<markup::PrefixMapping()> prefixMapping;
    std::function<bool()> inlineFormattingDisabled;
    std::function<bool()> smartTypography;
    std::function<formatting::TypographyLocale()> typographyLocale;
    std::function<std::optional<std::filesystem::path>()> vaultURL;
    // The item types whose prefixes are disabled ("disabledPrefixes").
    std::function<markup::ItemTypeSet()> disabledPrefixes;
  };

  struct Projection {
    std::map<int64_t, FindLineState> lineStates;
    // Each text shared with the kept answer it came from: a pass that meets an item unchanged
    // hands back the display it gave last time.
    DisplayContentByLine displayContentByLine;
  };

  // `settings` is read for "multiLineBlocksDisabled" and "allowRemoteMedia". `display` and
  // `engineSettings` default to the plain forms.
  FindLineStateProjector(Providers providers, const kf::Defaults& settings,
                         std::shared_ptr<const FindDisplaySupport> display = nullptr,
                         FindEngineSettingsProvider engineSettings = nullptr);
  ~FindLineStateProjector();
  FindLineStateProjector(const FindLineStateProjector&) = delete;
  FindLineStateProjector& operator=(const FindLineStateProjector&) = delete;

  // `items` defaults to every item of the document in line order; `scan`, when given, is the
  // caller's delivery scan of the same items.
  [[nodiscard]] Projection project(const document::DocumentNode& document,
                                   const std::vector<search::FootnotePair>& footnotePairs,
                                   const std::set<int64_t>& clauseAsPayloadLines,
                                   const std::vector<document::ItemNode*>* items = nullptr,
                                   const DeliveryScan* scan = nullptr) const;

  // The same pass a part at a time, so that a long note's spreads over turns of the main loop:
  // `beginPass` reads the directives and settings (and drops a pass under way, as `project`
  // does), and each `continuePass` judges up to `itemBudget` more items, or
  // `continuePassUntil` as many as it can before `deadline` (at least a few), and gives the
  // projection `project` would have given once every item is judged, else none. The pass
  // borrows the tree's items: the tree must not change until it is through.
  // With `changes` (copied), the pass may judge only the items on the lines they name and carry
  // the last pass's answers for the others, where that last pass was over the tree they start
  // from, with the same directives and settings; otherwise it judges every item.
  void beginPass(const document::DocumentNode& document,
                 const std::vector<search::FootnotePair>& footnotePairs,
                 const std::set<int64_t>& clauseAsPayloadLines, const DeliveryScan* scan = nullptr,
                 const FindLineChanges* changes = nullptr);
  [[nodiscard]] std::optional<Projection> continuePass(std::size_t itemBudget);
  [[nodiscard]] std::optional<Projection> continuePassUntil(
      std::chrono::steady_clock::time_point deadline);
  [[nodiscard]] bool isPassUnderWay() const { return pass_ != nullptr; }
  // One part of the pass the page's host runs once typing pauses: at `start`, or with no pass
  // under way, a new pass over every item a find may judge (told `changes`), then as many items
  // as fit before `deadline`.
  [[nodiscard]] std::optional<Projection> continueSettledPass(
      const document::DocumentNode& document,
      const std::vector<search::FootnotePair>& footnotePairs,
      const std::set<int64_t>& clauseAsPayloadLines,
      const std::vector<int64_t>& bareFindPrefixLines, FindLinePassPart part,
      std::chrono::steady_clock::time_point deadline, const FindLineChanges* changes);
  // Whether the last pass through judged only the items on the changed lines it was given.
  [[nodiscard]] bool lastPassJudgedChangesOnly() const { return lastPassJudgedChangesOnly_; }

  // A copy of `actionLineStates` where matched lines become matched and unmatched lines
  // noMatch, whatever they held; neutral lines keep what they had.
  [[nodiscard]] static std::map<int64_t, resolution::ActionLineState> mergeIntoActionLineStates(
      const std::map<int64_t, FindLineState>& lineStates,
      std::map<int64_t, resolution::ActionLineState> actionLineStates);

 private:
  Providers providers_;
  const kf::Defaults& settings_;
  std::shared_ptr<const FindDisplaySupport> display_;
  // What one item came to: the positions of the directives that matched in it, and its display
  // text when a replacing one of them changed it. Keyed by what the answer depends on. An
  // entry is kept for every item the rendered note shows (but, in a pass run in parts, those
  // whose text no directive's term can be found in: `findsNothing`), so it copies no text it can
  // share:
  // the item's content and heading are immutable once made, and held as the item holds them.
  // Most items come to nothing (no directive matched): their entry is the key alone, 16 bytes,
  // and what few items have stands apart; what the items of a run of lines share (their
  // heading, block and the directives above them) stands once in their scope. Its hash is not
  // kept: the slot table holds a few bits of it, and laying the table out again hashes the
  // entries afresh, which happens once the entries grew by an eighth or were let go.
  struct MemoEntry {
    // What few items have: a text judged other than the content's (a display content or a
    // footnote text), directives that matched, a display a replacing one changed (the very text
    // the projection holds, so that keeping it costs a pointer).
    struct Rare {
      kf::BoxedOptional<kf::Text> ownText;
      // The display, when `replaces` (it may be empty); else nothing.
      kf::SharedText replacedText;
      // One past the position in `Memo::matchedLists` of the directives that matched, 0 for
      // none: a long note's items come to a few hundred sets of them between them.
      uint32_t matched : 31 = 0;
      uint32_t replaces : 1 = 0;

      // The display a replacing directive changed the text to, or null.
      [[nodiscard]] const kf::SharedText* replaced() const {
        return replaces ? &replacedText : nullptr;
      }
      void setReplaced(kf::SharedText display) {
        replacedText = std::move(display);
        replaces = 1;
      }
    };
    // The section heading and block an entry was made under, and how many directives stand on
    // its item's line or above it (the others may reach it): the entries of one block's lines
    // between two directives, made one after the other, share one.
    struct Scope {
      // As the item shares it; empty for none.
      document::SharedSectionHeading sectionHeading;
      kf::BoxedOptional<kf::Text> blockName;
      uint32_t directivesAbove = 0;
    };
    // The item's raw text, kept by its content, when the text judged is that; else the rare
    // fields' `ownText` is.
    kf::SharedText content;
    // The position of its scope in `Memo::scopes`: there are no more scopes than entries, and
    // at most `Memo::maxEntries` of those.
    uint32_t scope : 24 = 0;
    markup::ItemType type : 8 = markup::ItemType::plainText;
    uint32_t rare = 0;  // one past the position of its rare fields in `Memo::rares`, 0 for none
  };
  // The entries of the last pass and what they were made for. A long note keeps an entry for
  // nearly every line, so the entries stand in one array, found through a table of 32-bit
  // positions, rather than a node each.
  struct Memo {
    std::vector<markup::FindDirective> directives;  // as given, each with line 0
    std::vector<uint32_t> lineOrder;                // the positions of `directives` by line
    FindResolverOptions options;
    // The index of the terms of `directives`, made by the first pass that reads them.
    std::shared_ptr<const search::FindTermIndex> index;
    // In the order they were made, which letting some go keeps: the order the items that made
    // them were met in, which a pass meets the items again in, but for the lines changed.
    std::vector<MemoEntry> entries;
    std::vector<MemoEntry::Scope> scopes;
    std::vector<MemoEntry::Rare> rares;
    // One past the position in `entries` of the entry whose slot this is, 0 for a free slot,
    // in the low `positionBits`, and the entry's tag (see `tagOf`) above them; at most three
    // quarters full (a pass looks up only the items its cursor missed), an entry placed from the
    // slot of its hash on (see `slotOf`). Sized to the entries, not to a power of two, which
    // could leave it more than twice as long as they need for as long as a long note stays
    // open.
    std::vector<uint32_t> slots;
    static constexpr unsigned positionBits = 24;
    static constexpr uint32_t positionMask = (1U << positionBits) - 1;
    // The most entries a slot can name; an item met past them is judged and not kept.
    static constexpr std::size_t maxEntries = positionMask;
    uint32_t generation = 0;
    // A pass past this one starts the memo afresh: the sets of directives keep the generation
    // that last counted them in 32 bits.
    static constexpr uint32_t maxGeneration = std::numeric_limits<uint32_t>::max() - 1;
    // How many replaced displays the last pass handed out: the next one's are sized by it.
    std::size_t displayCount = 0;
    // The distinct sets of directive positions the rare fields name, each ascending; the pass
    // that last counted each set's directives as matched; the sets' positions by their hash.
    std::vector<std::vector<uint32_t>> matchedLists;
    std::vector<uint32_t> matchedListCounted;
    std::unordered_multimap<uint64_t, uint32_t> matchedListsByHash;
    // What the last pass through left for a pass over a later tree of the same note to carry:
    // the entries of the items it met that have rare fields, by line, and the directives and
    // section marks it read. Valid only while `revision` is not 0.
    struct CarriedItem {
      int64_t line = 0;
      uint32_t entry = 0;
    };
    struct SectionMark {
      int64_t line = 0;
      bool heading = false;
      bool operator==(const SectionMark&) const = default;
    };
    struct Carried {
      uint64_t revision = 0;
      std::vector<CarriedItem> items;
      std::vector<markup::FindDirective> directives;  // with their lines, in the pass's order
      std::vector<char> clauseAsPayload;              // by directive position
      std::vector<SectionMark> sections;
      std::size_t itemCount = 0;  // the items the last pass that met every item met
    };
    Carried carried;

    // What a rare field's `matched` names for `positions`, made once for every equal set.
    uint32_t internMatched(std::vector<uint32_t> positions);
    // Lays `matchedListsByHash` out afresh.
    void indexMatchedLists();

    [[nodiscard]] const MemoEntry::Rare* rareOf(const MemoEntry& entry) const {
      return entry.rare != 0 ? &rares[entry.rare - 1] : nullptr;
    }
    [[nodiscard]] bool ownsText(const MemoEntry& entry) const {
      const MemoEntry::Rare* rare = rareOf(entry);
      return rare && rare->ownText;
    }
    [[nodiscard]] kf::TextView textOf(const MemoEntry& entry) const {
      return ownsText(entry) ? kf::TextView(*rareOf(entry)->ownText)
                             : kf::TextView(entry.content.text());
    }
    // The hash an entry is filed under: of its text, type and the directives above it.
    [[nodiscard]] uint64_t hashOf(const MemoEntry& entry) const;
    // The position of a new entry, placed by `hash` (its `hashOf`); room for it is left
    // (`hasRoom`).
    uint32_t add(MemoEntry entry, uint64_t hash);
    [[nodiscard]] bool hasRoom() const { return entries.size() < maxEntries; }
    // What a new entry's `rare` names for `rare`.
    uint32_t addRare(MemoEntry::Rare rare);
    // The position of a new scope.
    uint32_t addScope(MemoEntry::Scope scope);
    // Keeps the entries `met` names (by position; a position past it is not kept) only, and
    // the scopes and rare fields they name; the carried items are renumbered to match.
    void keepMet(const std::vector<bool>& met);
    // Lays `slots` out afresh for `count` entries, with room for the entries reserved.
    void placeAll(std::size_t count);
    // Files `position` in the first free slot from `hash`'s on.
    void place(uint64_t hash, uint32_t position);
    // The slot a probe for `hash` starts at.
    [[nodiscard]] std::size_t slotOf(uint64_t hash) const {
      return static_cast<std::size_t>(((hash & 0xffffffffU) * slots.size()) >> 32);
    }
    // The bits of `hash` a slot keeps above its position, from bits the slot's place is not
    // made of: a first test of a key that reads no entry.
    [[nodiscard]] static uint32_t tagOf(uint64_t hash) {
      return static_cast<uint32_t>(hash >> (64 - (32 - positionBits))) << positionBits;
    }
    // The position in `entries` of the entry filed under `hash` for which `matches(entry)`
    // holds, if any.
    template <class Matches>
    [[nodiscard]] std::optional<uint32_t> find(uint64_t hash, Matches&& matches) const {
      if (slots.empty()) return std::nullopt;
      const uint32_t tag = tagOf(hash);
      for (std::size_t slot = slotOf(hash); slots[slot] != 0;) {
        if ((slots[slot] & ~positionMask) == tag) {
          const uint32_t candidate = (slots[slot] & positionMask) - 1;
          if (matches(entries[candidate])) return candidate;
        }
        if (++slot == slots.size()) slot = 0;
      }
      return std::nullopt;
    }
  };
  static_assert(sizeof(MemoEntry) <= sizeof(kf::SharedText) + 8, "an entry a line of a long note");
  static_assert(sizeof(MemoEntry::Rare) <= 3 * sizeof(void*), "thousands of a long note's items");

  struct Pass;
  void startPass(const document::DocumentNode& document,
                 const std::vector<search::FootnotePair>& footnotePairs,
                 const std::set<int64_t>& clauseAsPayloadLines,
                 const std::vector<document::ItemNode*>* items, const DeliveryScan* scan,
                 const FindLineChanges* changes = nullptr) const;
  // Begins a pass over the items on the changed lines only, when the carried answers serve for
  // the others; false (and nothing begun) when they do not.
  bool startChangesPass(const document::DocumentNode& document,
                        const std::set<int64_t>& clauseAsPayloadLines, const DeliveryScan& scan,
                        const FindLineChanges& changes, const markup::PrefixMapping& mapping) const;
  [[nodiscard]] FindResolverOptions readOptions(const markup::PrefixMapping& mapping,
                                                bool inlineFormattingDisabled) const;
  [[nodiscard]] static std::vector<Memo::SectionMark> sectionMarksOf(
      const document::DocumentNode& document);
  // The lines (as the note now stands) whose items may be governed by another heading than
  // when the marks were `before`, given how the lines changed since; none when the marks off the
  // changed lines do not stand where the changes put them.
  [[nodiscard]] static std::optional<std::vector<FindLineChanges::Range>> resectionedRanges(
      const std::vector<Memo::SectionMark>& before, const std::vector<Memo::SectionMark>& now,
      const FindLineChanges& changes);
  // The directives' lines and positions by line; their positions by line, ascending.
  static std::vector<uint32_t> orderDirectives(Pass& pass);
  // A pass over the changed lines only: the carried answers moved to the lines now, merged with
  // those of the items met, counted and handed out.
  void carryOver(Pass& pass) const;
  // The options, the index of the terms and the memo made ready for the walk of the items.
  void prepareWalk(Pass& pass, const markup::PrefixMapping& mapping,
                   bool inlineFormattingDisabled) const;
  // Judges items of the pass under way until `itemBudget` are judged or `deadline` passes; the
  // projection once the last is.
  [[nodiscard]] std::optional<Projection> runPass(
      std::size_t itemBudget, std::optional<std::chrono::steady_clock::time_point> deadline) const;
  void judgeItem(Pass& pass, document::ItemNode& item) const;
  [[nodiscard]] Projection finishPass() const;

  // The plain provider gives every item the same settings, which are then made once per pass.
  bool settingsAlike_ = false;
  FindEngineSettingsProvider engineSettings_;
  mutable Memo memo_;
  mutable std::unique_ptr<Pass> pass_;
  // How many items the last pass that listed the tree's items found there.
  mutable std::size_t lastItemCount_ = 0;
  mutable bool lastPassJudgedChangesOnly_ = false;
};

}  // namespace kestrow::editor
