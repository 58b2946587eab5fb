/*
 * Checks what lands on the pasteboard, and what is reported, when a note is written for Apple
 * Notes. The clipboard tests share one path: a fixture supplies a temporary folder, settings and a
 * recording pasteboard, the writer is called with title, HTML and plain text, and the recorded
 * writes and returned result are inspected. The last test leaves the pasteboard out and reads a
 * setting directly.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/clipboard/NotesClipboardReader.h"
#include "app/export/dispatch/ExportDispatch.h"
#include "app/export/formats/AppleNotesClipboard.h"
#include "platform/base/Defaults.h"
#include "tests/app/export/dispatch/RecordingPasteboard.h"
#include "tests/app/export/folder/FolderTestFiles.h"

namespace kestrow::exporting {
namespace {

using testing::TemporaryFolder;

std::vector<std::string> typesOf(const std::vector<clipboard::PasteboardFlavour>& flavours) {
  std::vector<std::string> types;
  for (const auto& flavour : flavours) types.push_back(flavour.mimeType);
  return types;
}

// The folder is declared first because members are built in order and the settings take its path.
// The ports hold plain pointers into the fixture, so it must outlive the call that uses them.
struct ClipboardFixture {
  TemporaryFolder folder;
  kf::Defaults settings{"notes-clipboard", folder.path()};
  test::RecordingPasteboard pasteboard;

  AppleNotesClipboardPorts ports() {
    return {.pasteboard = &pasteboard, .settings = &settings, .readableRoots = {{folder.path()}}};
  }
};

TEST(AppleNotesClipboard, offersTheRichTextAloneOrWithTheNotesItemByTheSetting) {
  struct Case {
    const char* name;
    std::optional<bool> dual;
    std::vector<std::string> types;
  };
  const Case cases[] = {
      {"absent", std::nullopt, {"text/rtf"}},
      {"off", false, {"text/rtf"}},
      {"on", true, {"text/rtf", "com.apple.notes.richtext"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ClipboardFixture fixture;
    // With no value the key stays unset, so the default is tested apart from a stored false.
    if (test.dual) fixture.settings.set("appleNotesDualClipboard", *test.dual);
    const auto result =
        writeAppleNotesClipboard(u"Plan", u"<p>buy paper</p>", u"buy paper", fixture.ports());
    EXPECT_TRUE(result.success);
    // The check has to stop the test here, since the next line indexes the first write.
    ASSERT_EQ(fixture.pasteboard.writes.size(), 1U);
    const auto& flavours = fixture.pasteboard.writes[0];
    EXPECT_EQ(typesOf(flavours), test.types);
    EXPECT_NE(flavours[0].bytes.find("buy paper"), std::string::npos);
    if (flavours.size() == 2) {
      // The second flavour is an archive, so it is judged by whether the project's own reader can
      // open it.
      const auto payload = clipboard::NotesClipboardReader::unarchivePayload(flavours[1].bytes);
      EXPECT_TRUE(payload.has_value());
    }
  }
}

TEST(AppleNotesClipboard, aConversionThatFailsLeavesTheClipboardAsItWas) {
  ClipboardFixture fixture;
  // A lone surrogate has no UTF-8 form: the rich text cannot be made.
  const kf::Text broken = u"<p>\xD800</p>";
  const auto result = writeAppleNotesClipboard(u"Plan", broken, u"x", fixture.ports());
  EXPECT_FALSE(result.success);
  // Not even an empty write may be recorded, since a write could replace what the user had copied.
  EXPECT_TRUE(fixture.pasteboard.writes.empty());
}

TEST(AppleNotesClipboard, aMissingPictureStillSucceedsWithItsDrop) {
  ClipboardFixture fixture;
  // The address lies inside a readable root where no such file was created, so the picture is
  // absent rather than out of reach.
  const kf::Text html = u"<p><img src=\"file://" + kf::toUtf16(fixture.folder.path().string()) +
                        u"/gone.png\" /></p>";
  const auto result = writeAppleNotesClipboard(u"", html, u"", fixture.ports());
  EXPECT_TRUE(result.success);
  ASSERT_EQ(result.drops.size(), 1U);
  EXPECT_EQ(result.drops[0].filename, u"gone.png");
}

TEST(AppleNotesClipboard, robustExportReadsOnlyABooleanAsOff) {
  TemporaryFolder folder;
  kf::Defaults settings("notes-clipboard-robust", folder.path());
  EXPECT_TRUE(appleNotesRobustExport(settings));
  // Stored text does not count as off, even when it says "no". Only the boolean false below
  // changes the answer.
  settings.set("appleNotesRobustExport", "no");
  EXPECT_TRUE(appleNotesRobustExport(settings));
  settings.set("appleNotesRobustExport", false);
  EXPECT_FALSE(appleNotesRobustExport(settings));
  settings.set("appleNotesRobustExport", true);
  EXPECT_TRUE(appleNotesRobustExport(settings));
}

}  // namespace
}  // namespace kestrow::exporting
