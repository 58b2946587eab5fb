#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/formatting/SentinelToken.h"
#include "core/markup/ItemType.h"
#include "core/search/FootnoteSentinelScanner.h"
#include "platform/base/Text.h"

namespace kestrow::search {

// The N-th sentinel of a note belongs to its N-th definition, by position alone.
struct FootnotePair {
  int64_t sentinelLineNumber = -1;              // -1: a definition no sentinel refers to
  int64_t sentinelCharOffset = -1;              // -1: a definition no sentinel refers to
  int64_t sentinelOrdinal = 0;                  // from 1; 0: a definition no sentinel refers to
  std::optional<int64_t> definitionLineNumber;  // absent: fewer definitions than this ordinal
  bool operator==(const FootnotePair&) const = default;
};

// What footnote pairing makes of an item's type.
enum class FootnoteRole {
  searched,      // running text: its sentinels count
  sentinelFree,  // headings, code, math, comments…: carets there are never sentinels
  definition,    // a footnote definition (never searched for sentinels either)
};

// The role of a note item's type: headings, code, math, timers, comments, rules, find and metadata
// lines and escapes are never searched; every other type, and an item without a type, is.
FootnoteRole footnoteRoleOf(std::optional<markup::ItemType> type);

// An item as the generic pairing reads it: a parsed line after block grouping.
// `withInlineSentinels` returns a copy of the item holding the given sentinels.
template <class Item>
concept FootnotePairingItem = requires(const Item& item, std::vector<SentinelToken> tokens) {
  item.type;
  { item.content } -> std::convertible_to<kf::TextView>;
  { item.lineNumber } -> std::convertible_to<int64_t>;
  { item.isBlock } -> std::convertible_to<bool>;
  { item.blockGroupId() } -> std::convertible_to<std::optional<kf::Text>>;
  { item.isBlockDelimiter } -> std::convertible_to<bool>;
  { item.withInlineSentinels(std::move(tokens)) } -> std::same_as<Item>;
};

// Numbers sentinels and definitions as a note's items are walked in document order, then pairs
// them. All definition items of one block group (a multi-paragraph footnote) count once, at the
// group's first line; a definition inside a block without a group does not count.
class FootnoteTally {
 public:
  void addSentinels(int64_t line, const std::vector<SentinelToken>& tokens);
  void addDefinition(int64_t line, const std::optional<kf::Text>& blockGroupId, bool isInBlock);
  [[nodiscard]] std::vector<FootnotePair> pairs() const;

 private:
  struct Sentinel {
    int64_t line = 0;
    int64_t charOffset = 0;
  };
  std::vector<Sentinel> sentinels_;       // ordinal = position + 1
  std::vector<int64_t> definitionLines_;  // ordinal = position + 1
  std::unordered_set<kf::Text> seenBlockGroups_;
};

struct FootnotePairing {
  struct NumberedSentinel {
    int64_t line = 0;
    int64_t charOffset = 0;
    int64_t ordinal = 0;
  };
  struct NumberedDefinition {
    int64_t line = 0;
    int64_t ordinal = 0;
  };

  template <class Item>
  struct Result {
    std::vector<FootnotePair> pairs;
    std::vector<Item> items;  // the input items, each holding the sentinels found in it
  };

  // The pairs: every sentinel in order with the definition of the same ordinal, then the
  // definitions no sentinel reaches.
  static std::vector<FootnotePair> pair(const std::vector<NumberedSentinel>& sentinels,
                                        const std::vector<NumberedDefinition>& definitions);

  // Pairs the footnotes of a note's items (document order), scanning each item's content.
  // `roleOf` maps an item's `type` to its footnote role. Block delimiters take no part. Every
  // item comes back rebuilt with its sentinels (none when it is not searched).
  template <FootnotePairingItem Item, class RoleOf>
  requires std::is_invocable_r_v<FootnoteRole, RoleOf, decltype(std::declval<Item>().type)>
  static Result<Item> pair(const std::vector<Item>& items, RoleOf&& roleOf) {
    FootnoteTally tally;
    Result<Item> result;
    result.items.reserve(items.size());
    for (const Item& item : items) {
      std::vector<SentinelToken> tokens;
      if (!item.isBlockDelimiter) {
        const FootnoteRole role = std::invoke(roleOf, item.type);
        if (role == FootnoteRole::searched) {
          tokens = FootnoteSentinelScanner::scan(kf::TextView(item.content));
          tally.addSentinels(item.lineNumber, tokens);
        } else if (role == FootnoteRole::definition) {
          tally.addDefinition(item.lineNumber, item.blockGroupId(), item.isBlock);
        }
      }
      result.items.push_back(item.withInlineSentinels(std::move(tokens)));
    }
    result.pairs = tally.pairs();
    return result;
  }
};

}  // namespace kestrow::search

template <>
struct std::hash<kestrow::search::FootnotePair> {
  size_t operator()(const kestrow::search::FootnotePair& pair) const noexcept;
};
