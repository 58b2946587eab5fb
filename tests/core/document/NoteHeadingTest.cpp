/*
 * Checks how a name is resolved to a heading's line. `normalize` folds a name to a key,
 * `findMatch` looks for the first entry with an equal key, and `headings` lists a document's
 * headings with their text unfolded. The matching tests use entries made by hand, while the
 * listing tests read the index of a document.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/NoteHeading.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::document {
namespace {

using Kind = SectionIndex::Entry::Kind;

// The text is optional because a heading without text and one with an empty text are separate
// cases below.
SectionIndex::Entry heading(int64_t line, std::optional<kf::Text> text) {
  return {.line = line, .kind = Kind::heading, .text = std::move(text)};
}

SectionIndex::Entry sectionBreak(int64_t line) {
  return {.line = line, .kind = Kind::sectionBreak};
}

TEST(NoteHeading, normalizeTrimsComposesAndLowerCasesButKeepsInteriorSpaces) {
  struct Case {
    kf::Text input;
    kf::Text key;
  };
  const std::vector<Case> cases{
      {.input = u"  Intro\t", .key = u"intro"},
      {.input = u"\n\u2028Intro\r\n", .key = u"intro"},
      {.input = u"Cafe\u0301", .key = u"caf\u00e9"},
      {.input = u"CAF\u00c9", .key = u"caf\u00e9"},
      {.input = u"Two  Spaces", .key = u"two  spaces"},
      {.input = u"\u0130stanbul", .key = u"i\u0307stanbul"},
      {.input = u" \t ", .key = u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.input));
    EXPECT_EQ(NoteHeading::normalize(c.input), c.key);
  }
}

TEST(NoteHeading, findMatchForgivesEndsCaseAndAccentFormsOnly) {
  const std::vector<SectionIndex::Entry> entries{
      heading(0, u"Intro"), heading(3, u"Caf\u00e9 Notes"), heading(6, u"Two words")};
  struct Case {
    kf::Text name;
    std::optional<int64_t> line;
  };
  // The last three names fail because inner spaces count, a prefix isn't enough and a letter
  // without its accent is another letter.
  const std::vector<Case> cases{
      {.name = u"Intro", .line = 0},
      {.name = u"  intro \n", .line = 0},
      {.name = u"INTRO", .line = 0},
      {.name = u"cafe\u0301 notes", .line = 3},
      {.name = u"CAFE\u0301 NOTES", .line = 3},
      {.name = u"Two  words", .line = std::nullopt},
      {.name = u"Intr", .line = std::nullopt},
      {.name = u"Cafe Notes", .line = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.name));
    EXPECT_EQ(NoteHeading::findMatch(c.name, entries), c.line);
  }
}

TEST(NoteHeading, anEmptyNameMatchesNothingEvenAnEmptyHeading) {
  // Both headings normalize to the empty key, so comparing keys alone would match them. The second
  // name below is empty only once trimmed, so the emptiness that counts is that of the key.
  const std::vector<SectionIndex::Entry> entries{heading(0, u""), heading(1, u"  ")};
  EXPECT_EQ(NoteHeading::findMatch(u"", entries), std::nullopt);
  EXPECT_EQ(NoteHeading::findMatch(u" \t\n", entries), std::nullopt);
}

TEST(NoteHeading, theEarliestOfEqualHeadingsWinsAndBreaksNeverMatch) {
  const std::vector<SectionIndex::Entry> entries{sectionBreak(0), heading(1, std::nullopt),
                                                 heading(4, u"Plan"), heading(9, u" PLAN ")};
  EXPECT_EQ(NoteHeading::findMatch(u"plan", entries), 4);
  EXPECT_EQ(NoteHeading::findMatch(u"plan", std::span(entries).subspan(3)), 9);
}

TEST(NoteHeading, headingsListsNamedHeadingsAsWrittenInDocumentOrder) {
  const auto document = testing::build(u"# First Part\ntext\n~\n## Caf\u00e9\n+ task\n# Last");
  // Without a break in the index, the expected list below would not show that breaks are left out.
  const auto breaks = std::count_if(
      document->sectionIndex().entries.begin(), document->sectionIndex().entries.end(),
      [](const SectionIndex::Entry& entry) { return entry.kind == Kind::sectionBreak; });
  ASSERT_EQ(breaks, 1) << "the note should carry a section break";

  const std::vector<NoteHeading::Listing> expected{{.text = u"First Part", .line = 0},
                                                   {.text = u"Caf\u00e9", .line = 3},
                                                   {.text = u"Last", .line = 5}};
  EXPECT_EQ(NoteHeading::headings(*document), expected);
}

TEST(NoteHeading, headingsLeavesOutHeadingEntriesWithoutText) {
  DocumentNode document(DocumentID{u"test"});
  // Setting the index by hand puts in a heading entry whose text is absent, which the listing must
  // skip.
  document.setSectionIndex(
      {.entries = {heading(0, std::nullopt), heading(2, u"Kept"), sectionBreak(3)}});
  const std::vector<NoteHeading::Listing> expected{{.text = u"Kept", .line = 2}};
  EXPECT_EQ(NoteHeading::headings(document), expected);
}

}  // namespace
}  // namespace kestrow::document
