/*
 * Decides for each item of a new list whether it takes over the id of a node in the old tree or
 * gets a new one. `assign` flattens the old tree, gives both sides keys, and matches in three
 * passes: an order-keeping alignment of equal keys, then similar text in the gaps between those
 * pairs, then equal keys anywhere among what is left. The passes share one slot per new item and
 * one matched flag per old node. When the alignment would cost too much, the equal-key pass alone
 * decides.
 */
#include "core/document/NodeIdentityMatcher.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/document/DocumentNode.h"
#include "platform/base/Hasher.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::document::NodeIdentityMatcher {

namespace {

using markup::ItemType;
using markup::ProcessedItem;

// One old node flattened: items, and a block's opener and closer (which share its id).
struct AnyNode {
  NodeID id;
  ItemType type = ItemType::plainText;
  // The raw text of an item, the name of a block at its opener (empty when it has none), and empty
  // at its closer.
  kf::Text content;
  std::optional<kf::Text> blockGroupId;
  int64_t indentLevel = 0;
  std::optional<kf::Text> calloutId;
  bool isBlockDelimiter = false;
};

// Two entries with equal keys count as the same line for the alignment and the leftover pass. The
// content is normalized, so a change in the amount of spacing between words keeps the key.
struct IdentityKey {
  ItemType type = ItemType::plainText;
  kf::Text normalizedContent;
  std::optional<kf::Text> blockGroupId;
  int64_t indentLevel = 0;
  std::optional<kf::Text> calloutId;
  bool isBlockDelimiter = false;

  bool operator==(const IdentityKey&) const = default;
};

struct KeyHash {
  std::size_t operator()(const IdentityKey& key) const {
    std::size_t seed = std::hash<ItemType>{}(key.type);
    const auto mix = [&seed](std::size_t value) {
      seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<kf::Text>{}(key.normalizedContent));
    mix(key.blockGroupId ? std::hash<kf::Text>{}(*key.blockGroupId) + 1 : 0);
    mix(std::hash<int64_t>{}(key.indentLevel));
    mix(key.calloutId ? std::hash<kf::Text>{}(*key.calloutId) + 1 : 0);
    mix(key.isBlockDelimiter ? 1 : 0);
    return seed;
  }
};

struct MatchPair {
  std::size_t a;  // old index
  std::size_t b;  // new index
};

// Entries come out in document order, which the alignment relies on. A block with two inner items
// and a closer gives four entries; the first and last hold the same id, so two new slots can reuse
// that one id.
std::vector<AnyNode> flatten(const DocumentNode& document) {
  std::vector<AnyNode> nodes;
  for (const Node& node : document.children()) {
    if (const ItemNode* item = node.item()) {
      nodes.push_back({item->id(), item->type(), item->content().rawText, std::nullopt,
                       item->indentLevel(), item->calloutId(), false});
      continue;
    }
    const BlockNode& block = *node.block();
    const kf::Text group = block.groupId();
    nodes.push_back({block.id(), block.type(), block.name().value_or(kf::Text()), group, 0,
                     block.calloutId(), true});
    for (const auto& inner : block.innerItems()) {
      nodes.push_back({inner->id(), inner->type(), inner->content().rawText, group,
                       inner->indentLevel(), inner->calloutId(), false});
    }
    if (block.closeDelimiter()) {
      nodes.push_back({block.id(), block.type(), kf::Text(), group, 0, block.calloutId(), true});
    }
  }
  return nodes;
}

IdentityKey keyOf(const AnyNode& node) {
  return {node.type,        normalize(node.content), node.blockGroupId,
          node.indentLevel, node.calloutId,          node.isBlockDelimiter};
}

IdentityKey keyOf(const ProcessedItem& item) {
  return {item.type,        normalize(item.content), item.blockGroupId(),
          item.indentLevel, item.calloutId(),        item.isBlockDelimiter};
}

// Stands for a cell outside the band; a real score is at least 0, so this loses against it in
// `std::max`.
constexpr int64_t minusInfinity = -(int64_t{1} << 62);
constexpr std::size_t fullTableLimit = 16384;
constexpr int64_t initialBand = 16;
constexpr int64_t maximumBand = 256;
constexpr int64_t bandedCellLimit = 50'000'000;

// The pairs of one longest common subsequence, read back from its alignment table: `score(i, j)`
// is the length of the alignment of the first i old and the first j new codes. On a tie the walk
// steps back in the old codes.
template <class Score>
std::vector<MatchPair> backtrackLCS(std::span<const int> old, std::span<const int> fresh,
                                    const Score& score) {
  std::vector<MatchPair> pairs;
  auto i = static_cast<int64_t>(old.size());
  auto j = static_cast<int64_t>(fresh.size());
  while (i >= 1 && j >= 1) {
    // Equal last codes can be paired without losing length, so no score is read here.
    if (old[i - 1] == fresh[j - 1]) {
      pairs.push_back({static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j - 1)});
      --i;
      --j;
    } else if (score(i - 1, j) < score(i, j - 1)) {
      --j;
    } else {
      --i;
    }
  }
  // The walk runs from the end, and `matchGaps` needs the pairs ascending.
  std::ranges::reverse(pairs);
  return pairs;
}

std::vector<MatchPair> fullLCS(std::span<const int> old, std::span<const int> fresh) {
  const std::size_t n = old.size();
  const std::size_t m = fresh.size();
  std::vector<int> table((n + 1) * (m + 1), 0);
  const auto at = [&](std::size_t i, std::size_t j) -> int& { return table[i * (m + 1) + j]; };
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      at(i, j) =
          old[i - 1] == fresh[j - 1] ? at(i - 1, j - 1) + 1 : std::max(at(i - 1, j), at(i, j - 1));
    }
  }
  return backtrackLCS(old, fresh, [&](int64_t i, int64_t j) {
    return at(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
  });
}

// The alignment table restricted to the diagonal band |i − j| <= k.
class BandedTable {
 public:
  BandedTable(std::span<const int> old, std::span<const int> fresh, int64_t band)
      : old_(old), fresh_(fresh), band_(band), width_(2 * band + 1) {
    const auto n = static_cast<int64_t>(old.size());
    const auto m = static_cast<int64_t>(fresh.size());
    // Each row stores only 2 * band + 1 diagonals, and column `j - i + band` holds cell (i, j);
    // with a band of 16, the main diagonal lies in column 16.
    cells_.assign(static_cast<std::size_t>((n + 1) * width_), minusInfinity);
    for (int64_t i = 0; i <= n; ++i) {
      for (int64_t j = std::max<int64_t>(0, i - band); j <= std::min(i + band, m); ++j) {
        int64_t value = 0;
        if (i > 0 && j > 0) {
          value = old[i - 1] == fresh[j - 1] ? get(i - 1, j - 1) + 1
                                             : std::max(get(i - 1, j), get(i, j - 1));
        }
        cell(i, j) = value;
      }
    }
  }

  [[nodiscard]] int64_t get(int64_t i, int64_t j) const {
    if (j < i - band_ || j > i + band_ || j < 0) return minusInfinity;
    return cells_[static_cast<std::size_t>(i * width_ + (j - i + band_))];
  }

  [[nodiscard]] std::vector<MatchPair> backtrack() const {
    return backtrackLCS(old_, fresh_, [this](int64_t i, int64_t j) { return get(i, j); });
  }

 private:
  int64_t& cell(int64_t i, int64_t j) {
    return cells_[static_cast<std::size_t>(i * width_ + (j - i + band_))];
  }

  std::span<const int> old_;
  std::span<const int> fresh_;
  int64_t band_;
  int64_t width_;
  std::vector<int64_t> cells_;
};

bool fitsCellLimit(std::size_t n, int64_t band) {
  return (static_cast<int64_t>(n) + 1) * (2 * band + 1) <= bandedCellLimit;
}

// Aligns within a narrow band and widens it until the result is proven to be a longest one; null
// when the band or the cell count passes its limit.
std::optional<std::vector<MatchPair>> bandedLCS(std::span<const int> old,
                                                std::span<const int> fresh) {
  const auto n = static_cast<int64_t>(old.size());
  const auto m = static_cast<int64_t>(fresh.size());
  // The final cell (n, m) lies |n - m| off the main diagonal, so a narrower band would not contain
  // it.
  int64_t band = std::max(std::abs(n - m), initialBand);
  while (true) {
    if (band > maximumBand || !fitsCellLimit(old.size(), band)) return std::nullopt;
    const BandedTable table(old, fresh, band);
    // The codes left out of the alignment. Each one moves the path by one diagonal, so a path
    // leaving out u codes stays within u of the main diagonal, and a band at least that wide holds
    // a longest alignment.
    const int64_t unmatched = n + m - 2 * table.get(n, m);
    // The extra diagonal keeps the neighbours that the walk compares inside the band. For 300 old
    // and 290 new codes with 288 paired, 14 are left out and a band of 16 is enough; with 287
    // paired, 16 are left out and the table is rebuilt with a band of 17.
    if (band >= unmatched + 1) return table.backtrack();
    if (band >= unmatched) {
      if (!fitsCellLimit(old.size(), unmatched + 1)) return std::nullopt;
      return BandedTable(old, fresh, unmatched + 1).backtrack();
    }
    band *= 2;
  }
}

// Anchors: the common suffix, then the alignment of what precedes it; nothing when too costly.
std::optional<std::vector<MatchPair>> lcsPairs(std::span<const int> old,
                                               std::span<const int> fresh) {
  std::vector<MatchPair> pairs;
  if (old.empty() || fresh.empty()) return pairs;
  std::size_t suffix = 0;
  // Old codes 1 2 3 4 against 1 5 3 4 share a suffix of 2, so only the first two of each go
  // through a table. Equal lists need no table.
  while (suffix < old.size() && suffix < fresh.size() &&
         old[old.size() - 1 - suffix] == fresh[fresh.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::size_t n = old.size() - suffix;
  const std::size_t m = fresh.size() - suffix;
  if (n > 0 && m > 0) {
    if (n * m <= fullTableLimit) {
      pairs = fullLCS(old.first(n), fresh.first(m));
    } else {
      auto banded = bandedLCS(old.first(n), fresh.first(m));
      if (!banded) return std::nullopt;
      pairs = std::move(*banded);
    }
  }
  // The suffix lies after all pairs of the head, so appending it keeps both indices ascending.
  for (std::size_t k = 0; k < suffix; ++k) pairs.push_back({n + k, m + k});
  return pairs;
}

int64_t characterLength(kf::TextView text) {
  const bool simple = std::ranges::all_of(text, [](char16_t unit) { return unit < 0x300; });
  return simple ? static_cast<int64_t>(text.size()) : kf::charCount(text);
}

// Indent and callout id may differ here, unlike in the key, so a line that was re-indented and
// lightly edited can still keep its id.
bool similar(const AnyNode& old, const ProcessedItem& item) {
  if (old.type != item.type || old.blockGroupId != item.blockGroupId() ||
      old.isBlockDelimiter != item.isBlockDelimiter) {
    return false;
  }
  const int64_t length = std::max(characterLength(old.content), characterLength(item.content));
  if (length <= 3) return old.content == item.content;
  // A quarter of the longer text may differ: 4 to 7 characters allow 1 edit, 20 allow 5, and from
  // 256 on the limit stays at 64.
  const int64_t limit = std::clamp<int64_t>(static_cast<int64_t>(length * 0.25), 1, 64);
  return boundedEditDistance(old.content, item.content, limit) <= limit;
}

using Slots = std::vector<std::optional<NodeID>>;

// Between two anchors, each new item takes the first similar old node and the search goes on after
// that node, so matches keep their order and an old node is compared at most once.
void matchGaps(const std::vector<AnyNode>& old, std::span<const ProcessedItem> items,
               const std::vector<MatchPair>& anchors, Slots& slots, std::vector<bool>& matched) {
  std::size_t oldPosition = 0;
  std::size_t newPosition = 0;
  const auto workGap = [&](std::size_t oldEnd, std::size_t newEnd) {
    if (oldPosition >= oldEnd) return;
    for (std::size_t b = newPosition; b < newEnd; ++b) {
      std::optional<std::size_t> hit;
      for (std::size_t a = oldPosition; a < oldEnd; ++a) {
        if (similar(old[a], items[b])) {
          hit = a;
          break;
        }
      }
      // An item without a similar node ends its gap; the items after it are left to the leftover
      // pass.
      if (!hit) return;
      slots[b] = old[*hit].id;
      matched[*hit] = true;
      oldPosition = *hit + 1;
      if (oldPosition >= oldEnd) return;
    }
  };
  for (const MatchPair& anchor : anchors) {
    workGap(anchor.a, anchor.b);
    oldPosition = anchor.a + 1;
    newPosition = anchor.b + 1;
  }
  workGap(old.size(), items.size());
}

// Order between different keys plays no part here, so a moved line finds its id again. Old nodes
// with the same key are handed out first to last: of the ids 4, 7 and 9, two new items get 4 and
// 7.
void matchLeftovers(const std::vector<AnyNode>& old, const std::vector<IdentityKey>& oldKeys,
                    const std::vector<IdentityKey>& newKeys, Slots& slots,
                    const std::vector<bool>& matched) {
  std::unordered_map<IdentityKey, std::vector<NodeID>, KeyHash> groups;
  for (std::size_t a = 0; a < old.size(); ++a) {
    if (!matched[a]) groups[oldKeys[a]].push_back(old[a].id);
  }
  std::unordered_map<IdentityKey, std::size_t, KeyHash> taken;
  for (std::size_t b = 0; b < slots.size(); ++b) {
    if (slots[b]) continue;
    const auto group = groups.find(newKeys[b]);
    if (group == groups.end()) continue;
    std::size_t& next = taken[newKeys[b]];
    if (next < group->second.size()) slots[b] = group->second[next++];
  }
}

std::vector<Assignment> assignByKey(const std::vector<AnyNode>& old,
                                    const std::vector<IdentityKey>& oldKeys,
                                    const std::vector<IdentityKey>& newKeys,
                                    NodeIDAllocator& allocator) {
  std::vector<bool> none(old.size(), false);
  Slots slots(newKeys.size());
  matchLeftovers(old, oldKeys, newKeys, slots, none);
  std::vector<Assignment> result;
  result.reserve(slots.size());
  for (const auto& slot : slots) {
    result.push_back(slot ? Assignment{Assignment::Kind::reuse, *slot}
                          : Assignment{Assignment::Kind::fresh, allocator.allocate()});
  }
  return result;
}

}  // namespace

// Trims both ends and turns each inner run of whitespace into one space: "  a   b " becomes "a b".
kf::Text normalize(kf::TextView text) {
  kf::Text out;
  out.reserve(text.size());
  bool pendingSpace = false;
  std::size_t k = 0;
  while (k < text.size()) {
    const char32_t scalar = kf::scalarAt(text, static_cast<int64_t>(k));
    const std::size_t width = scalar > 0xFFFF ? 2 : 1;
    if (kf::isWhitespaceOrNewline(scalar)) {
      pendingSpace = !out.empty();
    } else {
      if (pendingSpace) out += u' ';
      pendingSpace = false;
      out.append(text.substr(k, width));
    }
    k += width;
  }
  return out;
}

// Gives the exact distance up to `limit` and `limit + 1` for anything greater, keeping two rows of
// the table and filling only the cells within `limit` of the diagonal.
int64_t boundedEditDistance(kf::TextView a, kf::TextView b, int64_t limit) {
  // Characters as integers: units below U+0300 (each its own character), else hashes of the
  // grapheme clusters.
  const auto simple = [](kf::TextView text) {
    return std::ranges::all_of(text, [](char16_t unit) { return unit < 0x300; });
  };
  // Both texts must be coded the same way, since a plain unit and a cluster hash of the same
  // character need not compare equal.
  const bool units = simple(a) && simple(b);
  const auto characters = [units](kf::TextView text) {
    std::vector<std::size_t> out;
    if (units) {
      for (char16_t unit : text) out.push_back(unit);
      return out;
    }
    for (const kf::Range range : kf::graphemeRanges(text)) {
      out.push_back(std::hash<kf::TextView>{}(text.substr(static_cast<std::size_t>(range.location),
                                                          static_cast<std::size_t>(range.length))));
    }
    return out;
  };
  const auto x = characters(a);
  const auto y = characters(b);
  const auto n = static_cast<int64_t>(x.size());
  const auto m = static_cast<int64_t>(y.size());
  // One edit changes the length by at most one, so this difference alone passes the limit. The two
  // returns below therefore stay within it.
  if (std::abs(n - m) > limit) return limit + 1;
  if (n == 0) return m;
  if (m == 0) return n;
  const int64_t beyond = limit + 1;
  std::vector<int64_t> previous(static_cast<std::size_t>(m + 1), beyond);
  std::vector<int64_t> current(static_cast<std::size_t>(m + 1), beyond);
  for (int64_t j = 0; j <= std::min(m, limit); ++j) previous[static_cast<std::size_t>(j)] = j;
  for (int64_t i = 1; i <= n; ++i) {
    // After a swap this row holds older values; cells just beside the band are still read and must
    // count as beyond the limit.
    std::ranges::fill(current, beyond);
    const int64_t from = std::max<int64_t>(0, i - limit);
    const int64_t to = std::min(m, i + limit);
    int64_t rowMinimum = beyond;
    for (int64_t j = from; j <= to; ++j) {
      int64_t value;
      if (j == 0) {
        value = i;
      } else {
        const int64_t substitution =
            previous[static_cast<std::size_t>(j - 1)] + (x[i - 1] == y[j - 1] ? 0 : 1);
        const int64_t deletion = previous[static_cast<std::size_t>(j)] + 1;
        const int64_t insertion = current[static_cast<std::size_t>(j - 1)] + 1;
        value = std::min({substitution, deletion, insertion});
      }
      value = std::min(value, beyond);
      current[static_cast<std::size_t>(j)] = value;
      rowMinimum = std::min(rowMinimum, value);
    }
    // Later rows build on this one and never fall below its minimum, so the result is already past
    // the limit.
    if (rowMinimum > limit) return beyond;
    std::swap(previous, current);
  }
  return previous[static_cast<std::size_t>(m)];
}

std::vector<Assignment> freshAssignments(std::size_t count, NodeIDAllocator& allocator) {
  std::vector<Assignment> result;
  result.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    result.push_back({Assignment::Kind::fresh, allocator.allocate()});
  }
  return result;
}

std::vector<Assignment> assign(const DocumentNode& oldDocument,
                               std::span<const ProcessedItem> items, NodeIDAllocator& allocator) {
  const std::vector<AnyNode> old = flatten(oldDocument);
  if (old.empty()) return freshAssignments(items.size(), allocator);
  std::vector<IdentityKey> oldKeys;
  oldKeys.reserve(old.size());
  for (const AnyNode& node : old) oldKeys.push_back(keyOf(node));
  std::vector<IdentityKey> newKeys;
  newKeys.reserve(items.size());
  for (const ProcessedItem& item : items) newKeys.push_back(keyOf(item));

  // Small integers for keys, so the alignment compares integers.
  std::unordered_map<IdentityKey, int, KeyHash> codes;
  const auto codeOf = [&codes](const IdentityKey& key) {
    // A key seen before keeps its code and a new one gets the next integer; both lists share the
    // map, so equal codes mean equal keys.
    return codes.try_emplace(key, static_cast<int>(codes.size())).first->second;
  };
  std::vector<int> oldCodes;
  oldCodes.reserve(old.size());
  for (const auto& key : oldKeys) oldCodes.push_back(codeOf(key));
  std::vector<int> newCodes;
  newCodes.reserve(items.size());
  for (const auto& key : newKeys) newCodes.push_back(codeOf(key));

  const auto anchors = lcsPairs(oldCodes, newCodes);
  if (!anchors) return assignByKey(old, oldKeys, newKeys, allocator);
  Slots slots(items.size());
  std::vector<bool> matched(old.size(), false);
  for (const MatchPair& pair : *anchors) {
    slots[pair.b] = old[pair.a].id;
    matched[pair.a] = true;
  }
  // Runs before the leftover pass so that an edited line is first matched in place; `matched` then
  // keeps its old node from being handed out again.
  matchGaps(old, items, *anchors, slots, matched);
  matchLeftovers(old, oldKeys, newKeys, slots, matched);
  std::vector<Assignment> result;
  result.reserve(slots.size());
  for (const auto& slot : slots) {
    // The allocator advances only for empty slots, in item order.
    result.push_back(slot ? Assignment{Assignment::Kind::reuse, *slot}
                          : Assignment{Assignment::Kind::fresh, allocator.allocate()});
  }
  return result;
}

}  // namespace kestrow::document::NodeIdentityMatcher
