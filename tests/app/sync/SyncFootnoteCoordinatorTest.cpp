/*
 * Exercises the footnote pairing that a coordinator keeps per note path. The main test pairs a
 * note once to store its pairs, then asks the same coordinator about an edited state and reads
 * from a recorder whether pairing ran or was skipped. Either way the answer must equal what a
 * coordinator with no history computes.
 */
#include <gtest/gtest.h>

#include "app/sync/SyncEngine.h"
#include "app/sync/SyncFootnoteCoordinator.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/PerfRecorder.h"

namespace kestrow::sync {
namespace {

// The static list holds every document built here until the program ends, so the items handed out
// cannot outlive the tree they came from.
SyncEngine::ItemList itemsOf(kf::TextView text) {
  static const document::DocumentBuilder builder(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  static std::vector<std::shared_ptr<document::DocumentNode>> keep;
  keep.push_back(builder.build(text, document::DocumentID{u"n"}));
  return SyncEngine::flattenedItems(*keep.back());
}

TEST(SyncFootnoteCoordinator, skipsPairingOnlyWhenTheEditCannotHaveMadeFootnotes) {
  const kf::Text plain = u"first line\nsecond line\n\nthird line";
  struct Case {
    const char* name;
    kf::Text previous;  // the note at the last sync
    kf::Text current;
    // Zero-based lines: in plain, 1 is "second line" and 2 is the blank line, which has no item to
    // check, so pairing runs.
    std::set<int64_t> touched;
    bool reused;
    bool pairs;
  };
  const std::vector<Case> cases = {
      {"typing in a paragraph", plain, plain, {1}, true, false},
      {"nothing touched", plain, plain, {}, true, false},
      {"typing a sentinel", plain, u"first line\nsecond^ line\n\nthird line", {1}, true, true},
      {"a blank line touched", plain, plain, {2}, true, true},
      {"a note with a footnote", u"word^\n^ note", u"word^\n^ note", {0}, true, true},
      {"resolution not reused", plain, plain, {1}, false, true},
      {"typing in a paragraph beside footnotes",
       u"word^\nplain words\n^ note",
       u"word^\nplain word\n^ note",
       {1},
       true,
       false},
      {"typing in a definition", u"word^\nplain\n^ note", u"word^\nplain\n^ not", {2}, true, true},
      {"a paragraph becomes a definition",
       u"word^\nplain\n^ note",
       u"word^\n^ plain\n^ note",
       {1},
       true,
       true},
      {"a definition becomes a paragraph",
       u"word^\n^ plain\n^ note",
       u"word^\nplain\n^ note",
       {1},
       true,
       true},
      {"a sentinel deleted", u"word^\nplain\n^ note", u"word\nplain\n^ note", {0}, true, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SyncFootnoteCoordinator coordinator;
    // Nothing is stored under the path yet; this call leaves the pairs that the second call may
    // answer with.
    const auto previous = coordinator.pairs(u"p", itemsOf(test.previous), {}, false, nullptr);
    kf::PerfRecorder recorder;
    const auto current =
        coordinator.pairs(u"p", itemsOf(test.current), test.touched, test.reused, &recorder);
    // A pairing run records one phase, a skipped one records none.
    EXPECT_EQ(recorder.phases().size(), test.pairs ? 1u : 0u);
    EXPECT_EQ(*coordinator.lastFootnotePairs().peek(u"p"), current);
    SyncFootnoteCoordinator fresh;
    EXPECT_EQ(current, fresh.pairs(u"p", itemsOf(test.current), {}, false, nullptr));
  }
}

TEST(SyncFootnoteCoordinator, pairsSentinelsWithDefinitionsByRank) {
  SyncFootnoteCoordinator coordinator;
  const auto pairs = coordinator.pairs(u"p", itemsOf(u"one^ two^\n^ first"), {}, false, nullptr);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].definitionLineNumber, std::optional<int64_t>(1));
  EXPECT_EQ(pairs[1].definitionLineNumber, std::nullopt);
}

}  // namespace
}  // namespace kestrow::sync
