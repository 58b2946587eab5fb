#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/document/SharedItem.h"
#include "core/formatting/SentinelToken.h"
#include "core/interchange/FootnoteLoweringPolicy.h"
#include "core/markup/ItemType.h"
#include "core/markup/ProcessedItem.h"
#include "core/search/FootnotePairing.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::interchange {

// What footnote lowering reads of one item. Borrows from the item, which outlives the view.
struct FootnoteItemView {
  markup::ItemType type = markup::ItemType::plainText;
  kf::TextView text;
  int64_t lineNumber = 0;
  // The group of the enclosing block; absent outside a block.
  std::optional<kf::TextView> blockGroupId;
  std::span<const formatting::SentinelToken> sentinels;
  // Takes no part in footnotes (a removed or ignored tree item, a block delimiter line).
  bool isInert = false;
};

// The adapter through which one lowering serves every kind of note item: `read` gives the view,
// `withLoweredContent` a copy with another text and no sentinels, `footnoteSynthetic` a new
// plain item of no block. Specialised below for parsed lines and tree items.
template <class Item>
struct FootnoteLowerable;

template <class Item>
concept FootnoteLowerableItem = requires(const Item& item, kf::Text text, markup::ItemType type,
                                         int64_t number) {
  { FootnoteLowerable<Item>::read(item) } -> std::same_as<FootnoteItemView>;
  { FootnoteLowerable<Item>::withLoweredContent(item, text) } -> std::same_as<Item>;
  { FootnoteLowerable<Item>::footnoteSynthetic(type, text, number, number) } -> std::same_as<Item>;
};

template <>
struct FootnoteLowerable<markup::ProcessedItem> {
  // A block delimiter line is inert.
  static FootnoteItemView read(const markup::ProcessedItem& item);
  // The resolution fields (folded words, removed-by and completed-by lines) are cleared too:
  // they described the old text.
  static markup::ProcessedItem withLoweredContent(const markup::ProcessedItem& item, kf::Text text);
  static markup::ProcessedItem footnoteSynthetic(markup::ItemType type, kf::Text text,
                                                 int64_t lineNumber, int64_t indentLevel);
};

// Tree items are read on the main thread, like every access to a node.
template <>
struct FootnoteLowerable<document::ItemPtr> {
  using Item = document::ItemPtr;
  static FootnoteItemView read(const Item& item);
  static Item withLoweredContent(const Item& item, kf::Text text);
  static Item footnoteSynthetic(markup::ItemType type, kf::Text text, int64_t lineNumber,
                                int64_t indentLevel);
};

// What lowering makes of a note, before it is applied to items of one kind.
struct FootnoteLoweringPlan {
  enum class Fate { keep, drop, rewrite };
  struct ItemFate {
    Fate fate = Fate::keep;
    kf::Text text;  // the lowered text, for `rewrite`
    bool operator==(const ItemFate&) const = default;
  };
  struct NoteItem {
    markup::ItemType type = markup::ItemType::plainText;
    kf::Text text;
    int64_t lineNumber = 0;
    bool operator==(const NoteItem&) const = default;
  };

  std::vector<ItemFate> items;  // one per input item
  std::vector<NoteItem> notesSection;

  bool operator==(const FootnoteLoweringPlan&) const = default;
};

namespace FootnoteLowering {

// Where a sentinel stands: its item's line and its UTF-16 offset in that item's text.
struct SentinelKey {
  int64_t line = 0;
  int64_t offset = 0;
  auto operator<=>(const SentinelKey&) const = default;
};

// The ordinal each sentinel shows: its pair's ordinal, 0 when the pair has no definition.
// Pairs of a definition no sentinel refers to are skipped; a later pair for a key wins.
std::map<SentinelKey, int64_t> ordinalsBySentinel(std::span<const search::FootnotePair> pairs);

// The text of every footnote: the lines of one definition (a multi-paragraph block's lines
// share a group id) joined by "\n", by ordinal; definitions answering no sentinel are orphans,
// in order of appearance. Definition lines no pair names are dropped.
struct NoteBodies {
  std::map<int64_t, kf::Text> notes;
  std::vector<kf::Text> orphans;
  bool operator==(const NoteBodies&) const = default;
};
NoteBodies collectNoteBodies(std::span<const FootnoteItemView> items,
                             std::span<const search::FootnotePair> pairs);

// The items appended after the body, numbered from `firstLineNumber`.
std::vector<FootnoteLoweringPlan::NoteItem> makeNotesSection(const NoteBodies& bodies,
                                                             const FootnoteLoweringPolicy& policy,
                                                             int64_t firstLineNumber);

// Lowering on the views: which items stay, go or change, and the notes section.
FootnoteLoweringPlan plan(std::span<const FootnoteItemView> items,
                          std::span<const search::FootnotePair> pairs,
                          const FootnoteLoweringPolicy& policy);

// The note's items ready for a destination that does not read sentinels: the surviving items
// in order (definitions leave the body, sentinels are rewritten by the policy), then the
// notes section. Under `passthrough`, or without pairs, the items come back as they are.
template <FootnoteLowerableItem Item>
std::vector<Item> lower(const std::vector<Item>& items, std::span<const search::FootnotePair> pairs,
                        const FootnoteLoweringPolicy& policy) {
  using Adapter = FootnoteLowerable<Item>;
  std::vector<FootnoteItemView> views;
  views.reserve(items.size());
  for (const Item& item : items) views.push_back(Adapter::read(item));
  FootnoteLoweringPlan lowered = plan(views, pairs, policy);
  std::vector<Item> result;
  result.reserve(items.size() + lowered.notesSection.size());
  for (size_t i = 0; i < items.size(); ++i) {
    FootnoteLoweringPlan::ItemFate& fate = lowered.items[i];
    if (fate.fate == FootnoteLoweringPlan::Fate::keep) result.push_back(items[i]);
    if (fate.fate == FootnoteLoweringPlan::Fate::rewrite) {
      result.push_back(Adapter::withLoweredContent(items[i], std::move(fate.text)));
    }
  }
  for (FootnoteLoweringPlan::NoteItem& note : lowered.notesSection) {
    result.push_back(Adapter::footnoteSynthetic(note.type, std::move(note.text), note.lineNumber,
                                                /*indentLevel=*/0));
  }
  return result;
}

extern template std::vector<markup::ProcessedItem> lower(const std::vector<markup::ProcessedItem>&,
                                                         std::span<const search::FootnotePair>,
                                                         const FootnoteLoweringPolicy&);
extern template std::vector<document::ItemPtr> lower(const std::vector<document::ItemPtr>&,
                                                     std::span<const search::FootnotePair>,
                                                     const FootnoteLoweringPolicy&);

}  // namespace FootnoteLowering

}  // namespace kestrow::interchange
