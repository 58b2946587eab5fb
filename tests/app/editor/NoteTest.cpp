#include <optional>

#include <gtest/gtest.h>

#include "app/editor/Note.h"
#include "platform/base/Clock.h"

namespace kestrow::editor {
namespace {

TEST(Note, makeNewCleansTheTitleAndJoinsTheFolder) {
  struct Case {
    const char16_t* title;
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
      // A blank folder puts the path in the root but is kept as given.
      {.title = u"Ideas", .folder = u"  ", .expectedTitle = u"Ideas", .expectedPath = u"Ideas"},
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
    EXPECT_FALSE(note.contentHash4kb);
  }
}

TEST(Note, joinsAndSplitsVaultPathsInComposedForm) {
  EXPECT_EQ(Note::joinRelativePath(std::nullopt, u"e\u0301"), u"\u00e9");
  EXPECT_EQ(Note::joinRelativePath(u" Work ", u"A"), u"Work/A");
  EXPECT_EQ(Note::joinRelativePath(u"Work\n", u"A"), u"Work\n/A");
  EXPECT_EQ(Note::joinRelativePath(u"\t", u"A"), u"A");

  struct Case {
    const char16_t* path;
    std::optional<kf::Text> folder;
    kf::Text name;
  };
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

}  // namespace
}  // namespace kestrow::editor
