// The folded words of an item are cut once per resolve and then shared, not copied, by every
// structure that keeps them: the item node, the entries kept for the next run, the candidate
// pools and the task index. A copy anywhere multiplies the resolver's memory on a long note.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/Tokenizer.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::resolution {
namespace {

using markup::ItemType;

// Checks that every item candidate's words are one allocation across the node, the kept entry,
// the pool candidate and (for a task) the task index, and that they are the item's words.
void expectSharedWords(const document::DocumentNode& document,
                       const IncrementalResolveState& state) {
  ASSERT_TRUE(state.poolStructures.has_value());
  ASSERT_TRUE(state.taskIndex.has_value());
  int checked = 0;
  for (std::size_t i = 0; i < state.entries.size(); ++i) {
    const DocumentEntry& entry = state.entries[i];
    const document::ItemNode* item = document.item(entry.id);
    ASSERT_NE(item, nullptr);
    const auto pool = state.poolStructures->candidatesByType.find(entry.type);
    if (pool == state.poolStructures->candidatesByType.end()) continue;
    for (const auto& candidate : pool->second) {
      if (candidate.entryIndex != static_cast<int64_t>(i)) continue;
      SCOPED_TRACE(std::string("line ") + std::to_string(entry.line));
      ASSERT_TRUE(entry.cachedWords.has_value());
      ASSERT_TRUE(item->cachedFuzzyWords().has_value());
      EXPECT_EQ(*entry.cachedWords, markup::Tokenizer::foldedWords(entry.content));
      EXPECT_TRUE(candidate.words.sharesWith(*entry.cachedWords));
      EXPECT_TRUE(item->cachedFuzzyWords()->sharesWith(*entry.cachedWords));
      if (entry.type == ItemType::task) {
        const auto* task = state.taskIndex->candidate(entry.id);
        ASSERT_NE(task, nullptr);
        EXPECT_TRUE(task->words.sharesWith(*entry.cachedWords));
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 3);
}

constexpr char16_t note[] =
    u"# Groceries\n"
    u"+ buy oat milk\n"
    u"+ buy eggs\n"
    u"* bread and butter\n"
    u"- buy eggs\n"
    u"+ call the plumber\n";

TEST(ResolverWordSharing, aFullResolveCutsEachItemsWordsOnceAndSharesThem) {
  auto document = document::testing::build(note);
  const FinishedResolve finished = resolve(*document, ResolveSettings{});
  expectSharedWords(*document, finished.state);
}

TEST(ResolverWordSharing, aResolveOverCachedWordsAndAnEditKeepSharing) {
  const ResolveSettings settings;
  auto document = document::testing::build(note);
  IncrementalResolveState state = resolve(*document, settings).state;

  // A second full resolve starts from the words the nodes hold.
  state = resolve(*document, settings).state;
  expectSharedWords(*document, state);

  // An edit of one task's text: its new words are cut and shared like the others'.
  auto edited = document::testing::build(
      u"# Groceries\n+ buy oat milk\n+ buy brown eggs\n* bread and butter\n- buy eggs\n"
      u"+ call the plumber\n",
      document.get());
  const IncrementalResolve incremental = resolveIncremental(*edited, 2, std::move(state), settings);
  expectSharedWords(*edited, incremental.state);
}

}  // namespace
}  // namespace kestrow::resolution
