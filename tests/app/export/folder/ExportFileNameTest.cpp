/*
 * Checks how a note title, an extension and a destination folder become a file name and a target
 * path, without touching the disk. Titles are made into base names, cut to a character limit and a
 * byte limit, and joined with the extension and an optional counter. Date patterns and vault
 * subfolders are checked separately as pure functions. The tables run row by row, with a trace
 * naming the row that failed.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/export/folder/ExportFileName.h"
#include "app/export/model/ExportDestination.h"
#include "platform/base/Unicode.h"

namespace kestrow::exporting {
namespace {

// Forbidden characters are replaced one for one, so "***" gives three dashes and still counts as a
// name. The fallback "Untitled" applies when trimming spaces, tabs and newlines leaves nothing.
TEST(ExportFileName, replacesForbiddenCharactersTrimsAndFallsBack) {
  struct Case {
    kf::Text title;
    kf::Text file;
  };
  const Case cases[] = {
      {.title = u"Q3: plan/notes?", .file = u"Q3- plan-notes-.md"},
      {.title = u"***", .file = u"---.md"},
      {.title = u"a\\b\"c<d>e|f", .file = u"a-b-c-d-e-f.md"},
      {.title = u"  ", .file = u"Untitled.md"},
      {.title = u"", .file = u"Untitled.md"},
      {.title = u"  Report  ", .file = u"Report.md"},
      {.title = u"\n Plan \t", .file = u"Plan.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.title));
    EXPECT_EQ(exportFileName(c.title, u"md"), c.file);
  }
}

TEST(ExportFileName, keepsTwoHundredCharactersAndStaysWithinTheByteLimit) {
  const kf::Text latin(250, u'a');
  // 200 ASCII letters take 200 bytes, so here the character limit cuts the name and the byte limit
  // plays no part.
  EXPECT_EQ(exportFileBaseName(latin), kf::Text(200, u'a'));

  // 250 CJK characters take 750 bytes: the name is cut to 255 bytes with its extension.
  const kf::Text cjk(250, u'\u6f22');
  const std::string name = kf::toUtf8(exportFileName(cjk, u"md"));
  EXPECT_LE(name.size(), 255U);
  EXPECT_TRUE(name.ends_with(".md"));
  // ".md" takes 3 of the 255 bytes, which leaves 252, or 84 characters of 3 bytes.
  EXPECT_EQ(name.size(), 84U * 3 + 3);

  // A counter keeps its room, and the cut falls between whole characters.
  const std::string numbered = kf::toUtf8(exportFileName(cjk, u"md", 12));
  // The suffix " 12.md" takes 6 bytes, so 249 remain for 83 characters. Cutting after adding the
  // counter could lose it, and two notes would then share one name.
  EXPECT_LE(numbered.size(), 255U);
  EXPECT_TRUE(numbered.ends_with(" 12.md"));
  EXPECT_TRUE(kf::isValidUtf8(numbered));
}

TEST(ExportFileName, cutsOnlyBetweenGraphemes) {
  // "e" with a combining accent is one character of two code units: never split.
  kf::Text title;
  for (int i = 0; i < 120; ++i) title += u"e\u0301";
  const kf::Text base = exportFileBaseName(title, u"markdown");
  // The base comes back without its extension, so the dot and the 8 letters of "markdown" are
  // added here. Each pair takes 3 bytes, and 82 pairs fill the remaining 246.
  EXPECT_LE(kf::toUtf8(base).size() + 1 + 8, 255U);
  EXPECT_TRUE(base.ends_with(u"\u0301"));
}

TEST(ExportFileName, formatsDatePatterns) {
  const kf::Calendar calendar = kf::Calendar::gregorian(kf::TimeZone::utc());
  const kf::Date date = *calendar.date(2026, 3, 5, 9, 7);
  struct Case {
    kf::Text pattern;
    kf::Text expected;
  };
  // Tokens are case-sensitive: "MM" is the month and "mm" the minute, while "yyyy" stays as plain
  // text. "MMMM" is read as "MM" twice, hence "0303".
  const Case cases[] = {
      {.pattern = u"YYYY-MM-DD", .expected = u"2026-03-05"},
      {.pattern = u"DD.MM.YYYY HH:mm", .expected = u"05.03.2026 09:07"},
      {.pattern = u"MMMM", .expected = u"0303"},
      {.pattern = u"yyyy-mm", .expected = u"yyyy-07"},
      {.pattern = u"", .expected = u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.pattern));
    EXPECT_EQ(formatDatePattern(c.pattern, date, calendar), c.expected);
  }
}

TEST(ExportFileName, targetFolderStaysBelowTheRoot) {
  const std::filesystem::path root = "/granted/vault";
  struct Case {
    std::optional<kf::Text> folder;
    std::optional<std::string> expected;
  };
  // Outer spaces and slashes must go before the folder is joined, since joining an absolute
  // "/Daily" to a std::filesystem path would discard the root. In "a/../../x" the first ".."
  // returns to the root and the second leaves it, so there is no target.
  const Case cases[] = {
      {.folder = std::nullopt, .expected = "/granted/vault"},
      {.folder = u"   ", .expected = "/granted/vault"},
      {.folder = u"Inbox", .expected = "/granted/vault/Inbox"},
      {.folder = u"Inbox/", .expected = "/granted/vault/Inbox"},
      {.folder = u" /Daily/ ", .expected = "/granted/vault/Daily"},
      {.folder = u"a/b", .expected = "/granted/vault/a/b"},
      {.folder = u"../x", .expected = std::nullopt},
      {.folder = u"a/../../x", .expected = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder ? kf::toUtf8(*c.folder) : "none");
    const ExportDestination destination{.folder = c.folder};
    const auto target = vaultTargetFolder(root, destination);
    if (c.expected) {
      ASSERT_TRUE(target.has_value());
      EXPECT_EQ(target->string(), *c.expected);
    } else {
      EXPECT_FALSE(target.has_value());
    }
  }
}

}  // namespace
}  // namespace kestrow::exporting
