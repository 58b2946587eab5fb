/*
 * Covers how a note becomes a Spotlight item and how items reach the index. A rebuild sends one
 * replacement for the whole domain of notes, while single notes are indexed or deleted by
 * identifier. RecordingIndex stands in for the real index and keeps the kind, the identifiers and
 * the domains of its calls. A rebuild is run to its end for its result; the functions for single
 * notes are called first and then settled.
 */
#include <gtest/gtest.h>

#include "app/automation/SpotlightIndexing.h"
#include "platform/base/MainThread.h"
#include "tests/app/automation/AutomationTesting.h"

namespace kestrow::automation {
namespace {

using testing::RecordingIndex;

// The leading :: picks GoogleTest's namespace, because plain testing means the automation helpers
// here.
class SpotlightIndexingTest : public ::testing::Test {
 protected:
  void SetUp() override { kf::markMainThread(); }
};

TEST_F(SpotlightIndexingTest, makesTheItemOfANote) {
  const kf::Text description201(201, u'd');
  struct Case {
    const char* name;
    kf::Text text;
    kf::Text title;
    std::optional<kf::Text> description;
    std::optional<std::vector<kf::Text>> keywords;
  };
  // The title is the first heading, even below other text, and otherwise the vault path. Neither
  // headings nor the tags line count as description, and a missing description is nullopt, not an
  // empty text.
  const Case cases[] = {
      {"no heading: the vault path", u"just text", u"Work/Plan", u"just text", std::nullopt},
      {"a late heading", u"intro\n# Heading", u"Heading", u"intro", std::nullopt},
      {"201 characters cut to 200", description201, u"Work/Plan", kf::Text(200, u'd'),
       std::nullopt},
      {"tags become keywords", u"# T\n$ tags=a, b", u"T", std::nullopt,
       std::vector<kf::Text>{u"a", u"b"}},
      {"only headings: no description", u"# A\n# B", u"A", std::nullopt, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const SpotlightItem item = makeSpotlightItem(u"Work/Plan", testing::itemsOf(test.text));
    EXPECT_EQ(item.uniqueIdentifier, "note:Work/Plan");
    EXPECT_EQ(item.domainIdentifier, "com.norv.Kestrow.notes");
    EXPECT_EQ(item.attributes.title, test.title);
    EXPECT_EQ(item.attributes.description, test.description);
    EXPECT_EQ(item.attributes.keywords, test.keywords);
  }
  // The identifier keeps the path exactly as given.
  EXPECT_EQ(makeSpotlightItem(u"Cafe\u0301", {}).uniqueIdentifier, "note:Cafe\xcc\x81");
}

TEST_F(SpotlightIndexingTest, rebuildingReplacesTheDomainWithEveryEntryInOneCall) {
  const auto index = std::make_shared<RecordingIndex>();
  EXPECT_TRUE(testing::runToEnd(reindexAllNotesInSpotlight(index, {})));
  // No notes still means one replacement: without it, items indexed earlier would stay in the
  // domain.
  EXPECT_EQ(index->calls,
            (std::vector<RecordingIndex::Call>{
                {.kind = "replace", .values = {}, .domains = {"com.norv.Kestrow.notes"}}}));

  // The comparison below covers the whole record, so the first call has to go.
  index->calls.clear();
  EXPECT_TRUE(testing::runToEnd(reindexAllNotesInSpotlight(
      index,
      {{.vaultPath = u"A", .processedItems = {}}, {.vaultPath = u"B/C", .processedItems = {}}})));
  EXPECT_EQ(index->calls,
            (std::vector<RecordingIndex::Call>{{.kind = "replace",
                                                .values = {"note:A", "note:B/C"},
                                                .domains = {"com.norv.Kestrow.notes"}}}));
}

TEST_F(SpotlightIndexingTest, aFailedReplacementIsTheRebuildsError) {
  const auto index = std::make_shared<RecordingIndex>();
  index->failure = "disk full";
  const auto result = testing::runToEnd(
      reindexAllNotesInSpotlight(index, {{.vaultPath = u"A", .processedItems = {}}}));
  ASSERT_FALSE(result);
  // The index's message is passed on unchanged, and the single call below shows that nothing is
  // retried.
  EXPECT_EQ(result.error(), "disk full");
  EXPECT_EQ(index->calls.size(), 1u);
}

TEST_F(SpotlightIndexingTest, singleNotesAreIndexedAndRemovedByIdentifier) {
  const auto index = std::make_shared<RecordingIndex>();
  indexNoteInSpotlight(index, u"Plan", testing::itemsOf(u"# Plan"));
  deindexNoteFromSpotlight(index, u"Old");
  // Lets the work of both calls finish before the record is read.
  testing::settle();
  // The calls arrive in the order they were made and name no domain, so the other notes stay
  // indexed.
  EXPECT_EQ(index->calls, (std::vector<RecordingIndex::Call>{{"index", {"note:Plan"}},
                                                             {"delete", {"note:Old"}}}));
  // Without an index nothing happens.
  indexNoteInSpotlight(nullptr, u"Plan", {});
  deindexNoteFromSpotlight(nullptr, u"Plan");
}

}  // namespace
}  // namespace kestrow::automation
