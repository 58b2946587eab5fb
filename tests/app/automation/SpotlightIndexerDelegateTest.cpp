/*
 * Checks that a request to re-index gets exactly one acknowledgement, whether notes were indexed,
 * there was nothing to index or the index failed. The delegate takes the notes from the store, or
 * from identifiers with the note: prefix, gets their parsed items from the cache and hands them to
 * the index in a single call. The cache's loader and the index both record what they were asked,
 * and the tests read those records after the main loop has run.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/automation/SpotlightIndexerDelegate.h"
#include "platform/base/TextCompare.h"
#include "tests/app/automation/AutomationTesting.h"

namespace kestrow::automation {
namespace {

using testing::RecordingIndex;

// The notes' items re-emitted from a cache that parses every note but "Broken" from its text
// here, recording the paths it was asked for.
class SpotlightIndexerDelegateTest : public testing::AutomationFixture {
 protected:
  void SetUp() override {
    AutomationFixture::SetUp();
    parsed = vault::ParsedNoteCache::create(
        16,
        [this](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
          // Recorded ahead of the failure branch, so a note that can't be read shows up here as
          // well.
          asked.push_back(kf::toUtf8(path));
          if (path == u"Broken") {
            co_return kf::unexpected(kf::FsError{.code = EIO, .message = "unreadable"});
          }
          sync::ParsedNote note;
          note.processedItems = testing::itemsOf(u"# " + path + u"\nbody");
          co_return note;
        },
        [](const kf::Text&) -> std::optional<kf::Date> { return std::nullopt; });
    delegate = std::make_shared<SpotlightIndexerDelegate>(*store, [this] { return parsed; });
  }
  // Runs a request to its acknowledgement; how many acknowledgements came.
  template <class Start>
  int acknowledgements(Start start) {
    // Lives in this frame and is captured by reference, so the callback must not run after the
    // return.
    int count = 0;
    start([&count] { ++count; });
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return count > 0; }, 10.0));
    // The wait ends at the first acknowledgement; settling afterwards gives a second one the
    // chance to arrive and be counted.
    testing::settle();
    return count;
  }

  std::shared_ptr<vault::ParsedNoteCache> parsed;
  std::vector<std::string> asked;
  std::shared_ptr<RecordingIndex> target = std::make_shared<RecordingIndex>();
  std::shared_ptr<SpotlightIndexerDelegate> delegate;
};

TEST_F(SpotlightIndexerDelegateTest, anEmptyVaultIsAcknowledgedWithoutIndexing) {
  EXPECT_EQ(acknowledgements([&](auto done) { delegate->reindexAllSearchableItems(target, done); }),
            1);
  // A call with an empty list would be recorded too, so the empty record shows that none was made.
  EXPECT_TRUE(target->calls.empty());
  EXPECT_EQ(acknowledgements(
                [&](auto done) { delegate->reindexSearchableItems(target, {}, done); }),
            1);
  EXPECT_TRUE(target->calls.empty());
}

TEST_F(SpotlightIndexerDelegateTest, everyNoteThatParsesIsReemittedInOneCall) {
  list(u"Plan", 1);
  list(u"Broken", 2);
  list(u"Folder/Idea", 3);
  EXPECT_EQ(acknowledgements([&](auto done) { delegate->reindexAllSearchableItems(target, done); }),
            1);
  ASSERT_EQ(target->calls.size(), 1u);
  // Broken drops out without holding up the others. Folder/Idea, listed with 3, comes before Plan,
  // listed with 1.
  EXPECT_EQ(target->calls[0],
            (RecordingIndex::Call{.kind = "index", .values = {"note:Folder/Idea", "note:Plan"}}));
}

TEST_F(SpotlightIndexerDelegateTest, identifiersOfStoredNotesAloneAreReemittedAsAsked) {
  list(u"Caf\u00e9", 1);
  // The store has the composed spelling and the request the decomposed one; the lookup has to
  // treat both as equal.
  const std::string decomposed = "note:" + kf::toUtf8(kf::nfd(u"Caf\u00e9"));
  EXPECT_EQ(acknowledgements([&](auto done) {
              delegate->reindexSearchableItems(
                  target, {decomposed, "other:Caf\u00e9", "note:Unknown"}, done);
            }),
            1);
  ASSERT_EQ(target->calls.size(), 1u);
  // The item carries the identifier in the spelling of the request, not in that of the store.
  EXPECT_EQ(target->calls[0], (RecordingIndex::Call{.kind = "index", .values = {decomposed}}));
  // Neither the foreign prefix nor the unknown note got as far as the parser.
  EXPECT_EQ(asked, (std::vector<std::string>{kf::toUtf8(kf::nfd(u"Caf\u00e9"))}));
}

TEST_F(SpotlightIndexerDelegateTest, aFailingIndexIsStillAcknowledgedOnce) {
  list(u"Plan", 1);
  target->failure = "disk full";
  EXPECT_EQ(acknowledgements([&](auto done) { delegate->reindexAllSearchableItems(target, done); }),
            1);
  EXPECT_EQ(acknowledgements([&](auto done) {
              delegate->reindexSearchableItems(target, {"note:Plan"}, done);
            }),
            1);
  // One call for each request: a failed one isn't repeated.
  EXPECT_EQ(target->calls.size(), 2u);
}

}  // namespace
}  // namespace kestrow::automation
