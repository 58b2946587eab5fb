/*
 * Checks the observable members of NoteModel: what a fresh model holds, and which assignments fire
 * a member's changed signal. Each Counter tallies one signal, so a step passes or fails by
 * comparing the tally after a set with the expected one.
 */
#include <gtest/gtest.h>

#include "app/editor/NoteModel.h"

namespace kestrow::editor {
namespace {

// Counts the notifications of one observed member.
struct Counter {
  int count = 0;
  // The slot captures this, so a Counter must stay where it is once it listens; a moved or copied
  // one would leave the tally behind.
  void listen(sigc::signal<void()>& signal) {
    signal.connect([this] { ++count; });
  }
};

TEST(NoteModel, startsEmpty) {
  const NoteModel model;
  EXPECT_FALSE(model.vaultPath.get());
  EXPECT_TRUE(model.rawText.get().empty());
  EXPECT_TRUE(model.completionResults.get().empty());
  EXPECT_TRUE(model.processedItems.get().empty());
  EXPECT_FALSE(model.document);
  EXPECT_EQ(model.lastSyncHash, 0);
}

TEST(NoteModel, notifiesOnlyRealChangesComparingTextsCanonically) {
  NoteModel model;
  Counter text;
  Counter path;
  Counter items;
  text.listen(model.rawText.changed());
  path.listen(model.vaultPath.changed());
  items.listen(model.processedItems.changed());

  model.rawText.set(u"Caf\u00e9");
  EXPECT_EQ(text.count, 1);
  // The decomposed spelling is the same text: stored, nobody told.
  model.rawText.set(u"Cafe\u0301");
  EXPECT_EQ(text.count, 1);
  EXPECT_EQ(model.rawText.get(), u"Cafe\u0301");
  model.rawText.set(u"Cafe");
  EXPECT_EQ(text.count, 2);

  model.vaultPath.set(u"Work/Plan");
  model.vaultPath.set(u"Work/Plan");
  EXPECT_EQ(path.count, 1);
  model.vaultPath.set(std::nullopt);
  EXPECT_EQ(path.count, 2);

  const std::vector<markup::ProcessedItem> list(2);
  model.processedItems.set(list);
  // The tally is read here so that only the equal second list is judged.
  const int afterFirst = items.count;
  model.processedItems.set(std::vector<markup::ProcessedItem>(2));
  EXPECT_EQ(items.count, afterFirst);
}

}  // namespace
}  // namespace kestrow::editor
