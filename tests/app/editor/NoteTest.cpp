/*
 * Checks how a note is made, how its vault path is joined and split, and how it travels through
 * JSON. The path tests run tables of inputs through the static helpers and compare in composed
 * Unicode form, so a decomposed spelling has to come out composed. The coding tests send a note
 * through encodeNote, the JSON writer, the parser and decodeNote, then damage records one field at
 * a time to see which field the error names. Dates come from a fake clock or from literals, so
 * results do not depend on when the tests run.
 */
#include <optional>

#include <gtest/gtest.h>

#include "app/editor/Note.h"
#include "app/editor/NoteCoding.h"
#include "platform/base/Clock.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::editor {
namespace {

// The characters [ ] # and | are dropped and only the outer white space is trimmed, in that
// effect: "  [[Plan]] #1 | week " becomes "Plan 1  week", where the two spaces that stood around
// the bar both stay.
TEST(Note, makeNewCleansTheTitleAndJoinsTheFolder) {
  struct Case {
    const char16_t* title;
    // An absent folder and a folder of spaces are different inputs: nullopt gives a path without a
    // slash, while u"  " gives "  /Ideas".
    std::optional<kf::Text> folder;
    kf::Text expectedTitle;
    kf::Text expectedPath;
  };
  const Case cases[] = {
      {.title = u"  [[Plan]] #1 | week ",
       .folder = std::nullopt,
       .expectedTitle = u"Plan 1  week",
       .expectedPath = u"Plan 1  week"},
      {.title = u"Ideas",
       .folder = u"Work/Projects",
       .expectedTitle = u"Ideas",
       .expectedPath = u"Work/Projects/Ideas"},
      // A folder is kept as given, spaces included: the path names its file.
      {.title = u"Ideas", .folder = u"  ", .expectedTitle = u"Ideas", .expectedPath = u"  /Ideas"},
      {.title = u"###", .folder = std::nullopt, .expectedTitle = u"", .expectedPath = u""},
      {.title = u"###", .folder = u"Work", .expectedTitle = u"", .expectedPath = u"Work/"},
      // Line breaks are trimmed too; a mark on a bracket makes another character, kept.
      {.title = u"\n\tTodo\u2028",
       .folder = std::nullopt,
       .expectedTitle = u"Todo",
       .expectedPath = u"Todo"},
      {.title = u"a[\u0301b",
       .folder = std::nullopt,
       .expectedTitle = u"a[\u0301b",
       .expectedPath = u"a[\u0301b"},
      // The title stays as typed; the path is composed.
      {.title = u"Cafe\u0301",
       .folder = std::nullopt,
       .expectedTitle = u"Cafe\u0301",
       .expectedPath = u"Caf\u00e9"},
  };
  // The clock stands still at 1000, so the created, updated and first-seen dates must all be
  // equal.
  kf::FakeClock clock(kf::Date{1000});
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.title));
    const Note note = Note::makeNew(c.title, c.folder, clock);
    EXPECT_EQ(note.title, c.expectedTitle);
    EXPECT_EQ(note.vaultPath, c.expectedPath);
    EXPECT_EQ(note.relativePath, c.folder);
    EXPECT_TRUE(note.rawText.empty());
    EXPECT_EQ(note.createdAt, kf::Date{1000});
    EXPECT_EQ(note.updatedAt, note.createdAt);
    EXPECT_EQ(note.firstSeenAt, note.createdAt);
    // A new note has no hash at all, which is not the same as the hash of its empty text.
    EXPECT_FALSE(note.contentHash4kb);
  }
}

// An empty folder adds no slash, so joining u"" and u"A" gives "A", yet a folder with spaces
// around it is joined untrimmed.
TEST(Note, joinsAndSplitsVaultPathsInComposedForm) {
  EXPECT_EQ(Note::joinRelativePath(std::nullopt, u"e\u0301"), u"\u00e9");
  EXPECT_EQ(Note::joinRelativePath(u" Work ", u"A"), u" Work /A");
  EXPECT_EQ(Note::joinRelativePath(u"", u"A"), u"A");

  struct Case {
    const char16_t* path;
    std::optional<kf::Text> folder;
    kf::Text name;
  };
  // The split falls at the last slash: "Work/Projects/Ideas" gives the folder "Work/Projects". An
  // empty part before the slash counts as no folder, while an empty part after it stays as an
  // empty name.
  const Case cases[] = {
      {.path = u"Ideas", .folder = std::nullopt, .name = u"Ideas"},
      {.path = u"Work/Projects/Ideas", .folder = u"Work/Projects", .name = u"Ideas"},
      {.path = u"/Ideas", .folder = std::nullopt, .name = u"Ideas"},
      {.path = u"Work/", .folder = u"Work", .name = u""},
      {.path = u"Cafe\u0301/Ne\u0301", .folder = u"Caf\u00e9", .name = u"N\u00e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.path));
    const vault::SplitPath split = Note::splitRelativePath(c.path);
    EXPECT_EQ(split.folder, c.folder);
    EXPECT_EQ(split.name, c.name);
  }
}

TEST(NoteCoding, writesAKeyedRecordAndReadsItBack) {
  // The fields are chosen to show their encoding: 10.5 keeps its fraction, and the hash holds a
  // zero byte, so its length of 2 is passed explicitly or the string would end before it.
  const Note full{.title = u"Plan",
                  .rawText = u"- one\n- two",
                  .createdAt = kf::Date{10.5},
                  .updatedAt = kf::Date{20},
                  .relativePath = u"Work",
                  .vaultPath = u"Work/Plan",
                  .firstSeenAt = kf::Date{5},
                  .contentHash4kb = std::string("\x00\xff", 2)};
  // The comparison is exact, so key order matters, whole dates are written without a decimal
  // point, the slash is escaped, and the two hash bytes 00 ff appear as the base64 text "AP8=".
  EXPECT_EQ(kf::writeJson(encodeNote(full)).value(),
            R"({"title":"Plan","rawText":"- one\n- two","createdAt":10.5,"updatedAt":20,)"
            R"("relativePath":"Work","vaultPath":"Work\/Plan","firstSeenAt":5,)"
            R"("contentHash4kb":"AP8="})");
  // An absent optional leaves its key out of the record altogether; it is not written as null.
  Note bare = full;
  bare.relativePath.reset();
  bare.contentHash4kb.reset();
  EXPECT_EQ(kf::writeJson(encodeNote(bare)).value(),
            R"({"title":"Plan","rawText":"- one\n- two","createdAt":10.5,"updatedAt":20,)"
            R"("vaultPath":"Work\/Plan","firstSeenAt":5})");

  // Both shapes must survive the round trip. Notes are compared by their encoded form, which
  // covers the fields that are stored.
  for (const Note& note : {full, bare}) {
    const auto decoded = decodeNote(kf::parseJson(kf::writeJson(encodeNote(note)).value()).value());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(encodeNote(*decoded), encodeNote(note));
  }
}

TEST(NoteCoding, refusesRecordsWithMissingOrMistypedFields) {
  struct Case {
    const char* json;
    std::string expectedPath;
  };
  // The first three records also lack relativePath, which is optional, so the error must name the
  // field that is really at fault. A record that is not an object has no field to name, hence the
  // empty path.
  const Case cases[] = {
      {.json = R"({"rawText":"","createdAt":0,"updatedAt":0,"vaultPath":"A","firstSeenAt":0})",
       .expectedPath = "title"},
      {.json = R"({"title":"A","rawText":"","createdAt":"today","updatedAt":0,"vaultPath":"A",)"
               R"("firstSeenAt":0})",
       .expectedPath = "createdAt"},
      {.json = R"({"title":"A","rawText":"","createdAt":0,"updatedAt":0,"vaultPath":"A",)"
               R"("firstSeenAt":0,"contentHash4kb":"not base64!"})",
       .expectedPath = "contentHash4kb"},
      {.json = R"(["A"])", .expectedPath = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The parse is unwrapped with value(), so each text must be valid JSON and the refusal has to
    // come from decodeNote.
    const auto decoded = decodeNote(kf::parseJson(c.json).value());
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().path, c.expectedPath);
  }
}

}  // namespace
}  // namespace kestrow::editor
