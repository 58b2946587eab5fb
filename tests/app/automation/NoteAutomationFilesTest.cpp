#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/automation/NoteAutomationService.h"
#include "core/markup/ItemType.h"
#include "platform/base/Log.h"
#include "tests/app/automation/AutomationTesting.h"

namespace kestrow::automation {
namespace {

using Code = AutomationError::Code;

class NoteAutomationFiles : public testing::AutomationFixture {
 protected:
  void SetUp() override {
    AutomationFixture::SetUp();
    std::filesystem::create_directories(folder / "outside");
    service->setWindowSystem(&windows);
    service->setActivateApplication([this] { ++activations; });
    // The token is built from the file name, so an entry in opened can be traced to its file:
    // "Plan.md" gives "token-Plan.md".
    service->setPreviewSessionMaker(
        [this](const std::filesystem::path& file) -> kf::Expected<std::string, std::string> {
          previewed.push_back(file.filename().string());
          return "token-" + file.filename().string();
        });
    // The suffix records whether any window had been presented by the time the preview opened.
    service->setOpenPreviewWindow([this](const std::string& token) {
      // Previews open once the main window came forward.
      opened.push_back(token + (windows.presented.empty() ? " before" : " after"));
    });
    service->setOpenMainWindow([this] { ++newWindows; });
  }
  [[nodiscard]] std::filesystem::path inVault(const std::string& name) const {
    return folder / "vault" / name;
  }
  // Writes exact bytes to a full path, making its parent folders. The stream is a temporary, so
  // the file is closed when the statement ends and the service reads it whole.
  void put(const std::filesystem::path& path, const std::string& bytes) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Compares only the start of each message, so the tests don't depend on the details that follow
  // it.
  [[nodiscard]] static bool logged(const kf::LogCapture& log, std::string_view start) {
    const auto messages = log.messages();
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& message) { return message.starts_with(start); });
  }

  testing::FakeWindows windows;
  // Names of the files given to the preview session maker, in order.
  std::vector<std::string> previewed;
  std::vector<std::string> opened;
  int activations = 0;
  int newWindows = 0;
};

TEST_F(NoteAutomationFiles, aMarkdownFileOfTheVaultBecomesANoteOfItsFolder) {
  windows.windows = {{.id = 7, .isVisible = true, .isMinimized = false}};
  put(inVault("Notes/Idea.md"), "# Idea\n- [ ] try it\n");
  // The file's folder and name become the vault path without the extension, and "- [ ] try it"
  // turns into the task prefix followed by "try it".
  service->handleOpenedFiles({inVault("Notes/Idea.md")});
  ASSERT_TRUE(store->byPath().contains(u"Notes/Idea"));
  EXPECT_EQ(service->pendingSelectVaultPath.get(), u"Notes/Idea");
  const auto text = read("Notes/Idea");
  ASSERT_TRUE(text);
  const std::string task(kf::toUtf8(markup::defaultPrefix(markup::ItemType::task)));
  EXPECT_NE(text->find(task + " try it"), std::string::npos) << *text;
  // The Markdown file stays as it was.
  EXPECT_TRUE(std::filesystem::exists(inVault("Notes/Idea.md")));
  EXPECT_EQ(windows.presented, std::vector<shell::WindowId>{7});
  EXPECT_EQ(activations, 1);
}

TEST_F(NoteAutomationFiles, aKnownNoteIsSelectedAndNothingIsWritten) {
  write("Work/Groceries", "milk");
  list(u"Work/Groceries");
  // Known by title, whichever folder the file lies in.
  put(inVault("Elsewhere/Groceries.md"), "# other");
  // In the braces, file is still the fixture's method; the loop variable of that name comes into
  // scope only in the body.
  for (const auto& file : {file("Work/Groceries"), inVault("Elsewhere/Groceries.md")}) {
    SCOPED_TRACE(file.string());
    // Cleared on each pass, so the second file can't succeed on the first one's selection.
    service->pendingSelectVaultPath.set(std::nullopt);
    service->handleOpenedFiles({file});
    EXPECT_EQ(service->pendingSelectVaultPath.get(), u"Work/Groceries");
  }
  EXPECT_EQ(read("Work/Groceries"), "milk");
  EXPECT_EQ(store->notes().get().size(), 1u);
}

TEST_F(NoteAutomationFiles, anUnlistedNoteFileIsWrittenBackInPlace) {
  write("Drafts/Loose", "as it was");
  // The file being opened is itself the owner of the name "Loose", so this is no clash and must
  // not lead to "Loose (2)".
  service->handleOpenedFiles({file("Drafts/Loose")});
  EXPECT_EQ(read("Drafts/Loose"), "as it was");
  EXPECT_EQ(read("Drafts/Loose (2)"), std::nullopt);
  EXPECT_TRUE(store->byPath().contains(u"Drafts/Loose"));
  EXPECT_EQ(service->pendingSelectVaultPath.get(), u"Drafts/Loose");
}

TEST_F(NoteAutomationFiles, filesInHiddenOrMediaFoldersBecomeNotesOfTheRoot) {
  // Both files lie inside the vault, but their folders don't hold notes, so the folder part is
  // dropped: ".kestrow/Hidden.md" becomes "Hidden".
  put(inVault(".kestrow/Hidden.md"), "h");
  put(inVault("kestrow-media/Media.txt"), "m");
  service->handleOpenedFiles({inVault(".kestrow/Hidden.md"), inVault("kestrow-media/Media.txt")});
  EXPECT_EQ(read("Hidden"), "h");
  EXPECT_EQ(read("Media"), "m");
  // The last file's note is the one left to select.
  EXPECT_EQ(service->pendingSelectVaultPath.get(), u"Media");
}

TEST_F(NoteAutomationFiles, aVaultFileBesideAnUnlistedNoteOfItsNameTakesAFreeTitle) {
  // Unlike a note file opened in place, the opened "Idea.md" is a different file from the note
  // "Idea", so the name counts as taken.
  write("Idea", "someone's idea");
  put(inVault("Idea.md"), "mine");
  service->handleOpenedFiles({inVault("Idea.md")});
  EXPECT_EQ(read("Idea"), "someone's idea");
  EXPECT_EQ(read("Idea (2)"), "mine");
  EXPECT_EQ(service->pendingSelectVaultPath.get(), u"Idea (2)");
}

TEST_F(NoteAutomationFiles, outsideFilesOpenInAPreviewInFrontOfTheMainWindow) {
  // Window 1 is hidden and window 2 visible, so a choice by visibility would present 2 and fail
  // the check below.
  windows.windows = {{.id = 1, .isVisible = false, .isMinimized = false},
                     {.id = 2, .isVisible = true, .isMinimized = false}};
  put(folder / "outside" / "Plan.md", "# Plan");
  put(folder / "outside" / "Notes.txt", "n");
  // Two files in one call bring a window forward only once, and before the first preview opens.
  service->handleOpenedFiles({folder / "outside" / "Plan.md", folder / "outside" / "Notes.txt"});
  EXPECT_EQ(previewed, (std::vector<std::string>{"Plan.md", "Notes.txt"}));
  EXPECT_EQ(opened, (std::vector<std::string>{"token-Plan.md after", "token-Notes.txt after"}));
  // The first main window is the one brought forward.
  EXPECT_EQ(windows.presented, std::vector<shell::WindowId>{1});
  EXPECT_TRUE(store->notes().get().empty());
  // Opened alone, a preview opens at once.
  service->openExternalFile(folder / "outside" / "Plan.md");
  // The window presented by the earlier call is still recorded, so the suffix is "after" again.
  EXPECT_EQ(opened.back(), "token-Plan.md after");
}

TEST_F(NoteAutomationFiles, anUnreadableFileOpensNothing) {
  // These two bytes are not valid UTF-8, so the file exists but can't be read as text.
  put(folder / "outside" / "Binary.md", "\xff\xfe");
  put(inVault("Binary.md"), "\xff\xfe");
  // Must exist before the call whose messages it is to hold.
  kf::LogCapture log;
  // Three failures in one call: undecodable text outside the vault, the same inside it, and a
  // missing file. None may leave a preview, a note or a selection behind.
  service->handleOpenedFiles(
      {folder / "outside" / "Binary.md", inVault("Binary.md"), folder / "outside" / "Missing.md"});
  EXPECT_TRUE(logged(log, "File open failed: "));
  EXPECT_TRUE(previewed.empty());
  EXPECT_TRUE(store->notes().get().empty());
  EXPECT_EQ(service->pendingSelectVaultPath.get(), std::nullopt);
  // Without a preview maker the preview's failure is logged.
  service->setPreviewSessionMaker({});
  put(folder / "outside" / "Plan.md", "# Plan");
  // This file is readable, so the failure comes from the empty session maker and is logged under a
  // different message.
  service->openExternalFile(folder / "outside" / "Plan.md");
  EXPECT_TRUE(logged(log, "File open preview failed: "));
}

TEST_F(NoteAutomationFiles, importsUnderAFreeCleanedTitle) {
  write("Plan 1 final", "x");
  list(u"Plan 1 final");
  put(folder / "outside" / "Plan.md", "# Goal\n- [ ] ship\n");
  // Importing has two steps: prepareImport reads and converts the file without a service, and
  // importExternalFile writes the result under the title the caller chose.
  const auto prepared = NoteAutomationService::prepareImport(folder / "outside" / "Plan.md");
  ASSERT_TRUE(prepared);
  // The given title counts, not the file's name. It cleans to "Plan 1 final", which is listed
  // already, so "(2)" is added.
  const auto imported = service->importExternalFile(*prepared, u"Plan #1 [final]");
  ASSERT_TRUE(imported);
  EXPECT_EQ(*imported, u"Plan 1 final (2)");
  EXPECT_EQ(read("Plan 1 final"), "x");
  // Titles of every folder count; an empty title is "Untitled".
  list(u"Work/Trip");
  // "Work/Trip" has the title "Trip", so that title is taken even though no note has the path
  // "Trip".
  EXPECT_EQ(service->uniqueTitle(u"Trip"), u"Trip (2)");
  EXPECT_EQ(service->uniqueTitle(u"Fresh"), u"Fresh");
  EXPECT_EQ(*service->importExternalFile({.body = u"y", .preservedCreatedAt = std::nullopt}, u"#"),
            u"Untitled");
  EXPECT_EQ(read("Untitled"), "y");
}

TEST_F(NoteAutomationFiles, markdownIsConvertedWithTheDefaultPrefixes) {
  // A user mapping that differs from the default, to show that the import doesn't use it:
  // prepareImport is static and has no capture service to ask.
  capture->setPrefixMapping(*markup::PrefixMapping::fromRawValue(u"{\"task\":\"*\"}"));
  // The same bytes under two extensions. "MD" in capitals still counts as Markdown and is
  // converted, while a note file's text is kept as it is.
  put(folder / "outside" / "List.MD", "- [ ] ship\n");
  put(folder / "outside" / "List.kestrow", "- [ ] ship\n");
  const auto markdown = NoteAutomationService::prepareImport(folder / "outside" / "List.MD");
  const auto note = NoteAutomationService::prepareImport(folder / "outside" / "List.kestrow");
  ASSERT_TRUE(markdown && note);
  const kf::Text task(markup::defaultPrefix(markup::ItemType::task));
  EXPECT_TRUE(markdown->body.starts_with(task + u" ship")) << kf::toUtf8(markdown->body);
  EXPECT_EQ(note->body, u"- [ ] ship\n");
  EXPECT_EQ(NoteAutomationService::prepareImport(folder / "outside" / "None.md").error().code,
            Code::fileReadFailed);
}

TEST_F(NoteAutomationFiles, showsAnImportedNoteInTheMainWindowOrAsksForOne) {
  // With no window to show the note, its path waits in pendingNewWindowVaultPath and a new window
  // is asked for; the selection meant for an existing window stays empty.
  service->openInMainWindow(u"Plan");
  EXPECT_EQ(service->pendingNewWindowVaultPath.get(), u"Plan");
  EXPECT_EQ(service->pendingSelectVaultPath.get(), std::nullopt);
  EXPECT_EQ(newWindows, 1);
  windows.windows = {{.id = 1, .isVisible = true, .isMinimized = true},
                     {.id = 2, .isVisible = true, .isMinimized = false}};
  service->openInMainWindow(u"Trip");
  EXPECT_EQ(service->pendingSelectVaultPath.get(), u"Trip");
  // A visible, unminimised window before an earlier minimised one.
  EXPECT_EQ(windows.presented, std::vector<shell::WindowId>{2});
  EXPECT_EQ(activations, 2);
  // Only a hidden window is left, and it is still presented as the fallback.
  windows.windows = {{.id = 3, .isVisible = false, .isMinimized = false}};
  service->bringMainWindowToFront();
  EXPECT_EQ(windows.presented.back(), 3u);
}

// The check goes by path components, not by string prefix: "/v/notes-old" begins with the same
// characters as "/v/notes" but is another folder. A trailing slash makes no difference, a folder
// is not inside itself, and ".." is resolved first, so "/v/notes/../a.md" counts as "/v/a.md".
TEST(AutomationFiles, aFolderHoldsOnlyWholeComponentsBelowIt) {
  EXPECT_TRUE(isInsideFolder("/v/notes/a.md", "/v/notes"));
  EXPECT_TRUE(isInsideFolder("/v/notes/sub/a.md", "/v/notes/"));
  EXPECT_FALSE(isInsideFolder("/v/notes-old/a.md", "/v/notes"));
  EXPECT_FALSE(isInsideFolder("/v/notes", "/v/notes"));
  EXPECT_FALSE(isInsideFolder("/v/notes/../a.md", "/v/notes"));
  // Only the last extension counts, in any case, and it needs a dot before it: "a.md.txt" is a
  // text file and "md" has no extension at all.
  EXPECT_TRUE(isMarkdownFileName("a.MarkDown"));
  EXPECT_TRUE(isMarkdownFileName("a.mdown"));
  EXPECT_FALSE(isMarkdownFileName("a.md.txt"));
  EXPECT_FALSE(isMarkdownFileName("md"));
}

}  // namespace
}  // namespace kestrow::automation
