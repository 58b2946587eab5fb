/*
 * Checks the writing of notes into a folder reached through a bookmark, from the export call down
 * to the bytes on disk and the messages for the user. A plain export or vault write picks a file
 * name from the title, consults the record of earlier exports, and replaces the note's own file or
 * takes a numbered name. An Obsidian destination appends to a daily note named by a date pattern
 * instead. The record lives in the application support folder, so the fixture redirects that
 * folder for each test.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/export/folder/FolderTransport.h"
#include "app/export/model/ExportDestination.h"
#include "platform/base/Bookmark.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "tests/app/export/folder/FolderTestFiles.h"

namespace kestrow::exporting {
namespace {

using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

// The folder must exist at this point, because the result is dereferenced without a check.
kf::Data bookmarkOf(const std::filesystem::path& folder) { return *kf::createBookmark(folder); }

// Gives no value for any result other than a failure, so comparing with an expected text also
// fails when the export succeeded.
std::optional<kf::Text> failureMessage(const ExportResult& result) {
  if (const auto* failure = std::get_if<ExportFailure>(&result)) return failure->message;
  return std::nullopt;
}

ExportDestination folderDestination(std::optional<kf::Data> bookmark) {
  return ExportDestination{.presetId = u"customFolder",
                           .displayName = u"Archive",
                           .transport = ExportTransport::folder,
                           .folderBookmark = std::move(bookmark)};
}

// The preset id matters as much as the flag: another preset with appendToDailyNote set still
// writes a file named after the title.
ExportDestination obsidian(const kf::Data& vault) {
  return ExportDestination{.presetId = u"obsidian",
                           .displayName = u"Obsidian",
                           .appendToDailyNote = true,
                           .vaultBookmark = vault};
}

// Built without naming a time zone. The daily note's name must show the same day, hour and minute,
// so the code under test has to format the date in the same zone.
kf::Date fifthOfMarch(int hour = 9, int minute = 7) {
  return *kf::Calendar::gregorian().date(2026, 3, 5, hour, minute);
}

// Every test keeps the record of exported files in a support folder of its own.
class FolderTransport : public ::testing::Test {
 protected:
  TemporaryFolder support;
  // Must come after the support folder, whose path it takes. Members are destroyed in reverse
  // order, so the override ends before its folder is deleted.
  kf::ScopedFolderOverride supportOverride{kf::Folder::applicationSupport, support.path()};
};

std::vector<std::string> fileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator has no fixed order. In byte order a space comes before a dot, so "Plan
  // 2.md" sorts ahead of "Plan.md".
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FolderTransport, writesTheNoteAndReplacesItTheSecondTime) {
  const kf::LogCapture quiet;
  TemporaryFolder folder;
  const auto destination = folderDestination(bookmarkOf(folder.path()));
  EXPECT_EQ(exportToFolder(u"Q3: plan/notes?", u"first", destination),
            ExportResult(ExportSuccess{}));
  EXPECT_EQ(exportToFolder(u"Q3: plan/notes?", u"second", destination),
            ExportResult(ExportSuccess{}));
  EXPECT_EQ(readFile(folder / "Q3- plan-notes-.md"), "second");
  // Counting the entries also shows that the write leaves no helper file beside the note.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST_F(FolderTransport, aNoteNeverReplacesAnotherNotesExportOfTheSameFileName) {
  const kf::LogCapture quiet;
  TemporaryFolder folder;
  const auto destination = folderDestination(bookmarkOf(folder.path()));
  struct Step {
    const char16_t* title;
    const char16_t* text;
    const char* file;
  };
  // Three titles that give the one base name "Plan- Q3", each exported twice.
  const Step steps[] = {
      {u"Plan: Q3", u"colon 1", "Plan- Q3.md"},   {u"Plan- Q3", u"dash 1", "Plan- Q3 2.md"},
      {u"Plan: Q3", u"colon 2", "Plan- Q3.md"},   {u"Plan- Q3", u"dash 2", "Plan- Q3 2.md"},
      {u"Plan? Q3", u"query 1", "Plan- Q3 3.md"}, {u"Plan? Q3", u"query 2", "Plan- Q3 3.md"},
  };
  // The titles alternate on purpose. "Plan: Q3" takes the plain name, "Plan- Q3" finds it owned by
  // another note and takes number 2, and "Plan? Q3" passes both and takes 3. On a repeat, each
  // note must find its own file again, not the next free number.
  for (const Step& step : steps) {
    SCOPED_TRACE(kf::toUtf8(step.text));
    EXPECT_EQ(exportToFolder(step.title, step.text, destination), ExportResult(ExportSuccess{}));
    EXPECT_EQ(readFile(folder / step.file), kf::toUtf8(step.text));
  }
  EXPECT_EQ(fileNames(folder.path()),
            (std::vector<std::string>{"Plan- Q3 2.md", "Plan- Q3 3.md", "Plan- Q3.md"}));
  EXPECT_EQ(readFile(folder / "Plan- Q3.md"), "colon 2");
}

// Notes are told apart by their vault paths: two notes of one title in different folders each
// keep their own file; a note of the vault root keeps the file its title named before.
TEST_F(FolderTransport, notesOfOneTitleInDifferentFoldersKeepTheirOwnExports) {
  const kf::LogCapture quiet;
  TemporaryFolder folder;
  const auto destination = folderDestination(bookmarkOf(folder.path()));
  // No path is given here, so the file is recorded under the title. The later export with the path
  // "Plan" has the same identity and replaces "Plan.md".
  EXPECT_EQ(exportToFolder(u"Plan", u"root 1", destination), ExportResult(ExportSuccess{}));
  struct Step {
    const char16_t* path;
    const char16_t* text;
    const char* file;
  };
  const Step steps[] = {
      {u"Work/Plan", u"work 1", "Plan 2.md"}, {u"Home/Plan", u"home 1", "Plan 3.md"},
      {u"Plan", u"root 2", "Plan.md"},        {u"Work/Plan", u"work 2", "Plan 2.md"},
      {u"Home/Plan", u"home 2", "Plan 3.md"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(kf::toUtf8(step.text));
    // The title is the same in each step, so only the path separates the notes. "Work/Plan" gets
    // number 2 and "Home/Plan" number 3, and both keep them the second time.
    EXPECT_EQ(exportToFolder(u"Plan", step.text, destination, kf::Text(step.path)),
              ExportResult(ExportSuccess{}));
    EXPECT_EQ(readFile(folder / step.file), kf::toUtf8(step.text));
  }
  EXPECT_EQ(fileNames(folder.path()),
            (std::vector<std::string>{"Plan 2.md", "Plan 3.md", "Plan.md"}));
}

TEST_F(FolderTransport, filesNoExportWroteAreReplacedOnlyUnderTheNotesOwnName) {
  const kf::LogCapture quiet;
  TemporaryFolder folder;
  const auto destination = folderDestination(bookmarkOf(folder.path()));
  // A file of the note's own name that no export of ours wrote is replaced, as before; one of
  // a numbered name is someone's own file and stays.
  writeFile(folder / "Plan- Q3.md", "the user's own");
  writeFile(folder / "Plan- Q3 2.md", "also the user's");
  EXPECT_EQ(exportToFolder(u"Plan: Q3", u"colon", destination), ExportResult(ExportSuccess{}));
  // The plain name now belongs to "Plan: Q3". Number 2 exists without a recorded owner, so it is
  // passed over, and number 3 is the first free name.
  EXPECT_EQ(exportToFolder(u"Plan- Q3", u"dash", destination), ExportResult(ExportSuccess{}));
  EXPECT_EQ(readFile(folder / "Plan- Q3.md"), "colon");
  EXPECT_EQ(readFile(folder / "Plan- Q3 2.md"), "also the user's");
  EXPECT_EQ(readFile(folder / "Plan- Q3 3.md"), "dash");

  // A removed export frees its name for the next note that asks for it.
  std::filesystem::remove(folder / "Plan- Q3.md");
  // The note already owns number 3, but the plain name is tried first and is free again.
  EXPECT_EQ(exportToFolder(u"Plan- Q3", u"dash again", destination), ExportResult(ExportSuccess{}));
  EXPECT_EQ(readFile(folder / "Plan- Q3.md"), "dash again");
  EXPECT_EQ(exportToFolder(u"Plan: Q3", u"colon again", destination),
            ExportResult(ExportSuccess{}));
  // Each earlier name is now taken: the plain one and number 3 belong to "Plan- Q3", and number 2
  // is the user's file. That leaves 4.
  EXPECT_EQ(readFile(folder / "Plan- Q3 4.md"), "colon again");
}

TEST_F(FolderTransport, theVaultOrLibraryWriteKeepsAnotherNotesFileToo) {
  const kf::LogCapture quiet;
  TemporaryFolder vault;
  const ExportDestination destination{.presetId = u"iaWriter", .displayName = u"iA Writer"};
  // This second way of writing must use the same ownership record as the plain folder export;
  // otherwise the second note would overwrite the first.
  EXPECT_EQ(writeVaultOrLibraryFile(u"colon", u"Plan: Q3", destination, bookmarkOf(vault.path())),
            ExportResult(ExportSuccess{}));
  EXPECT_EQ(writeVaultOrLibraryFile(u"dash", u"Plan- Q3", destination, bookmarkOf(vault.path())),
            ExportResult(ExportSuccess{}));
  EXPECT_EQ(readFile(vault / "Plan- Q3.md"), "colon");
  EXPECT_EQ(readFile(vault / "Plan- Q3 2.md"), "dash");
}

TEST_F(FolderTransport, reportsAMissingOrLostFolder) {
  const kf::LogCapture capture;
  EXPECT_EQ(failureMessage(exportToFolder(u"Note", u"x", folderDestination(std::nullopt))),
            kf::Text(u"Archive: no folder selected. Re-pick in Settings."));
  // Declared outside the block so that the bookmark outlives the folder it points to, which is
  // deleted at the closing brace.
  kf::Data deleted;
  {
    TemporaryFolder folder;
    deleted = bookmarkOf(folder.path());
  }
  EXPECT_EQ(failureMessage(exportToFolder(u"Note", u"x", folderDestination(deleted))),
            kf::Text(u"Archive: folder no longer accessible. Re-pick the folder in Settings."));
  // Bytes that are no bookmark at all get the same message and log line as a deleted folder, since
  // picking the folder again solves both.
  EXPECT_EQ(failureMessage(exportToFolder(u"Note", u"x", folderDestination(kf::Data{"junk"}))),
            kf::Text(u"Archive: folder no longer accessible. Re-pick the folder in Settings."));
  // The capture covers the whole test, so this also fixes the order and number of lines: one for
  // each failed export.
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"Folder export requested with no bookmark set",
                                      "Folder bookmark is stale (folder moved or deleted)",
                                      "Folder bookmark is stale (folder moved or deleted)"}));
}

TEST_F(FolderTransport, mapsWriteErrorsToTheirMessages) {
  const kf::LogCapture quiet;
  struct Case {
    int code;
    kf::Text expected;
  };
  // Both permission codes share one message, and a missing folder has its own. Other codes, such
  // as ENOSPC, fall back to the system's error text after the destination's name.
  const Case cases[] = {
      {.code = EACCES, .expected = u"Archive: no permission to write to the configured folder"},
      {.code = EPERM, .expected = u"Archive: no permission to write to the configured folder"},
      {.code = ENOENT, .expected = u"Archive: destination folder does not exist on disk"},
      {.code = ENOSPC, .expected = u"Archive: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(folderWriteFailureMessage(u"Archive", kf::FsError::posix(c.code, "write", "/x")),
              c.expected);
  }
}

TEST_F(FolderTransport, reportsAReadOnlyFolder) {
  TemporaryFolder folder;
  // Read and search rights remain, so the folder can still be found and only the creation of a
  // file in it fails. The folder's destructor adds the write right again before deleting.
  std::filesystem::permissions(
      folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The superuser writes into read-only folders; sysfs takes no new files from anyone.
  const std::filesystem::path readOnly = ::geteuid() == 0 ? "/sys" : folder.path();
  EXPECT_EQ(failureMessage(exportToFolder(u"Note", u"x", folderDestination(bookmarkOf(readOnly)))),
            kf::Text(u"Archive: no permission to write to the configured folder"));
}

TEST_F(FolderTransport, refusesAnExtensionThatNamesAnotherFolder) {
  const kf::LogCapture quiet;
  TemporaryFolder outer;
  const std::filesystem::path folder = outer / "folder";
  std::filesystem::create_directories(folder);
  auto destination = folderDestination(bookmarkOf(folder));
  // Joined to the title this reads "Note.md/../../escaped", which leads from the granted folder to
  // "escaped" beside it. The extension is therefore refused before anything is written.
  destination.fileExtension = u"md/../../escaped";
  EXPECT_EQ(failureMessage(exportToFolder(u"Note", u"x", destination)),
            kf::Text(u"Archive: The file extension makes no single file name"));
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "escaped"));
}

TEST_F(FolderTransport, writesIntoTheVaultFolderOrItsSubfolder) {
  const kf::LogCapture quiet;
  // The vault sits in a folder of its own, so that the refused "../outside" names a place no
  // other test can have made.
  TemporaryFolder root;
  const std::filesystem::path vault = root / "vault";
  std::filesystem::create_directory(vault);
  ExportDestination destination{.presetId = u"iaWriter",
                                .displayName = u"iA Writer",
                                .folder = u" Inbox/ ",
                                .appendToDailyNote = true};
  // The spaces and the slash around "Inbox" are trimmed, and the missing subfolder is created. The
  // daily-note flag has no effect, as the preset is not the Obsidian one.
  EXPECT_EQ(writeVaultOrLibraryFile(u"body", u"Idea", destination, bookmarkOf(vault)),
            ExportResult(ExportSuccess{}));
  EXPECT_EQ(readFile(vault / "Inbox/Idea.md"), "body");

  destination.folder = u"../outside";
  const auto refused = writeVaultOrLibraryFile(u"body", u"Idea", destination, bookmarkOf(vault));
  EXPECT_EQ(
      failureMessage(refused),
      kf::Text(u"iA Writer: file write failed (The folder leads outside the granted folder)"));
  EXPECT_FALSE(std::filesystem::exists(root / "outside"));

  // The folder is still "../outside", yet the message is about the bookmark, so the bookmark is
  // resolved before the subfolder is checked. This call also words a lost bookmark differently
  // from exportToFolder.
  EXPECT_EQ(failureMessage(writeVaultOrLibraryFile(u"b", u"Idea", destination, kf::Data{"junk"})),
            kf::Text(u"iA Writer: file write failed (No such file or directory)"));
}

TEST_F(FolderTransport, appendsToTheDailyNote) {
  const kf::LogCapture quiet;
  struct Case {
    std::optional<std::string> existing;
    std::string expected;
  };
  // Whitespace at the end of the note is cut, then one blank line separates the old text from the
  // new: "Log\n\n\n" becomes "Log\n\nX". A note that is missing, empty or all whitespace gets the
  // new text without a leading blank line.
  const Case cases[] = {
      {.existing = std::nullopt, .expected = "X"},
      {.existing = "Log\n\n\n", .expected = "Log\n\nX"},
      {.existing = "Log  \t", .expected = "Log\n\nX"},
      {.existing = " \n\t\n", .expected = "X"},
      {.existing = "", .expected = "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing.value_or("none"));
    // A new vault for each row, because the date is fixed and the rows share one file name.
    TemporaryFolder vault;
    if (c.existing) writeFile(vault / "2026-03-05.md", *c.existing);
    EXPECT_EQ(writeVaultOrLibraryFile(u"X", u"Title", obsidian(bookmarkOf(vault.path())),
                                      bookmarkOf(vault.path()), fifthOfMarch()),
              ExportResult(ExportSuccess{}));
    EXPECT_EQ(readFile(vault / "2026-03-05.md"), c.expected);
  }
}

TEST_F(FolderTransport, namesTheDailyNoteByItsPatternInsideTheFolder) {
  const kf::LogCapture quiet;
  // The vault sits in a folder of its own, so that what lands beside it is this test's alone.
  TemporaryFolder outer;
  const std::filesystem::path vault = outer / "vault";
  std::filesystem::create_directories(vault);
  auto destination = obsidian(bookmarkOf(vault));
  destination.folder = u"/Daily/";
  destination.dailyNoteFormat = u"DD.MM.YYYY HH:mm";
  ASSERT_TRUE(appendToDailyNote(u"X", vault, destination, fifthOfMarch()).has_value());
  // The colon of the time stays in the name, unlike a colon in a title, which becomes a dash.
  EXPECT_EQ(readFile(vault / "Daily/05.03.2026 09:07.md"), "X");

  destination.folder = u"../x";
  EXPECT_FALSE(appendToDailyNote(u"X", vault, destination, fifthOfMarch()).has_value());
  // The folder is cleared so that the pattern alone can cause the next refusal. It would give
  // "../2026.md", which shows that the finished name is checked too and not just the folder.
  destination.folder = std::nullopt;
  destination.dailyNoteFormat = u"../YYYY";
  EXPECT_FALSE(appendToDailyNote(u"X", vault, destination, fifthOfMarch()).has_value());
  EXPECT_FALSE(std::filesystem::exists(vault.parent_path() / "x"));
  EXPECT_FALSE(std::filesystem::exists(vault.parent_path() / "2026.md"));

  // A destination that is no Obsidian one writes a file named after the title.
  destination.presetId = u"iaWriter";
  // The pattern still leads outside and the daily-note flag is still set, but neither is used for
  // this preset, so the write succeeds.
  EXPECT_EQ(writeVaultOrLibraryFile(u"Y", u"Title", destination, bookmarkOf(vault)),
            ExportResult(ExportSuccess{}));
  EXPECT_EQ(readFile(vault / "Title.md"), "Y");
}

TEST_F(FolderTransport, leavesADailyNoteThatIsNotUtf8Alone) {
  const kf::LogCapture quiet;
  TemporaryFolder vault;
  // In UTF-8 the byte E9 must be followed by two more bytes, so this text is invalid. Rewriting it
  // as decoded text could lose the byte, so the append is refused and the file keeps its content.
  writeFile(vault / "2026-03-05.md", "caf\xe9");
  const auto result = writeVaultOrLibraryFile(u"X", u"T", obsidian(bookmarkOf(vault.path())),
                                              bookmarkOf(vault.path()), fifthOfMarch());
  EXPECT_EQ(failureMessage(result),
            kf::Text(u"Obsidian: file write failed (The file is not UTF-8 text)"));
  EXPECT_EQ(readFile(vault / "2026-03-05.md"), "caf\xe9");

  // A pipe in the daily note's place is never read (which would wait for a writer).
  std::filesystem::remove(vault / "2026-03-05.md");
  ASSERT_EQ(::mkfifo((vault / "2026-03-05.md").c_str(), 0600), 0);
  EXPECT_EQ(failureMessage(writeVaultOrLibraryFile(u"X", u"T", obsidian(bookmarkOf(vault.path())),
                                                   bookmarkOf(vault.path()), fifthOfMarch())),
            kf::Text(u"Obsidian: file write failed (The daily note is not a regular file)"));
  // The pipe must still be there afterwards: the refusal may not replace it with a regular file.
  EXPECT_EQ(std::filesystem::status(vault / "2026-03-05.md").type(),
            std::filesystem::file_type::fifo);
}

}  // namespace
}  // namespace kestrow::exporting
