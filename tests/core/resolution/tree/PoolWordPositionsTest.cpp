/*
 * Checks that the word map built alongside the document pools can be handed to PoolWordPositions
 * and read back unchanged, or is refused and left alone. Entries are made by hand or at random,
 * build() turns them into pools and words, and takeFrom() then either empties the map into
 * positions or returns nothing. The read-back is given the same pools and entries as the takeover.
 * Lists are compared by sharing as well as by value.
 */
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/NodeID.h"
#include "core/markup/ItemType.h"
#include "core/resolution/incremental/PoolStructures.h"
#include "core/resolution/tree/PoolWordPositions.h"

namespace kestrow::resolution {
namespace {

using document::NodeID;
using markup::ItemType;

DocumentEntry entry(int64_t line, ItemType type, kf::Text content) {
  return {.id = NodeID{static_cast<uint64_t>(line) + 100},
          .line = entryLine(line),
          .type = type,
          .content = std::move(content)};
}

// A note of `lines` items of mixed kinds, some holding cached words (whose words the pools do
// not compute), some in a named block, some directives (no candidate at all).
std::vector<DocumentEntry> randomNote(std::mt19937& random, int64_t lines) {
  const ItemType types[] = {ItemType::task,       ItemType::bullet,    ItemType::heading,
                            ItemType::completion, ItemType::plainText, ItemType::quotation};
  std::vector<DocumentEntry> entries;
  for (int64_t line = 0; line < lines; ++line) {
    const ItemType type = types[random() % std::size(types)];
    // Texts come from lines / 2 + 1 numbers, so a note of 40 lines draws on 21 texts and has to
    // repeat some.
    DocumentEntry e =
        entry(line, type, u"item " + kf::toUtf16(std::to_string(random() % (lines / 2 + 1))));
    if (random() % 5 == 0) e.cachedWords = markup::SharedWordList{u"cached"};
    if (type == ItemType::quotation && random() % 2 == 0) {
      e.setBlockName(u"Block");
      e.blockGroupId = u"g" + kf::toUtf16(std::to_string(line / 8));
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

struct Built {
  DocumentPoolStructures pools;
  DocumentPoolWords words;
};

// The memo lives for one build, so no words carry over from an earlier call.
Built build(const std::vector<DocumentEntry>& entries) {
  Built built;
  ResolutionCore::WordsMemo memo;
  built.pools = ResolutionCore::buildPoolStructures(entries, false, memo, built.words);
  return built;
}

// Taken over and read back, the words are the map the pools computed, list for list.
TEST(PoolWordPositions, givesBackTheMapItTookOver) {
  std::mt19937 random(7);
  for (const int64_t lines : {1, 2, 40, 700, 3000}) {
    SCOPED_TRACE(lines);
    const std::vector<DocumentEntry> entries = randomNote(random, lines);
    Built built = build(entries);
    // The takeover empties built.words, so the expected value is copied first. The copy's lists
    // still share with the originals, which the last check relies on.
    const DocumentPoolWords computed = built.words;
    const auto positions = PoolWordPositions::takeFrom(built.words, built.pools, entries, 1);
    // A small note may hold nothing but completions or items with cached words; then there is
    // nothing to take over.
    if (computed.empty()) {
      EXPECT_FALSE(positions.has_value());
      continue;
    }
    ASSERT_TRUE(positions.has_value());
    EXPECT_TRUE(built.words.empty());
    EXPECT_EQ(positions->size(), computed.size());
    const DocumentPoolWords readBack = positions->words(built.pools, entries);
    EXPECT_EQ(readBack, computed);
    for (const auto& [id, words] : computed) EXPECT_TRUE(readBack.at(id).sharesWith(words));
  }
}

// Whatever cannot be read back from the candidates exactly leaves the map as it was.
TEST(PoolWordPositions, leavesAMapItCannotReadBackAlone) {
  const std::vector<DocumentEntry> entries = {
      entry(0, ItemType::task, u"buy milk"), entry(1, ItemType::bullet, u"bread"),
      entry(2, ItemType::heading, u"Plan"), entry(3, ItemType::completion, u"milk")};
  struct Case {
    const char* name;
    void (*spoil)(Built&);
    std::size_t minimumWords = 1;
  };
  const Case cases[] = {
      {.name = "below the minimum", .spoil = [](Built&) {}, .minimumWords = 4},
      {.name = "an item no candidate stands for",
       .spoil = [](Built& b) { b.words.emplace(NodeID{103}, markup::SharedWordList{u"milk"}); }},
      {.name = "equal words in another list",
       .spoil = [](Built& b) { b.words.at(NodeID{101}) = markup::SharedWordList{u"bread"}; }},
      {.name = "two candidates on one position",
       .spoil =
           [](Built& b) {
             // The bullet's candidate now stands in the heading list too, so one position has two
             // claimants.
             b.pools.candidatesByType[ItemType::heading].push_back(
                 b.pools.candidatesByType.at(ItemType::bullet).front());
           }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built built = build(entries);
    ASSERT_EQ(built.words.size(), 3U);
    c.spoil(built);
    const DocumentPoolWords before = built.words;
    EXPECT_FALSE(
        PoolWordPositions::takeFrom(built.words, built.pools, entries, c.minimumWords).has_value());
    EXPECT_EQ(built.words, before);
    // Equality would also hold for rebuilt lists; sharing shows that the refusal replaced none of
    // them.
    for (const auto& [id, words] : before) EXPECT_TRUE(built.words.at(id).sharesWith(words));
  }
}

}  // namespace
}  // namespace kestrow::resolution
